#include "CaptureWatch.h"

#include <algorithm>

namespace marlune::streamserver {

using namespace std::chrono_literals;

namespace {
// Until the segment length of an HLS source has shown itself, a quiet spell of a common segment length
// is expected; longer spells than the cap are not learnt (ffmpeg's read time-out ends those runs).
constexpr auto kAssumedSegmentQuiet = 10s;
constexpr auto kMaxLearntQuiet = 20s;
} // namespace

void CaptureWatch::reset(bool burstySource) {
    bursty_ = burstySource;
    longestQuiet_ = 0ms;
    hasOutput_ = false;
}

void CaptureWatch::runStarted(std::chrono::milliseconds now, qint64 size) {
    lastSize_ = size;
    hasOutput_ = false;
    lastGrowthAt_ = now;
}

CaptureWatch::Verdict CaptureWatch::sample(std::chrono::milliseconds now, qint64 size) {
    if (size != lastSize_) {
        if (hasOutput_) {
            const auto quiet = now - lastGrowthAt_ - settings_.interval;
            longestQuiet_ =
                std::max(longestQuiet_, std::min(quiet, std::chrono::milliseconds(kMaxLearntQuiet)));
        } else {
            hasOutput_ = true;
            outputSince_ = now;
        }
        lastSize_ = size;
        lastGrowthAt_ = now;
        return Verdict::Fine;
    }
    const auto allowed = hasOutput_ ? settings_.stallLimit + usualQuiet() : settings_.firstOutputLimit;
    return now - lastGrowthAt_ >= allowed ? Verdict::Stalled : Verdict::Fine;
}

bool CaptureWatch::isHealthy(std::chrono::milliseconds now) const {
    return hasOutput_ && now - outputSince_ >= settings_.healthyReset;
}

std::chrono::milliseconds CaptureWatch::usualQuiet() const {
    return bursty_ ? std::max(longestQuiet_, std::chrono::milliseconds(kAssumedSegmentQuiet)) : longestQuiet_;
}

} // namespace marlune::streamserver
