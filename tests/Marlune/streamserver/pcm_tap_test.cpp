// The PCM tap follows a capture file from its first byte in whole frames.
#include "Marlune/streamserver/PCMTap.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace marlune::streamserver;
using namespace marlune::test;
using namespace std::chrono_literals;

namespace {

class PCMTapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("sonos-TEST.pcm"));
        // The subscriber is called from the tap's thread while the test reads the list, so both
        // sides take mutex_. It captures the fixture, which outlives the taps because tests hold
        // them as locals.
        sink_->set([this](const PCMBuffer &buffer, const PCMTime &time) {
            const std::lock_guard lock(mutex_);
            buffers_.push_back({buffer, time});
        });
    }
    void append(const QByteArray &bytes) {
        // Append mode creates a missing file, and the QFile's end flushes it, so the bytes are in
        // the capture when this returns.
        QFile file(path_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write(bytes);
    }
    std::vector<std::pair<PCMBuffer, PCMTime>> delivered() {
        // Returns a copy made under the lock, so tests can index it while the tap goes on adding
        // buffers.
        const std::lock_guard lock(mutex_);
        return buffers_;
    }
    bool waitForBuffers(size_t count) {
        return waitUntil([&] { return delivered().size() >= count; });
    }
    // Waits until `frames` frames in all have reached the subscriber (reading comes before delivery).
    bool waitForFrames(qint64 frames) {
        return waitUntil([&] {
            qint64 total = 0;
            for (const auto &[buffer, time] : delivered())
                total += buffer.frameLength;
            return total >= frames;
        });
    }
    // How far the tap has read the capture: the offset of this process's descriptor open on it.
    qint64 readPosition() const {
        // The descriptor links in /proc name the resolved path. Without resolving path_ too, a
        // temporary directory reached through a symlink would never match.
        const QString target = QFileInfo(path_).canonicalFilePath();
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
            if (QFileInfo(fds.filePath(fd)).symLinkTarget() != target) continue;
            QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
            if (!info.open(QIODevice::ReadOnly)) continue;
            for (const QByteArray &line : info.readAll().split('\n')) {
                // A line such as "pos:", a tab and "40000" loses its four-character label, then
                // the tab, and gives 40000.
                if (line.startsWith("pos:")) return line.mid(4).trimmed().toLongLong();
            }
        }
        // No descriptor is open on the capture yet. -1 equals no real offset, so a caller that
        // polls simply keeps waiting.
        return -1;
    }
    // Bytes step by 7 and wrap at 256, so seed 3 gives 3, 10, 17. Neighbours differ, which makes
    // data shifted by part of a frame show up in a comparison.
    static QByteArray pattern(qsizetype bytes, char seed) {
        QByteArray data(bytes, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes; ++i)
            data[i] = char(seed + i * 7);
        return data;
    }

    QTemporaryDir dir_;
    QString path_;
    std::shared_ptr<PCMSink> sink_ = std::make_shared<PCMSink>();
    std::mutex mutex_;
    std::vector<std::pair<PCMBuffer, PCMTime>> buffers_;
};

} // namespace

TEST_F(PCMTapTest, DeliversWhatIsCapturedInChunksOf8192FramesThenFollowsTheFile) {
    // At 4 bytes a frame this is 25000 frames: three chunks of 8192 make 24576, and 424 remain for
    // the fourth.
    const QByteArray first = pattern(100000, 1);
    append(first);
    PCMTap tap(path_, sink_);
    ASSERT_TRUE(waitForBuffers(4));
    auto got = delivered();
    ASSERT_EQ(got.size(), 4u);
    const qint64 frames[] = {8192, 8192, 8192, 424};
    const qint64 times[] = {0, 8192, 16384, 24576};
    QByteArray joined;
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i].first.frameLength, frames[i]);
        EXPECT_EQ(got[i].first.data.size(), frames[i] * 4);
        EXPECT_EQ(got[i].second.sampleTime, times[i]);
        EXPECT_EQ(got[i].second.sampleRate, 44100.0);
        joined += got[i].first.data;
    }
    EXPECT_EQ(joined, first);

    // A frame written in two pieces arrives whole, so later samples stay on their frames.
    const QByteArray more = pattern(12, 9);
    // Ten bytes are two whole frames and half of a third. The tap has to hold back the last 2
    // bytes until the other 2 come. Waiting for buffer 5 before writing them keeps the tap from
    // reading all 12 at once.
    append(more.left(10));
    ASSERT_TRUE(waitForBuffers(5));
    append(more.mid(10));
    ASSERT_TRUE(waitForBuffers(6));
    got = delivered();
    EXPECT_EQ(got[4].first.frameLength, 2);
    EXPECT_EQ(got[4].second.sampleTime, 25000);
    EXPECT_EQ(got[5].first.frameLength, 1);
    EXPECT_EQ(got[5].second.sampleTime, 25002);
    EXPECT_EQ(got[4].first.data + got[5].first.data, more);
}

