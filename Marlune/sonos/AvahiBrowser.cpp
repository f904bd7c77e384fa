/*
 * Finds and resolves network services through the Avahi daemon, driven by the Qt event loop.
 * browse() and resolve() share one client connection, whose poll table turns Avahi's watches and
 * timeouts into QSocketNotifier and QTimer objects, so replies arrive as callbacks on that loop. A
 * browse or resolve operation holds the connection, so the client outlives its browser or
 * resolver; destroying the operation ends it. When a start fails, the caller gets an operation
 * that just reports the error from the event loop.
 */
#include "AvahiBrowser.h"

#include <QCoreApplication>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/timeval.h>
#include <avahi-common/watch.h>

#include <arpa/inet.h>

// Avahi's poll objects, living on the Qt event loop. Avahi may free a watch or a timeout from inside
// its own callback, so the Qt objects behind them are deleted later, never while they emit.
struct AvahiWatch {
    int fd = -1;
    // The event being delivered, set before the callback so that Avahi can ask for it through
    // watchGetEvents().
    AvahiWatchEvent happened = AvahiWatchEvent(0);
    AvahiWatchCallback callback = nullptr;
    void *userdata = nullptr;
    QSocketNotifier *read = nullptr;
    QSocketNotifier *write = nullptr;
};

struct AvahiTimeout {
    QTimer *timer = nullptr;
    AvahiTimeoutCallback callback = nullptr;
    void *userdata = nullptr;
};

namespace marlune::sonos {

namespace {

// events is a bit mask: IN and OUT together enable both notifiers, 0 silences both.
void watchUpdate(AvahiWatch *w, AvahiWatchEvent events) {
    w->read->setEnabled(events & AVAHI_WATCH_IN);
    w->write->setEnabled(events & AVAHI_WATCH_OUT);
}

AvahiWatch *watchNew(const AvahiPoll *, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                     void *userdata) {
    auto *w = new AvahiWatch;
    w->fd = fd;
    w->callback = callback;
    w->userdata = userdata;
    w->read = new QSocketNotifier(fd, QSocketNotifier::Read);
    w->write = new QSocketNotifier(fd, QSocketNotifier::Write);
    // The watch may be freed inside the callback: nothing touches it afterwards.
    QObject::connect(w->read, &QSocketNotifier::activated, w->read, [w] {
        w->happened = AVAHI_WATCH_IN;
        w->callback(w, w->fd, AVAHI_WATCH_IN, w->userdata);
    });
    QObject::connect(w->write, &QSocketNotifier::activated, w->write, [w] {
        w->happened = AVAHI_WATCH_OUT;
        w->callback(w, w->fd, AVAHI_WATCH_OUT, w->userdata);
    });
    // A new QSocketNotifier starts enabled, so this switches off the directions Avahi did not ask
    // for.
    watchUpdate(w, events);
    return w;
}

AvahiWatchEvent watchGetEvents(AvahiWatch *w) {
    return w->happened;
}

// Disabling comes first: the notifiers live on until the event loop deletes them, and their
// lambdas hold w, which is gone when this function ends.
void watchFree(AvahiWatch *w) {
    w->read->setEnabled(false);
    w->write->setEnabled(false);
    w->read->deleteLater();
    w->write->deleteLater();
    delete w;
}

// Arms the timer for the absolute time tv; null leaves it stopped. avahi_age() is negative for a
// future time, hence the minus sign. Microseconds are rounded up so the timer is not set short:
// 1500 becomes (1500 + 999) / 1000 = 2 ms. A time already past gives 0, which fires on the next
// pass of the loop.
void timeoutUpdate(AvahiTimeout *t, const struct timeval *tv) {
    t->timer->stop();
    if (!tv) return;
    const AvahiUsec untilDue = -avahi_age(tv);
    t->timer->start(int(std::max<AvahiUsec>(0, (untilDue + 999) / 1000)));
}

AvahiTimeout *timeoutNew(const AvahiPoll *, const struct timeval *tv, AvahiTimeoutCallback callback,
                         void *userdata) {
    auto *t = new AvahiTimeout;
    t->callback = callback;
    t->userdata = userdata;
    t->timer = new QTimer;
    t->timer->setSingleShot(true);
    QObject::connect(t->timer, &QTimer::timeout, t->timer, [t] { t->callback(t, t->userdata); });
    timeoutUpdate(t, tv);
    return t;
}

void timeoutFree(AvahiTimeout *t) {
    t->timer->stop();
    t->timer->deleteLater();
    delete t;
}

QString avahiErrorText(int code) {
    return QString::fromUtf8(avahi_strerror(code));
}

// Runs `call` from the event loop unless `alive` was cleared first: handlers never run inside browse().
void later(const std::shared_ptr<bool> &alive, std::function<void()> call) {
    // The shared flag outlives the operation that clears it, so it can still be read when the
    // queued call is delivered.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive, call = std::move(call)] {
            if (*alive) call();
        },
        Qt::QueuedConnection);
}

} // namespace

