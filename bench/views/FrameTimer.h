#pragma once
// Frame costs of a real window, for the view benchmarks under Xvfb (xvfb-run -a <program>). A frame's
// cost is the time from the end of the animation step to the frame being swapped: polish (list
// layout, delegate creation), sync and render, everything the frame needs beyond waiting for the
// next tick (wall time: on a busy machine it includes waiting for a core). Also the time from show()
// to the first swapped frame.
//
//   FrameTimer timer(window);  window.show();  ...;  timer.report("channel list scroll");

#include <QElapsedTimer>
#include <QObject>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace marlune::bench {

class FrameTimer {
public:
    explicit FrameTimer(QQuickWindow &window) {
        clock_.start();
        QObject::connect(
            &window, &QQuickWindow::afterAnimating, &window, [this] { frameStart_ = clock_.nsecsElapsed(); },
            Qt::DirectConnection);
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window,
            [this] {
                const qint64 now = clock_.nsecsElapsed();
                if (firstFrameNs_ < 0) firstFrameNs_ = now;
                if (recording_ && frameStart_ >= 0) costsMs_.push_back((now - frameStart_) / 1e6);
                frameStart_ = -1;
            },
            Qt::DirectConnection);
    }

    // Time from construction (just before show()) to the first swapped frame, in ms; -1 before it.
    double firstFrameMs() const { return firstFrameNs_ < 0 ? -1 : firstFrameNs_ / 1e6; }
    bool hasFirstFrame() const { return firstFrameNs_ >= 0; }
    void startRecording() {
        costsMs_.clear();
        recording_ = true;
    }
    void stopRecording() { recording_ = false; }
    const std::vector<double> &costs() const { return costsMs_; }

    static double percentileOf(std::vector<double> sorted, double p) {
        if (sorted.empty()) return 0;
        std::sort(sorted.begin(), sorted.end());
        const auto index = std::min(sorted.size() - 1, std::size_t(p / 100.0 * double(sorted.size())));
        return sorted[index];
    }
    double percentile(double p) const { return percentileOf(costsMs_, p); }
    double worst() const { return percentileOf(costsMs_, 100); }

    void report(const char *what) const {
        std::printf("%s: %zu frames, median %.2f ms, p99 %.2f ms, worst %.2f ms\n", what, costsMs_.size(),
                    percentile(50), percentile(99), worst());
    }

private:
    QElapsedTimer clock_;
    qint64 frameStart_ = -1;
    qint64 firstFrameNs_ = -1;
    bool recording_ = false;
    std::vector<double> costsMs_;
};

} // namespace marlune::bench
