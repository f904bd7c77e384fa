/*
 * Stores the cast state and announces its changes. Each setter returns early when the new value
 * equals the stored one; otherwise it assigns first and emits afterwards, so a slot that calls the
 * getter already sees the new value.
 */
#include "CastManager.h"

namespace marlune::streamserver {

CastManager::CastManager(QObject *parent) : QObject(parent) {}

void CastManager::setConnected(bool connected) {
    if (isConnected_ == connected) return;
    isConnected_ = connected;
    Q_EMIT isConnectedChanged();
}

void CastManager::setDeviceName(std::optional<QString> name) {
    if (deviceName_ == name) return;
    deviceName_ = std::move(name);
    Q_EMIT deviceNameChanged();
}

void CastManager::setActiveChannel(std::optional<app::Channel> channel) {
    if (activeChannel_ == channel) return;
    activeChannel_ = std::move(channel);
    Q_EMIT activeChannelChanged();
}

void CastManager::setError(std::optional<QString> error) {
    if (error_ == error) return;
    error_ = std::move(error);
    Q_EMIT errorChanged();
}

} // namespace marlune::streamserver

#include "moc_CastManager.cpp"