// One client and the poll table it uses. Avahi keeps the addresses of poll and of this object, so
// it cannot be copied and is held by shared_ptr.
struct AvahiBrowser::Connection {
    AvahiPoll poll{};
    AvahiClient *client = nullptr;
    // Once this is set, connection() makes a new client for the next operation; running operations
    // keep this one.
    bool failed = false;

    Connection() {
        poll.watch_new = watchNew;
        poll.watch_update = watchUpdate;
        poll.watch_get_events = watchGetEvents;
        poll.watch_free = watchFree;
        poll.timeout_new = timeoutNew;
        poll.timeout_update = timeoutUpdate;
        poll.timeout_free = timeoutFree;
    }
    ~Connection() {
        if (client) avahi_client_free(client);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Avahi may call this before avahi_client_new() has returned, when client is still null, so it
    // goes by userdata alone.
    static void stateChanged(AvahiClient *, AvahiClientState state, void *userdata) {
        if (state == AVAHI_CLIENT_FAILURE) static_cast<Connection *>(userdata)->failed = true;
    }
    QString errorText() const { return avahiErrorText(avahi_client_errno(client)); }
};

namespace {

// Returned in place of an operation that could not start. Destroying it before the event loop
// delivers the error clears alive_, and the handler is not called.
class FailedOperation final : public ServiceBrowser::Operation {
public:
    FailedOperation(ServiceBrowser::FailedHandler onFailed, QString error) {
        later(alive_, [onFailed = std::move(onFailed), error = std::move(error)] { onFailed(error); });
    }
    ~FailedOperation() override { *alive_ = false; }

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Reports each distinct service once. Avahi holds this as userdata, so the object must stay at its
// address; the unique_ptr given to the caller can move without moving the object.
class BrowseOperation final : public ServiceBrowser::Operation {
public:
    BrowseOperation(std::shared_ptr<AvahiBrowser::Connection> connection,
                    ServiceBrowser::FoundHandler onFound, ServiceBrowser::FailedHandler onFailed)
        : connection_(std::move(connection)), onFound_(std::move(onFound)), onFailed_(std::move(onFailed)) {}
    // Runs before connection_ is released, so the browser is freed while its client still exists.
    ~BrowseOperation() override {
        if (browser_) avahi_service_browser_free(browser_);
    }

    // False with `error` set when the daemon refused the browse.
    bool start(const QString &type, const QString &domain, QString *error) {
        browser_ = avahi_service_browser_new(connection_->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET,
                                             type.toUtf8().constData(), domain.toUtf8().constData(),
                                             AvahiLookupFlags(0), &BrowseOperation::event, this);
        if (!browser_) *error = connection_->errorText();
        return browser_ != nullptr;
    }

private:
    static void event(AvahiServiceBrowser *, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event,
                      const char *name, const char *type, const char *domain, AvahiLookupResultFlags,
                      void *userdata) {
        auto *self = static_cast<BrowseOperation *>(userdata);
        if (event == AVAHI_BROWSER_FAILURE) {
            // The handler is copied because it may destroy this operation, and onFailed_ with it,
            // while it runs.
            const auto onFailed = self->onFailed_;
            onFailed(self->connection_->errorText());
            return;
        }
        // Removals and end-of-list notices are dropped, so the caller is not told when a service
        // disappears.
        if (event != AVAHI_BROWSER_NEW) return;
        const ServiceBrowser::Service service{QString::fromUtf8(name), QString::fromUtf8(type),
                                              QString::fromUtf8(domain)};
        // A service seen on several interfaces is still one service.
        const QString key = service.name + u'\n' + service.type + u'\n' + service.domain;
        if (self->seen_.contains(key)) return;
        // Recorded before the handler runs, since self may be gone afterwards.
        self->seen_.insert(key);
        const auto onFound = self->onFound_;
        onFound(service);
    }

