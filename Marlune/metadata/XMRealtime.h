#pragma once
// The one client of the service's server-sent-events stream of now-playing changes. While the
// service has greeted the stream ("hello") it is the primary source and the feed polls stand down;
// when the stream ends the stores catch up once and the client reconnects after a jittered back-off.

#include "Marlune/metadata/SseLineReader.h"
#include "Marlune/model/Records.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/RuntimeConfig.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace marlune::app {

class XMPlaylistStore;

// Uniform draws from [0, 1); injectable so tests can pin the jitter.
using RandomSource = std::function<double()>;
RandomSource systemRandomSource();

class XMRealtime : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged FINAL)
public:
    XMRealtime(HttpClient &http, Clock &clock, const RuntimeConfig &config, RandomSource random,
               QObject *parent = nullptr);

    // The process-wide client, made on first use; never released.
    static XMRealtime &shared();

    bool connected() const { return connected_; }

    // Adds the store once (held weakly) and makes sure the connection loop runs.
    void registerStore(XMPlaylistStore *store);
    // Starts the connection loop unless it runs already.
    void run();

    // One streaming request from start to end; answers true when it failed (steers the back-off).
    QCoro::Task<bool> connectOnce();
    void handleEvent(const QString &name, const QString &data);
    void applyFeed(const QString &data, bool snapshot);
    void setConnected(bool value);

    // The stream fails when no byte arrives for this long (the service sends keep-alives).
    void setIdleTimeout(std::chrono::milliseconds timeout) { idleTimeout_ = timeout; }

    // Wait before the next connection: after `failures` failed connections in a row (clean: the
    // last one ended cleanly). `unit` is a uniform draw from [0, 1).
    static std::chrono::milliseconds backoffWait(int failures, bool clean, double unit);

Q_SIGNALS:
    void connectedChanged();

private:
    QCoro::Task<> connectionLoop();
    QList<XMPlaylistStore *> liveStores();

    HttpClient &http_;
    Clock &clock_;
    const RuntimeConfig &config_;
    RandomSource random_;
    std::chrono::milliseconds idleTimeout_{60000};
    QList<QPointer<XMPlaylistStore>> registered_;
    bool connected_ = false;
    bool running_ = false;
};

} // namespace marlune::app
