// What is being cast, for the main window and the now-playing views. Holds state only; main thread.
#pragma once

#include "Marlune/model/Records.h"

#include <QObject>
#include <QString>

#include <optional>

namespace marlune::streamserver {

class CastManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected WRITE setConnected NOTIFY isConnectedChanged FINAL)
    // Empty when the receiver has no name: views then show their generic cast label.
    Q_PROPERTY(QString deviceName READ deviceNameText NOTIFY deviceNameChanged FINAL)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged FINAL)
public:
    explicit CastManager(QObject *parent = nullptr);

    bool isConnected() const { return isConnected_; }
    void setConnected(bool connected);

    std::optional<QString> deviceName() const { return deviceName_; }
    QString deviceNameText() const { return deviceName_.value_or(QString()); }
    void setDeviceName(std::optional<QString> name);

    const std::optional<app::Channel> &activeChannel() const { return activeChannel_; }
    void setActiveChannel(std::optional<app::Channel> channel);

    std::optional<QString> error() const { return error_; }
    QString errorText() const { return error_.value_or(QString()); }
    void setError(std::optional<QString> error);

Q_SIGNALS:
    void isConnectedChanged();
    void deviceNameChanged();
    void activeChannelChanged();
    void errorChanged();

private:
    bool isConnected_ = false;
    std::optional<QString> deviceName_;
    std::optional<app::Channel> activeChannel_;
    std::optional<QString> error_;
};

} // namespace marlune::streamserver