    std::shared_ptr<AvahiBrowser::Connection> connection_;
    ServiceBrowser::FoundHandler onFound_;
    ServiceBrowser::FailedHandler onFailed_;
    AvahiServiceBrowser *browser_ = nullptr;
    QSet<QString> seen_;
};

class ResolveOperation final : public ServiceBrowser::Operation {
public:
    ResolveOperation(std::shared_ptr<AvahiBrowser::Connection> connection,
                     ServiceBrowser::ResolvedHandler onResolved, ServiceBrowser::FailedHandler onFailed)
        : connection_(std::move(connection)), onResolved_(std::move(onResolved)),
          onFailed_(std::move(onFailed)) {}
    ~ResolveOperation() override {
        if (resolver_) avahi_service_resolver_free(resolver_);
    }

    bool start(const ServiceBrowser::Service &service, QString *error) {
        resolver_ = avahi_service_resolver_new(
            connection_->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, service.name.toUtf8().constData(),
            service.type.toUtf8().constData(), service.domain.toUtf8().constData(), AVAHI_PROTO_INET,
            AvahiLookupFlags(0), &ResolveOperation::event, this);
        if (!resolver_) *error = connection_->errorText();
        return resolver_ != nullptr;
    }

private:
    static void event(AvahiServiceResolver *, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                      const char *, const char *, const char *, const char *, const AvahiAddress *address,
                      uint16_t, AvahiStringList *, AvahiLookupResultFlags, void *userdata) {
        auto *self = static_cast<ResolveOperation *>(userdata);
        // A resolver keeps running after its first answer and can report again. done_ drops the
        // later events, so the caller gets one result, either addresses or an error.
        if (self->done_) return;
        self->done_ = true;
        if (event != AVAHI_RESOLVER_FOUND) {
            const auto onFailed = self->onFailed_;
            onFailed(self->connection_->errorText());
            return;
        }
        QList<QHostAddress> addresses;
        if (address && address->proto == AVAHI_PROTO_INET)
            addresses.append(QHostAddress(ntohl(address->data.ipv4.address)));
        const auto onResolved = self->onResolved_;
        onResolved(addresses);
    }

    std::shared_ptr<AvahiBrowser::Connection> connection_;
    ServiceBrowser::ResolvedHandler onResolved_;
    ServiceBrowser::FailedHandler onFailed_;
    AvahiServiceResolver *resolver_ = nullptr;
    bool done_ = false;
};

} // namespace

AvahiBrowser::AvahiBrowser() = default;
AvahiBrowser::~AvahiBrowser() = default;

// Reuses the connection until its client fails, then makes a new one. Returns null with error set
// when no client can be made; nothing is kept then, so the next call tries again.
std::shared_ptr<AvahiBrowser::Connection> AvahiBrowser::connection(QString *error) {
    if (connection_ && !connection_->failed) return connection_;
    auto made = std::make_shared<Connection>();
    int code = 0;
    made->client =
        avahi_client_new(&made->poll, AvahiClientFlags(0), &Connection::stateChanged, made.get(), &code);
    if (!made->client) {
        *error = avahiErrorText(code);
        connection_.reset();
        return nullptr;
    }
    connection_ = made;
    return connection_;
}

std::unique_ptr<ServiceBrowser::Operation> AvahiBrowser::browse(const QString &type, const QString &domain,
                                                                FoundHandler onFound,
                                                                FailedHandler onFailed) {
    QString error;
    auto link = connection(&error);
    if (!link) return std::make_unique<FailedOperation>(std::move(onFailed), error);
    // onFailed is copied here, not moved, because it is needed again if start() fails.
    auto operation = std::make_unique<BrowseOperation>(link, std::move(onFound), onFailed);
    if (!operation->start(type, domain, &error))
        return std::make_unique<FailedOperation>(std::move(onFailed), error);
    return operation;
}

// Takes the same steps as browse() for a single service, with onFailed copied for the same reason.
std::unique_ptr<ServiceBrowser::Operation>
AvahiBrowser::resolve(const Service &service, ResolvedHandler onResolved, FailedHandler onFailed) {
    QString error;
    auto link = connection(&error);
    if (!link) return std::make_unique<FailedOperation>(std::move(onFailed), error);
    auto operation = std::make_unique<ResolveOperation>(link, std::move(onResolved), onFailed);
    if (!operation->start(service, &error))
        return std::make_unique<FailedOperation>(std::move(onFailed), error);
    return operation;
}

ServiceBrowser::Operation::~Operation() = default;
ServiceBrowser::~ServiceBrowser() = default;

} // namespace marlune::sonos
