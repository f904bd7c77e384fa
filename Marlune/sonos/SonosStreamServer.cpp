/*
 * Adapts a SonosProxy to the stream server interface by passing calls straight through to it.
 * Starting is the exception: the proxy's own result is turned into a stream URL or a SonosError,
 * with failures sorted into two domains. The adapter keeps no state and holds the proxy by
 * reference, so the proxy has to outlive it.
 */
#include "SonosStreamServer.h"

#include "Marlune/streamserver/SonosProxy.h"

namespace marlune::sonos {

using streamserver::SonosProxy;

SonosStreamServer::~SonosStreamServer() = default;

QCoro::Task<StreamStartResult> SonosProxyServer::start(QString upstreamURL,
                                                       std::optional<int> liveStartSegments) {
    const SonosProxy::StartResult result = co_await proxy_.start(std::move(upstreamURL), liveStartSegments);
    if (result.ok()) co_return StreamStartResult{result.streamURL, std::nullopt};
    // Relies on a result that is not ok carrying an error; the reference stays valid because
    // result lives in the coroutine frame until the return.
    const SonosProxy::StartError &error = *result.error;
    // A channel address the server cannot read is a URL-loading failure, like an unreachable one.
    const bool addressProblem = error.kind == SonosProxy::StartError::Kind::BadURL ||
                                error.kind == SonosProxy::StartError::Kind::UnsupportedSource;
    const SonosError::Domain domain =
        addressProblem ? SonosError::Domain::UrlLoading : SonosError::Domain::Local;
    // The kind's number goes into the error as it stands, so renumbering StartError::Kind changes
    // what callers receive. The URL is empty here; callers test ok() first.
    co_return StreamStartResult{{}, SonosError{domain, int(error.kind), error.message}};
}

QCoro::Task<> SonosProxyServer::waitForCushion(int seconds, double timeout) {
    co_await proxy_.waitForCushion(seconds, timeout);
}

void SonosProxyServer::stop() {
    proxy_.stop();
}

quint16 SonosProxyServer::port() const {
    return proxy_.port();
}

double SonosProxyServer::lastUpstreamTroubleAt() const {
    return proxy_.lastUpstreamTroubleAt();
}

void SonosProxyServer::setCushionSeconds(int seconds) {
    proxy_.setCushionSeconds(seconds);
}

void SonosProxyServer::setSpeakerHost(const QString &host) {
    proxy_.setSpeakerHost(host);
}

QString SonosProxyServer::lanAddress() const {
    return proxy_.lanAddress();
}

void SonosProxyServer::setGroupHosts(const QStringList &hosts) {
    proxy_.setGroupHosts(hosts);
}

void SonosProxyServer::setOnStreamWedged(std::function<void(const QString &peer)> handler) {
    proxy_.setOnStreamWedged(std::move(handler));
}

void SonosProxyServer::setOnPCMSample(streamserver::PCMSampleHandler handler) {
    proxy_.setOnPCMSample(std::move(handler));
}

} // namespace marlune::sonos
