// Judges the ffmpeg helper's health from the growth of its capture file, sampled at regular intervals,
// so that the server notices a frozen or stuck helper whether or not any client is listening.
#pragma once

#include <QtGlobal>

#include <chrono>

namespace marlune::streamserver {

struct CaptureWatchSettings {
    std::chrono::milliseconds interval{1000};   // time between two samples
    std::chrono::milliseconds stallLimit{5000}; // no growth beyond the usual quiet this long: stalled
    // A run gets ffmpeg's own 15 s read time-out to produce its first audio; one that ends on its own is
    // restarted through its exit, so this only catches a run that hangs.
    std::chrono::milliseconds firstOutputLimit{15000};
    std::chrono::milliseconds healthyReset{60000}; // growing this long makes the run healthy
};

class CaptureWatch {
public:
    using Settings = CaptureWatchSettings;
    enum class Verdict { Fine, Stalled };

    explicit CaptureWatch(Settings settings = {}) : settings_(settings) {}

    // A new session. ffmpeg reads an HLS source a whole segment at a time, so its capture grows in bursts
    // and stays quiet between them for up to a segment's length.
    void reset(bool burstySource);
    // A new helper run began at `now`; its capture holds `size` bytes.
    void runStarted(std::chrono::milliseconds now, qint64 size);
    // One sample of the capture's size.
    Verdict sample(std::chrono::milliseconds now, qint64 size);
    // The current run has grown for at least the healthy span without stalling.
    bool isHealthy(std::chrono::milliseconds now) const;
    // How long the capture has not grown.
    std::chrono::milliseconds quietFor(std::chrono::milliseconds now) const { return now - lastGrowthAt_; }
    // The longest quiet spell that ended on its own, beyond one sampling interval.
    std::chrono::milliseconds usualQuiet() const;

private:
    Settings settings_;
    bool bursty_ = false;
    qint64 lastSize_ = 0;
    bool hasOutput_ = false;
    std::chrono::milliseconds outputSince_{0}; // the run's first growth
    std::chrono::milliseconds lastGrowthAt_{0};
    std::chrono::milliseconds longestQuiet_{0};
};

} // namespace marlune::streamserver
