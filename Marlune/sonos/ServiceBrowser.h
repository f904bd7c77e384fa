// Finding speakers by DNS-SD: browse one service type in one domain, resolve a found service to its IPv4
// addresses. Handlers run on the main thread, never inside browse() or resolve() and never after the
// returned operation is destroyed (destroying it stops the browse or the resolve).
#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace marlune::sonos {

class ServiceBrowser {
public:
    struct Service {
        QString name;
        QString type;
        QString domain;
        bool operator==(const Service &) const = default;
    };
    using FoundHandler = std::function<void(const Service &service)>;
    using ResolvedHandler = std::function<void(const QList<QHostAddress> &addresses)>;
    using FailedHandler = std::function<void(const QString &error)>;

    class Operation {
    public:
        virtual ~Operation();
    };

    virtual ~ServiceBrowser();

    // Calls `onFound` once for every service seen while the browse runs; `onFailed` when it cannot run.
    virtual std::unique_ptr<Operation> browse(const QString &type, const QString &domain,
                                              FoundHandler onFound, FailedHandler onFailed) = 0;
    // Calls `onResolved` with the service's addresses in the order reported, or `onFailed`; one of them
    // at most once.
    virtual std::unique_ptr<Operation> resolve(const Service &service, ResolvedHandler onResolved,
                                               FailedHandler onFailed) = 0;
};

} // namespace marlune::sonos
