/*
 * Runs a real supysonic process over a small generated library, so that tests can talk to an
 * actual server. The first call to shared() does all the work in order: configuration, songs,
 * user, folder, scan, server start. Each step runs only while failure_ is empty, so the first
 * error is kept and the later steps are skipped. The constructor reports trouble in no other way,
 * so a test must find failure() empty before it uses the address or the library. It needs ffmpeg,
 * supysonic-cli and supysonic-server on the path.
 */
#pragma once
// The packaged supysonic server for tests, started once per test program on 127.0.0.1 with its
// configuration, database and a generated library of tagged silent songs in a temporary folder:
// "Artist A" with "Album One" (three songs, genre "Rock & Roll", a cover), "Café Society" with one
// song (genre "Jazz"), and 160 one-song albums of "Bulk Artist" (genre "Ambient"). Log in with
// login() as the fallback login (the server knows only the plain password form).
#include "Marlune/library/MrlServerAccess.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace marlune::test {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// With the two named albums the library holds 162 albums.
inline constexpr int kBulkAlbums = 160;

// The server and its library, made once per run of this program and stopped with it.
class Supysonic {
public:
    // Needs a QCoreApplication, whose end runs the clean-up. The static pointer is not cleared
    // then, so shared() must not be called afterwards.
    static Supysonic &shared() {
        static Supysonic *instance = [] {
            auto *made = new Supysonic;
            // Deletes the server while the application object is being torn down; an ordinary
            // static would go only after main() has returned. The routine is a plain function
            // pointer, so the lambda can capture nothing and gets the object through shared_().
            qAddPostRoutine([] { delete shared_(); });
            return shared_() = made;
        }();
        return *instance;
    }
    const QString &failure() const { return failure_; }
    // The port is known only once the server listens; until then it is 0.
    QString baseURL() const { return u"http://127.0.0.1:%1"_s.arg(port_); }
    QString music(const QString &relative) const { return dir_.filePath(u"music/"_s + relative); }
    // The space and the ampersand in the password make a request that doesn't encode its
    // parameters fail to log in.
    app::MrlFallbackLogin login() const { return {u"dj"_s, u"s3cret & more"_s}; }

private:
    static Supysonic *&shared_() {
        static Supysonic *p = nullptr;
        return p;
    }
    // The configuration comes first because the command line tool reads it from the working
    // directory, and the scan comes before the server starts so that the first request already
    // finds the songs.
    Supysonic() {
        if (!dir_.isValid()) failure_ = u"no temporary folder"_s;
        if (failure_.isEmpty()) writeConfig();
        if (failure_.isEmpty()) generateMusic();
        if (failure_.isEmpty())
            run(u"supysonic-cli"_s, {u"user"_s, u"add"_s, login().user, u"-p"_s, login().pass});
        if (failure_.isEmpty())
            run(u"supysonic-cli"_s, {u"folder"_s, u"add"_s, u"library"_s, dir_.filePath(u"music"_s)});
        if (failure_.isEmpty()) run(u"supysonic-cli"_s, {u"folder"_s, u"scan"_s, u"-f"_s, u"library"_s});
        if (failure_.isEmpty()) startServer();
    }
    // Waits for the process to end, so it no longer uses the folder when dir_ removes it.
    ~Supysonic() {
        server_.kill();
        server_.waitForFinished(int(kEventTimeout.count()));
    }

    void writeConfig() {
        QFile conf(dir_.filePath(u"supysonic.conf"_s));
        if (!conf.open(QIODevice::WriteOnly)) {
            failure_ = u"cannot write the configuration"_s;
            return;
        }
        conf.write(u"[base]\ndatabase_uri = sqlite:///%1\n"
                   "[webapp]\ncache_dir = %2\nmount_webui = no\nlog_level = ERROR\n"
                   "[daemon]\nsocket = %3\n"_s
                       .arg(dir_.filePath(u"library.db"_s), dir_.filePath(u"cache"_s),
                            dir_.filePath(u"daemon.sock"_s))
                       .toUtf8());
    }

