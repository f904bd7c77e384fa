// Follows the growing capture file from its first byte and hands its audio, as timed buffers of whole
// frames, to the server's one subscriber. Runs on its own thread; the subscriber is called from there.
#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace marlune::streamserver {

// Interleaved signed 16-bit little-endian samples, 44100 Hz, two channels.
struct PCMBuffer {
    QByteArray data;
    qint64 frameLength = 0;
};

// Position of a buffer's first frame, counted from the first byte of the capture.
struct PCMTime {
    qint64 sampleTime = 0;
    double sampleRate = 44100;
};

using PCMSampleHandler = std::function<void(const PCMBuffer &, const PCMTime &)>;

// The server's subscriber slot: called by taps on their threads, changed by the server. Whoever changes
// or ends the subscription may destroy what the old subscriber uses right after, so both wait for a call
// in progress; the subscriber must therefore not wait for the thread that does that.
class PCMSink {
public:
    // Once this returns, the subscriber it replaced is not running and is not called again. A subscriber
    // may replace itself.
    void set(PCMSampleHandler handler);
    bool isSet() const;
    // Calls the subscriber, if there is one and `wanted()` still holds when the call would begin.
    void deliver(const PCMBuffer &buffer, const PCMTime &time, const std::function<bool()> &wanted);
    // Returns once no call is in progress (at once on the thread of a call).
    void waitForDelivery();

private:
    std::recursive_mutex delivering_; // held through each call
    mutable std::mutex mutex_;
    PCMSampleHandler handler_;
};

class PCMTap {
public:
    static constexpr qint64 kChunkFrames = 8192;

    PCMTap(const QString &capturePath, std::weak_ptr<PCMSink> sink);
    ~PCMTap(); // cancels and waits for the thread
    PCMTap(const PCMTap &) = delete;
    PCMTap &operator=(const PCMTap &) = delete;

    // The tap ends at its next check. Once this returns, the subscriber is not running for this tap and is
    // not called by it again.
    void cancel();
    bool isFinished() const;

private:
    struct Control {
        mutable std::mutex mutex;
        std::condition_variable wake;
        bool cancelled = false;
        bool finished = false;
        // Sleeps unless cancelled first; true when the tap must end.
        bool sleepOrCancel(std::chrono::milliseconds duration);
        bool isCancelled() const;
    };
    static void run(QString capturePath, std::weak_ptr<PCMSink> sink, std::shared_ptr<Control> control);

    std::shared_ptr<Control> control_;
    std::weak_ptr<PCMSink> sink_;
    std::thread thread_;
};

} // namespace marlune::streamserver
