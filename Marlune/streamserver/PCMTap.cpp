#include "PCMTap.h"

#include "StreamProtocol.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace marlune::streamserver {

using namespace std::chrono_literals;

void PCMSink::set(PCMSampleHandler handler) {
    PCMSampleHandler replaced;
    {
        const std::lock_guard delivery(delivering_);
        const std::lock_guard lock(mutex_);
        replaced = std::exchange(handler_, std::move(handler));
    }
}

void PCMSink::deliver(const PCMBuffer &buffer, const PCMTime &time, const std::function<bool()> &wanted) {
    const std::lock_guard delivery(delivering_);
    if (!wanted()) return;
    PCMSampleHandler handler;
    {
        const std::lock_guard lock(mutex_);
        handler = handler_;
    }
    if (handler) handler(buffer, time);
}

void PCMSink::waitForDelivery() {
    const std::lock_guard delivery(delivering_);
}

bool PCMSink::isSet() const {
    const std::lock_guard lock(mutex_);
    return bool(handler_);
}

bool PCMTap::Control::sleepOrCancel(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex);
    return wake.wait_for(lock, duration, [this] { return cancelled; });
}

bool PCMTap::Control::isCancelled() const {
    const std::lock_guard lock(mutex);
    return cancelled;
}

PCMTap::PCMTap(const QString &capturePath, std::weak_ptr<PCMSink> sink)
    : control_(std::make_shared<Control>()), sink_(sink), thread_(&PCMTap::run, capturePath, sink, control_) {
}

PCMTap::~PCMTap() {
    cancel();
    if (thread_.joinable()) thread_.join();
}

void PCMTap::cancel() {
    {
        const std::lock_guard lock(control_->mutex);
        control_->cancelled = true;
    }
    control_->wake.notify_all();
    // A delivery checks the flag under the sink's delivery lock: once that lock is free, none is running.
    if (const auto sink = sink_.lock()) sink->waitForDelivery();
}

bool PCMTap::isFinished() const {
    const std::lock_guard lock(control_->mutex);
    return control_->finished;
}

void PCMTap::run(QString capturePath, std::weak_ptr<PCMSink> sink, std::shared_ptr<Control> control) {
    const QByteArray path = capturePath.toLocal8Bit();
    struct Finish {
        Control &control;
        ~Finish() {
            const std::lock_guard lock(control.mutex);
            control.finished = true;
        }
    } finish{*control};

    // ffmpeg may not have written anything yet: wait up to about 5 s, then try to open it anyway.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (control->isCancelled()) return;
        struct stat info {};
        if (::stat(path.constData(), &info) == 0 && info.st_size >= 1) break;
        if (control->sleepOrCancel(100ms)) return;
    }

    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;

    constexpr qint64 chunkBytes = kChunkFrames * kBytesPerFrame;
    QByteArray chunk(chunkBytes, Qt::Uninitialized);
    qint64 sampleTime = 0;
    while (!control->isCancelled()) {
        const ssize_t got = ::read(fd, chunk.data(), size_t(chunkBytes));
        if (got < 0) {
            if (control->sleepOrCancel(200ms)) break;
            continue;
        }
        if (got == 0) {
            // An upstream reconnect writes the capture anew from its start: follow it there, or the
            // tap would wait past the new end for good. Sample time keeps counting on.
            struct stat info {};
            if (::fstat(fd, &info) == 0 && info.st_size < ::lseek(fd, 0, SEEK_CUR)) {
                ::lseek(fd, 0, SEEK_SET);
                continue;
            }
            if (control->sleepOrCancel(150ms)) break;
            continue;
        }
        const qint64 frames = got / kBytesPerFrame;
        // A frame still being written is read again whole next time: skipping its first bytes would
        // shift every later sample.
        if (const qint64 partial = got % kBytesPerFrame) ::lseek(fd, -partial, SEEK_CUR);
        if (frames < 1) {
            if (control->sleepOrCancel(150ms)) break;
            continue;
        }
        PCMBuffer buffer{QByteArray(chunk.constData(), frames * kBytesPerFrame), frames};
        const PCMTime time{sampleTime, double(kSampleRate)};
        sampleTime += frames;
        if (control->isCancelled()) break;
        if (const auto target = sink.lock())
            target->deliver(buffer, time, [&control] { return !control->isCancelled(); });
    }
    ::close(fd);
}

} // namespace marlune::streamserver
