#pragma once
// Feeds the radio directory list from the directory store: the stations into a ChannelListModel
// (radio rows), the loading and error state as properties, and the popular list requested when the
// list first shows with no stations. The view (RadioBrowserView.qml) binds to this object.

#include "Marlune/lists/ChannelListModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace marlune::app {
class RadioBrowserStore;
}

namespace marlune::lists {

class RadioListBinding : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made in C++ with the directory store")
    Q_PROPERTY(ChannelListModel *model READ model CONSTANT FINAL)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged FINAL)
public:
    explicit RadioListBinding(app::RadioBrowserStore &store, QObject *parent = nullptr);

    ChannelListModel *model() { return &model_; }
    bool isLoading() const;
    bool hasError() const;
    QString error() const;

    // The list came on screen: logs the diagnostic line, then asks for the 50 most popular stations
    // when there are none.
    Q_INVOKABLE void appeared();
    // The line appeared() prints, for a given state.
    static QString appearedLine(int stations, bool isLoading);

Q_SIGNALS:
    void stateChanged();

private:
    QPointer<app::RadioBrowserStore> store_;
    ChannelListModel model_;
};

} // namespace marlune::lists
