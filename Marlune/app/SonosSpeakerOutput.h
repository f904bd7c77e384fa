#pragma once
// The speaker output over the Sonos speaker manager: it owns the manager and the manager's view of the
// local stream server, and passes the window's requests and the manager's changes through. Main
// thread only.

#include "Marlune/app/SpeakerOutput.h"
#include "Marlune/sonos/SonosManager.h"
#include "Marlune/sonos/SonosStreamServer.h"

namespace marlune::streamserver {
class SonosProxy;
}

namespace marlune::app {

class SonosSpeakerOutput final : public SpeakerOutput {
public:
    struct Dependencies {
        streamserver::SonosProxy &streamServer; // the app's one local stream server
        HttpClient &http;
        Clock &clock;
        KeyValueFile &defaults;
        DisconnectLog &disconnectLog;
        sonos::ServiceBrowser &browser;
    };
    explicit SonosSpeakerOutput(Dependencies dependencies, QObject *parent = nullptr);
    ~SonosSpeakerOutput() override;

    bool enabled() const override { return manager_.enabled(); }
    bool hasActiveSpeaker() const override { return manager_.activeDevice().has_value(); }
    std::optional<Channel> playingChannel() const override { return manager_.playingChannel(); }
    void playOnActiveSpeaker(const Channel &channel) override;
    void stop() override;
    std::optional<QString> error() const override { return manager_.error(); }
    void clearError() override { manager_.clearError(); }
    void setPlayer(PlayerManager *player) override { manager_.setPlayer(player); }
    QObject *manager() override { return &manager_; }

    sonos::SonosManager &sonosManager() { return manager_; }

private:
    sonos::SonosProxyServer server_;
    sonos::SonosManager manager_;
};

} // namespace marlune::app