    // Three base files (a one-second and a short silent song, a cover), then every song copied
    // from them with its own tags by one ffmpeg run.
    void generateMusic() {
        // Beside the music folder, not in it, so the scan doesn't pick up the base files.
        const QString base = dir_.filePath(u"base"_s);
        QDir().mkpath(base);
        // Two generated inputs, silence and a red picture, feed three outputs in one run: one
        // second of sound, 0.2 seconds of it, and a single frame as the cover.
        if (!run(u"ffmpeg"_s, {u"-v"_s,
                               u"error"_s,
                               u"-y"_s,
                               u"-f"_s,
                               u"lavfi"_s,
                               u"-t"_s,
                               u"1"_s,
                               u"-i"_s,
                               u"anullsrc=r=22050:cl=mono"_s,
                               u"-f"_s,
                               u"lavfi"_s,
                               u"-i"_s,
                               u"color=c=red:s=16x16:d=0.1"_s,
                               u"-map"_s,
                               u"0:a"_s,
                               u"-c:a"_s,
                               u"libmp3lame"_s,
                               u"-b:a"_s,
                               u"32k"_s,
                               base + u"/long.mp3"_s,
                               u"-map"_s,
                               u"0:a"_s,
                               u"-t"_s,
                               u"0.2"_s,
                               u"-c:a"_s,
                               u"libmp3lame"_s,
                               u"-b:a"_s,
                               u"32k"_s,
                               base + u"/short.mp3"_s,
                               u"-map"_s,
                               u"1:v"_s,
                               u"-frames:v"_s,
                               u"1"_s,
                               base + u"/cover.jpg"_s}))
            return;
        QStringList args{
            u"-v"_s, u"error"_s, u"-y"_s, u"-i"_s, base + u"/long.mp3"_s, u"-i"_s, base + u"/short.mp3"_s};
        // Adds one more output to the pending command: the sound of input 0 or 1, copied without
        // encoding again, with its own tags. Nothing is written until the run at the end, which
        // makes 3 + 1 + 160 = 164 files.
        const auto song = [&](bool isLong, const QString &folder, const QString &file, const QString &title,
                              const QString &artist, const QString &album, const QString &genre, int track) {
            // ffmpeg does not create the folders of its outputs.
            QDir().mkpath(music(folder));
            args << u"-map"_s << (isLong ? u"0:a"_s : u"1:a"_s) << u"-c"_s << u"copy"_s << u"-metadata"_s
                 << u"title="_s + title << u"-metadata"_s << u"artist="_s + artist << u"-metadata"_s
                 << u"album="_s + album << u"-metadata"_s << u"genre="_s + genre << u"-metadata"_s
                 << u"track="_s + QString::number(track) << music(folder + u'/' + file);
        };
        // Only track 1 is the one-second song. Both places in the title take the number, giving
        // "01 - Song 1".
        for (int t = 1; t <= 3; ++t)
            song(t == 1, u"Artist A/Album One"_s, u"0%1.mp3"_s.arg(t), u"0%1 - Song %1"_s.arg(t),
                 u"Artist A"_s, u"Album One"_s, u"Rock & Roll"_s, t);
        // The folders are plain ASCII while the tags have the accents, so an accented name can
        // only come from the tags.
        song(false, u"Cafe Society/Cafe Album"_s, u"01.mp3"_s, u"Caf\u00E9 Song"_s, u"Caf\u00E9 Society"_s,
             u"Caf\u00E9 Album \u00E9"_s, u"Jazz"_s, 1);
        for (int i = 1; i <= kBulkAlbums; ++i) {
            // Padded to three digits, so 7 becomes 007 and the names sort in number order.
            const QString n = u"%1"_s.arg(i, 3, 10, QLatin1Char('0'));
            song(false, u"Bulk/Album "_s + n, u"01.mp3"_s, u"01 - Bulk "_s + n, u"Bulk Artist"_s,
                 u"Bulk Album "_s + n, u"Ambient"_s, 1);
        }
        if (!run(u"ffmpeg"_s, args)) return;
        // Comes after the songs because song() made this folder, and a copy does not create it.
        if (!QFile::copy(base + u"/cover.jpg"_s, music(u"Artist A/Album One/cover.jpg"_s)))
            failure_ = u"cannot place the cover"_s;
    }

    QProcessEnvironment environment() const {
        // Its own home: no configuration of the machine's user is read.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, dir_.path());
        return env;
    }

    // Blocks until the program ends, for at most two minutes. A program that can't be started, a
    // crash, a timeout and a non-zero exit code all count as failure. The message has only the
    // first three arguments, since the song run has thousands, and then the program's output with
    // its error text merged in.
    bool run(const QString &program, const QStringList &args) {
        QProcess process;
        process.setWorkingDirectory(dir_.path()); // supysonic reads ./supysonic.conf
        process.setProcessEnvironment(environment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, args);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            failure_ = program + u' ' + args.mid(0, 3).join(u' ') + u"... failed: "_s +
                       QString::fromUtf8(process.readAll());
            return false;
        }
        return true;
    }

    void startServer() {
        server_.setWorkingDirectory(dir_.path());
        server_.setProcessEnvironment(environment());
        server_.setProcessChannelMode(QProcess::ForwardedChannels);
        // Port 0 lets the system choose a free port, so test programs running at once don't
        // collide; the real number is then read from the process.
        server_.start(u"supysonic-server"_s,
                      {u"-S"_s, u"waitress"_s, u"-h"_s, u"127.0.0.1"_s, u"-p"_s, u"0"_s});
        if (!server_.waitForStarted(int(kEventTimeout.count()))) {
            failure_ = u"supysonic-server did not start"_s;
            return;
        }
        // The wait also ends when the process stops, so a server that dies at the start doesn't
        // cost the full two minutes; port_ tells that case from a real start.
        if (!waitUntil(
                [this] {
                    return (port_ = listeningPort(server_.processId())) > 0 ||
                           server_.state() != QProcess::Running;
                },
                120s) ||
            port_ == 0)
            failure_ = u"supysonic-server is not listening"_s;
    }

    // Declared before server_ and therefore destroyed after it.
    QTemporaryDir dir_;
    QProcess server_;
    int port_ = 0;
    QString failure_;
};

} // namespace marlune::test
