// What the speaker manager uses of the local stream server, so that tests and benchmarks can stand in
// for it. SonosProxyServer is the real one over SonosProxy.
#pragma once

#include "SonosError.h"

#include "Marlune/streamserver/PCMTap.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace marlune::streamserver {
class SonosProxy;
}

namespace marlune::sonos {

struct StreamStartResult {
    QString streamURL; // "http://<address toward the speaker>:<port>/stream"
    std::optional<SonosError> error;
    bool ok() const { return !error; }
};

class SonosStreamServer {
public:
    virtual ~SonosStreamServer();

    virtual QCoro::Task<StreamStartResult> start(QString upstreamURL,
                                                 std::optional<int> liveStartSegments) = 0;
    virtual QCoro::Task<> waitForCushion(int seconds, double timeout) = 0;
    virtual void stop() = 0;

    virtual quint16 port() const = 0;
    virtual double lastUpstreamTroubleAt() const = 0;
    virtual void setCushionSeconds(int seconds) = 0;
    // The speaker the stream is for: the address in stream URLs is the local end of the route to it.
    virtual void setSpeakerHost(const QString &host) = 0;
    // The address that goes into stream URLs now.
    virtual QString lanAddress() const = 0;
    // The hosts of the rooms playing together: the server always admits them, and only their streams
    // speak for the speaker.
    virtual void setGroupHosts(const QStringList &hosts) = 0;

    // The handler gets the address of the client that stopped reading.
    virtual void setOnStreamWedged(std::function<void(const QString &peer)> handler) = 0;
    virtual void setOnPCMSample(streamserver::PCMSampleHandler handler) = 0;
};

class SonosProxyServer final : public SonosStreamServer {
public:
    explicit SonosProxyServer(streamserver::SonosProxy &proxy) : proxy_(proxy) {}

    QCoro::Task<StreamStartResult> start(QString upstreamURL, std::optional<int> liveStartSegments) override;
    QCoro::Task<> waitForCushion(int seconds, double timeout) override;
    void stop() override;
    quint16 port() const override;
    double lastUpstreamTroubleAt() const override;
    void setCushionSeconds(int seconds) override;
    void setSpeakerHost(const QString &host) override;
    QString lanAddress() const override;
    void setGroupHosts(const QStringList &hosts) override;
    void setOnStreamWedged(std::function<void(const QString &peer)> handler) override;
    void setOnPCMSample(streamserver::PCMSampleHandler handler) override;

private:
    streamserver::SonosProxy &proxy_;
};

} // namespace marlune::sonos
