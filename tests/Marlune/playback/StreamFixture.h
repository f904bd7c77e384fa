#pragma once
// The audio stream fixture for tests that play through real libVLC: one Python server per test
// program (it makes its audio with ffmpeg on start) and libVLC writing decoded audio to a file.

#include "FixtureServer.h"
#include "Marlune/playback/VlcEngine.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace marlune::test {

// Decoded audio: 44.1 kHz stereo 16-bit is 176400 bytes a second.
constexpr qint64 kOneSecondOfAudio = 176400;

class StreamFixture {
public:
    static StreamFixture &shared() {
        // Stopped with the application object, so the server never outlives the test program.
        static StreamFixture *fixture = [] {
            qAddPostRoutine([] { delete instance(); });
            return instance() = new StreamFixture;
        }();
        return *fixture;
    }
    bool ready() const { return ready_; }
    QUrl url(const QString &path) { return server_->url(path); }
    QStringList requests() { return server_->requests(); }
    void clearRequests() { server_->clearRequests(); }
    // Bytes libVLC has written to its audio file since the last resetAudio(). Every new player's
    // output opens the file again.
    qint64 audioBytes() const { return QFileInfo(audioFile_).size(); }
    void resetAudio() { QFile::remove(audioFile_); }

private:
    static StreamFixture *&instance() {
        static StreamFixture *fixture = nullptr;
        return fixture;
    }
    StreamFixture() {
        audioFile_ = dir_.path() + QStringLiteral("/audio.wav");
        app::VlcEngine::setArguments({QStringLiteral("--aout=afile"),
                                      QStringLiteral("--audiofile-file=") + audioFile_,
                                      QStringLiteral("--quiet")});
        server_ = std::make_unique<FixtureServer>(
            QStringLiteral(MARLUNE_SOURCE_DIR "/tests/fixtures/playback/stream_server.py"),
            QStringList{QStringLiteral("--dir"), mediaDir()});
        ready_ = server_->start();
    }
    // Made once and shared by every test program of this build (ffmpeg runs only when missing).
    static QString mediaDir() { return QStringLiteral(MARLUNE_BINARY_DIR "/playback-fixture-media"); }
    QTemporaryDir dir_;
    QString audioFile_;
    std::unique_ptr<FixtureServer> server_;
    bool ready_ = false;
};

} // namespace marlune::test
