// ServiceBrowser over the Avahi daemon (libavahi-client on the system bus), IPv4 only. The client's
// sockets and timers run on the Qt event loop of the main thread, so every callback arrives there.
#pragma once

#include "ServiceBrowser.h"

#include <memory>

namespace marlune::sonos {

class AvahiBrowser final : public ServiceBrowser {
public:
    AvahiBrowser();
    ~AvahiBrowser() override;

    std::unique_ptr<Operation> browse(const QString &type, const QString &domain, FoundHandler onFound,
                                      FailedHandler onFailed) override;
    std::unique_ptr<Operation> resolve(const Service &service, ResolvedHandler onResolved,
                                       FailedHandler onFailed) override;

    struct Connection;

private:
    // The daemon connection, made on first use and made again after the daemon went away.
    std::shared_ptr<Connection> connection(QString *error);
    std::shared_ptr<Connection> connection_;
};

} // namespace marlune::sonos
