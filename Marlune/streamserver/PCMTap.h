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

// The server's subscriber slot: read by taps on their threads, written by the server.
class PCMSink {
public:
    void set(PCMSampleHandler handler);
    PCMSampleHandler get() const;
    bool isSet() const;

private:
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

    // The tap ends at its next check; the subscriber is called no more after the current delivery.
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
    std::thread thread_;
};

} // namespace marlune::streamserver
