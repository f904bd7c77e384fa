#pragma once
// The App page's window icon strip: the ten choices with their previews, the stored pick
// ("macDockIcon") selected, and a pick stored and shown as the window icon at once.

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace marlune::app {
class KeyValueFile;
}

namespace marlune::settings {

class AppIconPicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    // [{label, preview (a qrc URL), selected}] in picker order.
    Q_PROPERTY(QVariantList choices READ choices NOTIFY changed FINAL)
public:
    explicit AppIconPicker(app::KeyValueFile &defaults, QObject *parent = nullptr);
    QVariantList choices() const;
    Q_INVOKABLE void select(int index);

Q_SIGNALS:
    void changed();

private:
    app::KeyValueFile &defaults_;
};

} // namespace marlune::settings
