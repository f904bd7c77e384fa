// A track found through the Plex store plays through the playback engine and real libVLC (audio
// written to a file), and the token reaches the media server only where it belongs: as the
// X-Plex-Token header of every library request, and as the query item of the stream address.
#include "PlexFixture.h"

#include "Marlune/platform/Clock.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/platform/SecretStore.h"
#include "Marlune/playback/DisconnectLog.h"
#include "Marlune/playback/PlayerManager.h"
#include "Marlune/playback/VlcEngine.h"
#include "Marlune/plex/PlexStore.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace marlune::app;
using namespace marlune::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// 44100 frames * 2 channels * 2 bytes a sample = 176400, for the rate and channel count of the
// tone below.
constexpr qint64 kOneSecondOfAudio = 176400;

// A 6 s tone as MP3, made with ffmpeg once per build folder.
QByteArray toneMp3() {
    const QString path = QStringLiteral(MARLUNE_BINARY_DIR "/plex-fixture-media/tone.mp3");
    // A file from an earlier run is used again, so after a change to the tone's settings the old
    // file has to be deleted by hand.
    if (!QFile::exists(path)) {
        QDir().mkpath(QFileInfo(path).path());
        // The process id keeps two runs from writing the same partial file. The name then no
        // longer ends in .mp3, so ffmpeg is told the format with -f.
        const QString partial = path + u'.' + QString::number(QCoreApplication::applicationPid());
        QProcess ffmpeg;
        ffmpeg.start(u"ffmpeg"_s,
                     {u"-nostdin"_s, u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                      u"sine=frequency=440:sample_rate=44100:duration=6"_s, u"-ac"_s, u"2"_s, u"-c:a"_s,
                      u"libmp3lame"_s, u"-b:a"_s, u"128k"_s, u"-f"_s, u"mp3"_s, partial});
        // A missing ffmpeg, a run of over two minutes and a failed encode give an empty array,
        // which the test reports as a missing tone.
        if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) return {};
        QFile::rename(partial, path); // whole or not at all, for runs side by side
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(PlexPlayback, ATrackOfTheStorePlaysWithTheTokenOnlyWhereItBelongs) {
    TempXdgDirs xdg;
    QTemporaryDir audioDir;
    const QString audioFile = audioDir.path() + u"/audio.wav"_s;
    // Comes before VlcEngine::shared() is used below, because libVLC takes its arguments when an
    // instance is created. With the afile output no sound device is needed.
    VlcEngine::setArguments({u"--aout=afile"_s, u"--audiofile-file="_s + audioFile, u"--quiet"_s});

    const QByteArray tone = toneMp3();
    ASSERT_FALSE(tone.isEmpty()) << "ffmpeg made no tone";
    PlexFixture media(
        Json{{"/library/sections", PlexFixture::fileAnswer(u"sections.json"_s)},
             {"/library/sections/1/all?type=9", PlexFixture::fileAnswer(u"albums.json"_s)},
             {"/library/metadata/201/children", PlexFixture::fileAnswer(u"album_children.json"_s)}},
        tone);
    ASSERT_TRUE(media.start());

    // Server and token are saved before the store is built, because it starts from what is saved;
    // no sign-in runs in this test.
    KeyValueFile defaults(xdg.configHome() + u"/settings.json"_s);
    defaults.setData(u"plexServer"_s, encode(PlexServer{u"Den"_s, media.base()}));
    SecretStore secrets(SecretStore::Backend::File, xdg.configHome());
    ASSERT_TRUE(runTask(secrets.write(u"plexToken"_s, u"tok-77"_s)));
    HttpClient http;
    // The account address is not called: the saved server answers, so the home load has no reason
    // to look for it elsewhere.
    PlexAPI api(http, PlexAPI::Config{u"http://localhost:9"_s});
    PlexStore store(
        PlexStore::Dependencies{api, defaults, secrets, Clock::system(), {}, [](const QUrl &) {}});

    runTask(store.loadHome());
    // Store rows have no playlists entry, so row 0 is the first library.
    store.openRow(0);
    ASSERT_TRUE(
        waitUntil([&] { return store.levelKind() == PlexStore::LevelKind::Albums && !store.isLoading(); }));
    store.openRow(0);
    ASSERT_TRUE(
        waitUntil([&] { return store.levelKind() == PlexStore::LevelKind::Tracks && !store.isLoading(); }));
    const auto track = store.trackAt(0);
    ASSERT_TRUE(track);

    DisconnectLog log(defaults, Clock::system());
    PlayerManager engine(PlayerManager::Dependencies{VlcEngine::shared(), Clock::system(), log, {}, false});
    engine.playPlexTrack(*track, store.server()->uri, *store.token());
    // The growing file proves that the stream was fetched and decoded; a track merely set as
    // current would write nothing.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(audioFile).size() > kOneSecondOfAudio; }, 20s))
        << "libVLC wrote " << QFileInfo(audioFile).size() << " bytes";
    EXPECT_EQ(engine.currentPlexTrack(), track);
    // Playback ends before the request log is read, so the counts below are taken after the player
    // is done.
    engine.stop();
    VlcEngine::shared().waitForReleases();

    int libraryRequests = 0;
    int streamRequests = 0;
    for (const PlexRequest &r : media.requests()) {
        if (r.path.startsWith(u"/library/parts/"_s)) {
            ++streamRequests;
            EXPECT_EQ(r.path, u"/library/parts/101/file.mp3?X-Plex-Token=tok-77"_s);
            EXPECT_FALSE(r.hasHeader(u"x-plex-token"_s));
        } else {
            ++libraryRequests;
            EXPECT_EQ(r.headers.value(u"x-plex-token"_s), u"tok-77"_s) << r.path.toStdString();
            EXPECT_FALSE(r.path.contains(u"tok-77"_s)) << r.path.toStdString();
        }
    }
    // One request each for the libraries, the albums and the tracks. The stream has just a lower
    // bound, as a player may read an HTTP stream with several requests.
    EXPECT_EQ(libraryRequests, 3);
    EXPECT_GE(streamRequests, 1);
}
