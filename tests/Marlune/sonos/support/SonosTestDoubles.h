// Stand-ins for the speaker manager's collaborators in tests that need no real peer: a stream server
// that starts at once (or after a fake-clock delay), a service browser whose finds and resolves happen on
// the test's command, answers for FakeHttpClient requests by SOAP action, and a capture of the
// "[SonosManager]" / "[Sonos]" log lines.
#pragma once

#include "Marlune/platform/FakeHttpClient.h"
#include "Marlune/sonos/ServiceBrowser.h"
#include "Marlune/sonos/SonosDevice.h"
#include "Marlune/sonos/SonosStreamServer.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace marlune::app {
class Clock;
}

namespace marlune::test {

class FakeStreamServer final : public sonos::SonosStreamServer {
public:
    explicit FakeStreamServer(app::Clock &clock, quint16 port = 8765) : clock_(clock), port_(port) {}

    QCoro::Task<sonos::StreamStartResult> start(QString upstreamURL,
                                                std::optional<int> liveStartSegments) override;
    QCoro::Task<> waitForCushion(int seconds, double timeout) override;
    void stop() override;
    quint16 port() const override { return port_; }
    double lastUpstreamTroubleAt() const override { return troubleAt; }
    void setCushionSeconds(int seconds) override { cushionSeconds = seconds; }
    void setSpeakerHost(const QString &host) override { speakerHost = host; }
    QString lanAddress() const override;
    void setGroupHosts(const QStringList &hosts) override { groupHosts = hosts; }
    void setOnStreamWedged(std::function<void(const QString &peer)> handler) override {
        onWedged = std::move(handler);
    }
    void setOnPCMSample(streamserver::PCMSampleHandler handler) override { pcmHandlerSet = bool(handler); }

    // What the manager did.
    int starts = 0;
    int stops = 0;
    bool running = false;
    QString upstream;
    std::optional<int> liveStartSegments;
    int cushionSeconds = 10;
    QList<double> cushionTimeouts;
    QString speakerHost;
    QStringList groupHosts;
    bool pcmHandlerSet = false;
    std::function<void(const QString &peer)> onWedged;

    // How it behaves.
    double troubleAt = 0;
    std::chrono::milliseconds startDelay{0};   // on the clock
    std::chrono::milliseconds cushionDelay{0}; // on the clock, at most the timeout
    std::optional<sonos::SonosError> startError;

private:
    app::Clock &clock_;
    quint16 port_;
};

class FakeServiceBrowser final : public sonos::ServiceBrowser {
public:
    std::unique_ptr<Operation> browse(const QString &type, const QString &domain, FoundHandler onFound,
                                      FailedHandler onFailed) override;
    std::unique_ptr<Operation> resolve(const Service &service, ResolvedHandler onResolved,
                                       FailedHandler onFailed) override;

    // Reports a service to the browse that runs now; false when none runs.
    bool find(const QString &name, const QString &type = QStringLiteral("_sonos._tcp"),
              const QString &domain = QStringLiteral("local"));
    bool failBrowse(const QString &error);
    // Answers the oldest waiting resolve of that service name.
    bool answerResolve(const QString &name, const QList<QHostAddress> &addresses);
    bool failResolve(const QString &name, const QString &error);

    int browsesStarted() const { return browsesStarted_; }
    bool browsing() const;
    QString lastType;
    QString lastDomain;
    int resolvesWaiting() const;

private:
    struct Browse;
    struct Resolve;
    int browsesStarted_ = 0;
    std::vector<std::weak_ptr<Browse>> browses_;
    std::vector<std::weak_ptr<Resolve>> resolves_;
};

// One SOAP request sent through a FakeHttpClient.
struct SoapCall {
    QString host;
    QString path;
    QString action;
    QString body;
};

// Answers every request waiting in a FakeHttpClient with `answer` (default: 200 and an empty SOAP reply).
class SoapResponder {
public:
    using Answer = std::function<app::HttpResult(const SoapCall &call)>;
    explicit SoapResponder(app::FakeHttpClient &http) : http_(http) {}

    void setAnswer(Answer answer) { answer_ = std::move(answer); }
    // Answers until nothing waits (answers may send more requests); returns how many it answered.
    int answerAll(int limit = 200);
    QList<SoapCall> calls;
    QStringList actions() const;

    static app::HttpResult ok(const QString &inner = {});
    static QString position(const std::optional<QString> &relTime, const std::optional<QString> &trackURI);
    static QString transport(const std::optional<QString> &state,
                             const QString &status = QStringLiteral("OK"));
    static QString volume(const QString &text);
    // A GetZoneGroupState reply (escaped, as speakers send it) for these rooms and their coordinators.
    static app::HttpResult topology(const QList<sonos::SonosRoomInfo> &rooms);

private:
    app::FakeHttpClient &http_;
    Answer answer_;
};

// Collects the "[SonosManager] ..." and "[Sonos] ..." lines written while it lives.
class SonosLog {
public:
    SonosLog();
    ~SonosLog();
    QStringList lines() const;
    bool contains(const QString &part) const;
    int count(const QString &part) const; // lines that hold `part`
};

} // namespace marlune::test
