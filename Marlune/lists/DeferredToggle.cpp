/*
 * Emits fire once per schedule call, after the delay in force at that call.
 */
#include "Marlune/lists/DeferredToggle.h"

#include <QTimer>

namespace marlune::lists {

void DeferredToggle::setDelay(int ms) {
    if (ms == delay_) return;
    delay_ = ms;
    Q_EMIT delayChanged();
}

void DeferredToggle::schedule(const QString &channelId) {
    // The lambda holds its own copy of the id; destroying this object drops pending steps.
    QTimer::singleShot(delay_, this, [this, channelId] { Q_EMIT fire(channelId); });
}

} // namespace marlune::lists

#include "moc_DeferredToggle.cpp"
