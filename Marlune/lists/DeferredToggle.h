#pragma once
// A favourite toggle reported a moment after the tap (the star pulses first). The step is held by
// this object with the channel id it was scheduled for, not by the row that was tapped: a list
// recycles its row items while scrolling, and a recycled row would otherwise toggle the channel it
// shows by then. Each tap schedules its own step; steps are not cancelled.
//
//   DeferredToggle { id: favourites; onFire: (channelId) => root.toggleFavorite(channelId) }
//   FavoriteStarButton { deferred: favourites; channelId: model.channelId }

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace marlune::lists {

class DeferredToggle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int delay READ delay WRITE setDelay NOTIFY delayChanged FINAL)
public:
    using QObject::QObject;
    int delay() const { return delay_; }
    void setDelay(int ms);
    Q_INVOKABLE void schedule(const QString &channelId);

Q_SIGNALS:
    void fire(const QString &channelId);
    void delayChanged();

private:
    int delay_ = 180;
};

} // namespace marlune::lists
