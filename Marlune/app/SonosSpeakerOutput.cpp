/*
 * Adapts the Sonos manager to the speaker interface by relaying its signals and forwarding calls,
 * with no playback state of its own.
 */
#include "Marlune/app/SonosSpeakerOutput.h"

namespace marlune::app {

// The manager is built with server_, so server_ must stay declared before manager_: it is then
// constructed first and destroyed last.
SonosSpeakerOutput::SonosSpeakerOutput(Dependencies d, QObject *parent)
    : SpeakerOutput(parent), server_(d.streamServer),
      manager_(sonos::SonosManager::Dependencies{server_, d.http, d.clock, d.defaults, d.disconnectLog,
                                                 d.browser}) {
    using sonos::SonosManager;
    connect(&manager_, &SonosManager::enabledChanged, this, &SpeakerOutput::enabledChanged);
    connect(&manager_, &SonosManager::activeDeviceChanged, this, &SpeakerOutput::activeSpeakerChanged);
    connect(&manager_, &SonosManager::playingChannelChanged, this, &SpeakerOutput::playingChannelChanged);
    connect(&manager_, &SonosManager::errorChanged, this, &SpeakerOutput::errorChanged);
}

SonosSpeakerOutput::~SonosSpeakerOutput() = default;

void SonosSpeakerOutput::playOnActiveSpeaker(const Channel &channel) {
    const std::optional<sonos::SonosDevice> device = manager_.activeDevice();
    // Without a chosen speaker the request is dropped silently, so callers check hasActiveSpeaker
    // first.
    if (!device) return;
    // Runs on by itself; a newer play or stop supersedes it through the manager's play generation.
    manager_.play(channel, *device);
}

void SonosSpeakerOutput::stop() {
    manager_.stop();
}

} // namespace marlune::app