TEST_F(PCMTapTest, WaitsForTheFileToAppear) {
    PCMTap tap(path_, sink_);
    runEventLoopFor(300ms);
    append(pattern(4000, 3));
    ASSERT_TRUE(waitForBuffers(1));
    // The 4000 bytes reach the file in a single write, so the first buffer already holds all 1000
    // frames.
    EXPECT_EQ(delivered()[0].first.frameLength, 1000);
}

TEST_F(PCMTapTest, CallsTheSubscriberNoMoreOnceCancelled) {
    append(pattern(4000, 3));
    PCMTap tap(path_, sink_);
    ASSERT_TRUE(waitForBuffers(1));
    tap.cancel();
    ASSERT_TRUE(waitUntil([&] { return tap.isFinished(); }));
    // A tap still following the file would deliver these bytes as a second buffer during the wait.
    append(pattern(4000, 5));
    runEventLoopFor(400ms);
    EXPECT_EQ(delivered().size(), 1u);
}

TEST_F(PCMTapTest, DropsBuffersWithoutASubscriberButKeepsCounting) {
    sink_->set({});
    append(pattern(40000, 3));
    PCMTap tap(path_, sink_);
    // The 10000 frames are read as 8192 and then 1808. The second read follows the handing over of
    // the first chunk, so offset 40000 proves that the first one found no subscriber.
    ASSERT_TRUE(waitUntil([&] { return readPosition() == 40000; }));
    sink_->set([this](const PCMBuffer &buffer, const PCMTime &time) {
        const std::lock_guard lock(mutex_);
        buffers_.push_back({buffer, time});
    });
    const QByteArray later = pattern(400, 4);
    append(later);
    // The tap may have read the old end just before the subscriber came, and hand that over first.
    ASSERT_TRUE(waitUntil([&] { return !delivered().empty() && delivered().back().first.data == later; }));
    for (const auto &[buffer, time] : delivered())
        EXPECT_GE(time.sampleTime, 8192); // the first chunk went to nobody
    // Frames dropped for want of a subscriber still advance the sample time: 40000 bytes / 4 =
    // 10000.
    EXPECT_EQ(delivered().back().second.sampleTime, 10000);
}

TEST_F(PCMTapTest, FollowsACaptureWrittenAnewFromItsStart) {
    append(pattern(40000, 3));
    PCMTap tap(path_, sink_);
    ASSERT_TRUE(waitForFrames(10000));
    const size_t before = delivered().size();
    {
        // The inner scope closes the emptied file before new data is appended. The capture then
        // holds 4000 bytes, less than the 40000 already read, so the tap must return to offset 0.
        QFile file(path_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    const QByteArray anew = pattern(4000, 6);
    append(anew);
    ASSERT_TRUE(waitForBuffers(before + 1));
    const auto got = delivered();
    EXPECT_EQ(got[before].first.data, anew);
    // The file starts over but the sample time does not: it continues after the 10000 frames
    // delivered before.
    EXPECT_EQ(got[before].second.sampleTime, 10000);
}

TEST_F(PCMTapTest, EndingTheSubscriptionWaitsForTheCallInProgress) {
    // Whoever ends a subscription may free what the subscriber uses as soon as that returns.
    struct Case {
        const char *name;
        std::function<void(PCMTap &, PCMSink &)> end;
        bool tapEnds;
    };
    const Case cases[] = {
        {"tap cancelled", [](PCMTap &tap, PCMSink &) { tap.cancel(); }, true},
        {"subscriber replaced", [](PCMTap &, PCMSink &sink) { sink.set({}); }, false},
    };
    // 100000 frames make 13 chunks, and at 200 ms each the subscriber is busy for about 2.6 s.
    // More chunks are therefore still waiting when the subscription is ended.
    append(pattern(400000, 3)); // a dozen chunks, each kept a while by the subscriber
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct Calls {
            std::atomic<bool> inside = false;
            std::atomic<int> count = 0;
        };
        // The subscriber holds its own reference to the counters, so they stay valid even if a
        // failed assertion leaves the test while a call is running.
        const auto calls = std::make_shared<Calls>();
        sink_->set([calls](const PCMBuffer &, const PCMTime &) {
            calls->inside = true;
            ++calls->count;
            std::this_thread::sleep_for(200ms);
            calls->inside = false;
        });
        PCMTap tap(path_, sink_);
        ASSERT_TRUE(waitUntil([&] { return calls->inside.load(); }));
        c.end(tap, *sink_);
        // Had the end returned at once, the subscriber would still be in its 200 ms sleep and this
        // flag would be true.
        EXPECT_FALSE(calls->inside);
        const int count = calls->count;
        if (c.tapEnds) {
            ASSERT_TRUE(waitUntil([&] { return tap.isFinished(); }));
        }
        EXPECT_EQ(calls->count, count);
    }
}
