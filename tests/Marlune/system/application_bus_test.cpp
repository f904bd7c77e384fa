// The app on a private session bus (see CMakeLists.txt: dbus-run-session with a bus whose service
// folder holds the app's activation file, pointed at system_test_instance). Real callers ask a
// running instance to play a channel: `gdbus call`, `gapplication action` and the app's own
// `--play-channel`; the channel plays through libVLC into an audio file.
#include "FixtureServer.h"
#include "TestEnvironment.h"

#include "Marlune/platform/AppIdentity.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/system/ApplicationService.h"
#include "Marlune/system/WidgetBridge.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <signal.h>

using namespace marlune::app;
using namespace marlune::test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// A size in bytes. waitForAudio() wants the output file to be larger than this, so a file that was
// just created, or holds little more than a header, does not count as audio.
constexpr qint64 kOneSecondOfAudio = 176400;
const QString kName = QLatin1String(identity::kApplicationId);
const QString kPath = QLatin1String(identity::kObjectPath);

// Records the kinds of the TimelinesChanged signals one bus connection receives.
class KindRecorder : public QObject {
    Q_OBJECT
public:
    QStringList kinds;
public Q_SLOTS:
    void record(const QString &kind) { kinds << kind; }
};

// One stream server for the whole program, stopped with the application object.
FixtureServer &streams() {
    // Made at the first call, so a run without a session bus, which skips before it gets here,
    // starts no server. The pointer is static so that the captureless lambda below can delete it
    // when the application object goes; call this only while that object lives.
    static FixtureServer *server = nullptr;
    if (!server) {
        server =
            new FixtureServer(QStringLiteral(MARLUNE_SOURCE_DIR "/tests/fixtures/playback/stream_server.py"),
                              {u"--dir"_s, QStringLiteral(MARLUNE_BINARY_DIR "/playback-fixture-media")});
        server->start();
        qAddPostRoutine([] { delete server; });
    }
    return *server;
}

// An exit code of -1 stands for a program that did not start, ran past its time limit or crashed.
// A check for a non-zero code alone would accept that too, so pair it with a look at err.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class ApplicationBusTest : public ::testing::Test {
protected:
    // The name has to be free before a test starts an instance, as registerOn() refuses a taken
    // name and the new process would end with code 3. The channels must be on disk by then too,
    // because an instance reads them once, before READY. A skip or a fatal failure here keeps the
    // test body from running.
    void SetUp() override {
        if (!bus().isConnected()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        ASSERT_GT(streams().port(), 0) << "the stream fixture did not start";
        ASSERT_TRUE(waitUntil([] { return !nameIsOwned(); })) << "an instance of an earlier test still runs";
        ChannelsFile channels;
        for (const char *id : {"42", "7", "9"})
            channels.add(QString::fromLatin1(id),
                         streams().url(u"/normal/tone.mp3"_s).toString() + u"?c=" + QString::fromLatin1(id));
        channels.write(dir.filePath(u"channels.json"_s));
    }

    // Leaves the name free for the next test. kill() does not wait, hence the wait for each
    // process. The bus drops a name when it sees the owner's connection close, which can be a
    // little later, so the last check polls.
    void TearDown() override {
        for (const auto &instance : instances) {
            instance->kill();
            instance->waitForFinished(int(kEventTimeout.count()));
        }
        // An instance the bus started on its own is stopped through the process id the bus knows.
        if (nameIsOwned()) {
            const auto pid = bus().interface()->servicePid(kName);
            if (pid.isValid()) ::kill(pid_t(pid.value()), SIGTERM);
        }
        EXPECT_TRUE(waitUntil([] { return !nameIsOwned(); }, 30s));
    }

    static QDBusConnection bus() { return QDBusConnection::sessionBus(); }
    static bool nameIsOwned() { return bus().interface()->isServiceRegistered(kName).value(); }

    // A small JSON array of channels, written for the instance.
    struct ChannelsFile {
        // Holds the opening bracket from the start: a size of 1 means no channel yet, and add()
        // puts a comma before each later one. Ids and addresses go in unescaped, so they may
        // contain no quote or backslash.
        QByteArray json = "[";
        void add(const QString &id, const QString &url) {
            if (json.size() > 1) json += ',';
            json += R"({"id":")" + id.toUtf8() + R"(","name":"Fixture )" + id.toUtf8() +
                    R"(","logo":"","catName":"Test","url":")" + url.toUtf8() + "\"}";
        }
        void write(const QString &path) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(json + ']');
        }
    };

    QProcessEnvironment instanceEnvironment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"MARLUNE_TEST_CHANNELS"_s, dir.filePath(u"channels.json"_s));
        env.insert(u"MARLUNE_TEST_AUDIO_FILE"_s, audioFile());
        env.insert(u"MARLUNE_TEST_EVENTS"_s, dir.filePath(u"events.txt"_s));
        return env;
    }

    // Returns before the process is up, so wait for READY before calling it. The reference stays
    // good when more instances are added, as the vector moves the pointers and not the processes.
    QProcess &startInstance(const QStringList &args = {}) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(instanceEnvironment());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(MARLUNE_TEST_INSTANCE), args);
        instances.push_back(std::move(process));
        return *instances.back();
    }

    // Runs a program to its end (it is not an instance of the app).
    ToolRun run(const QString &program, const QStringList &args) {
        QProcess process;
        process.setProcessEnvironment(instanceEnvironment());
        process.start(program, args);
        ToolRun result;
        // After a timeout the local QProcess kills the program as it goes out of scope, and the
        // caller gets the untouched result with -1.
        if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) return result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // Every argument typed: gdbus then needs no introspection, for which it waits only 3 s (too
    // short while a busy bus starts the app).
    ToolRun activate(const QString &action, const QString &parameter) {
        // The parameter is GVariant text for an array of variants: [<'42'>] holds one string. The
        // empty options map needs its type written out, since {} says nothing of its keys and
        // values. The 60 s limit in run() is shorter than the 120 s given here, so a call without
        // an answer ends as -1.
        return run(u"gdbus"_s,
                   {u"call"_s, u"--session"_s, u"--timeout"_s, u"120"_s, u"--dest"_s, kName,
                    u"--object-path"_s, kPath, u"--method"_s, u"org.freedesktop.Application.ActivateAction"_s,
                    u'\'' + action + u'\'', parameter, u"@a{sv} {}"_s});
    }

    QStringList events() const {
        QFile file(dir.filePath(u"events.txt"_s));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Matches a whole line, so PLAY 42 is not found in PLAYING 42. Nothing clears the file during
    // a test, and a line from earlier satisfies the wait at once: use a new id for each playback
    // to wait for.
    bool waitForEvent(const QString &line) const {
        return waitUntil([&] { return events().contains(line); }, 30s);
    }

    QString audioFile() const { return dir.filePath(u"audio.wav"_s); }
    bool waitForAudio() const {
        return waitUntil([&] { return QFileInfo(audioFile()).size() > kOneSecondOfAudio; }, 30s);
    }

    // The pending id as another process sees the app group now.
    std::optional<nlohmann::json> pendingInGroup() const {
        // A new KeyValueFile on each call, so the answer comes from the file the instance wrote.
        // No value means that nothing is pending; an empty id is a value, the JSON string "".
        return KeyValueFile(xdg.configHome() + u"/marlune/group.json"_s)
            .value(QLatin1String(WidgetBridge::kPendingPlayKey));
    }

    // Members are destroyed in reverse order, so the process objects are gone before the folders
    // their programs use.
    TempXdgDirs xdg;
    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> instances;
};

TEST_F(ApplicationBusTest, DesktopToolsAndTheCommandLineEachPlayTheirChannelInTheRunningInstance) {
    startInstance();
    ASSERT_TRUE(waitForEvent(u"READY"_s));

    struct Caller {
        const char *what;
        QString program;
        QStringList args;
        QString channel;
    };
    // gdbus and gapplication parse the parameter as GVariant text, so the id keeps its inner
    // quotes: a bare 7 would arrive as a number. The app's own option takes the id as it is. Each
    // caller has a different id, so a PLAYING line belongs to one of them.
    const QList<Caller> callers{
        {"gdbus call",
         u"gdbus"_s,
         {u"call"_s, u"--session"_s, u"--dest"_s, kName, u"--object-path"_s, kPath, u"--method"_s,
          u"org.freedesktop.Application.ActivateAction"_s, u"'play-channel'"_s, u"[<'42'>]"_s,
          u"@a{sv} {}"_s},
         u"42"_s},
        {"gapplication action", u"gapplication"_s, {u"action"_s, kName, u"play-channel"_s, u"'7'"_s}, u"7"_s},
        {"marlune --play-channel",
         QStringLiteral(MARLUNE_TEST_INSTANCE),
         {u"--play-channel"_s, u"9"_s},
         u"9"_s},
    };
    for (const Caller &caller : callers) {
        SCOPED_TRACE(caller.what);
        // Has to come before the call, so that the size waitForAudio() sees is that of a file
        // opened after this point. If the previous channel's output is still open, it keeps
        // writing to the removed file, which no longer has this name.
        QFile::remove(audioFile());
        const ToolRun result = run(caller.program, caller.args);
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_TRUE(waitForEvent(u"PLAYING "_s + caller.channel));
        EXPECT_TRUE(waitForAudio()) << "the channel's stream reaches the audio output";
        EXPECT_FALSE(pendingInGroup()) << "the running instance took the id at once";
    }
    // The third caller is the same program with the same events file. It writes FORWARDED before
    // it ends, so no wait is needed, and had it not handed the id over it would have gone on
    // towards a READY line of its own.
    EXPECT_TRUE(events().contains(u"FORWARDED"_s)) << "the command-line process handed the id over and quit";
    EXPECT_EQ(events().count(u"READY"_s), 1) << "no second instance started";
}

TEST_F(ApplicationBusTest, CommandLineWithNoInstanceRunningStartsTheAppWithTheIdPending) {
    // With no owner of the name the command neither forwards nor fails, so main() goes on to
    // register the name, and the pickUp() after READY finds the id.
    QProcess &app = startInstance({u"--play-channel"_s, u"42"_s});
    ASSERT_TRUE(waitForEvent(u"READY"_s));
    EXPECT_TRUE(waitForEvent(u"PLAYING 42"_s));
    EXPECT_TRUE(waitForAudio());
    EXPECT_FALSE(pendingInGroup());
    EXPECT_FALSE(events().contains(u"FORWARDED"_s));
    EXPECT_EQ(app.state(), QProcess::Running) << "this process became the app";
    EXPECT_TRUE(nameIsOwned());

    // An empty value still counts as set, so the command runs and refuses it. Exit code 2 tells
    // this apart from 0, for an id handed over, and 3, for a name that is taken.
    const ToolRun empty = run(QStringLiteral(MARLUNE_TEST_INSTANCE), {u"--play-channel="_s});
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_TRUE(empty.err.contains(u"needs a channel id"_s)) << empty.err.toStdString();
}

TEST_F(ApplicationBusTest, ActionCallStartsTheAppThroughItsActivationFile) {
    // The bus starts the instance with its own environment: give it this test's folders.
    QDBusMessage update =
        QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                       u"org.freedesktop.DBus"_s, u"UpdateActivationEnvironment"_s);
    // Lets Qt marshal the map as a{ss}, the type this bus method takes.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QMap<QString, QString> env;
    const QProcessEnvironment instanceEnv = instanceEnvironment();
    for (const QString &key :
         {u"XDG_CONFIG_HOME"_s, u"XDG_CACHE_HOME"_s, u"XDG_DATA_HOME"_s, u"MARLUNE_TEST_CHANNELS"_s,
          u"MARLUNE_TEST_AUDIO_FILE"_s, u"MARLUNE_TEST_EVENTS"_s})
        env.insert(key, instanceEnv.value(key));
    update << QVariant::fromValue(env);
    ASSERT_EQ(bus().call(update).type(), QDBusMessage::ReplyMessage);

    // The bus holds the call back until the program it starts owns the name, so an exit code of 0
    // covers the start as well. TearDown() stops that program by its process id, as it is not in
    // instances.
    const ToolRun result = activate(u"play-channel"_s, u"[<'42'>]"_s);
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(waitForEvent(u"READY"_s));
    EXPECT_TRUE(waitForEvent(u"PLAYING 42"_s));
    EXPECT_TRUE(waitForAudio());
}

TEST_F(ApplicationBusTest, UnknownIdIsHeldUntilANewerRequestReplacesItAndAnEmptyIdWaitsForever) {
    startInstance();
    ASSERT_TRUE(waitForEvent(u"READY"_s));

    ASSERT_EQ(activate(u"play-channel"_s, u"[<''>]"_s).exitCode, 0);
    EXPECT_EQ(pendingInGroup(), nlohmann::json("")) << "an empty id is stored and never taken";

    ASSERT_EQ(activate(u"play-channel"_s, u"[<'nope'>]"_s).exitCode, 0);
    EXPECT_TRUE(waitForEvent(u"HELD nope"_s));
    EXPECT_FALSE(pendingInGroup()) << "taken by the main window, which holds it";

    ASSERT_EQ(activate(u"play-channel"_s, u"[<'42'>]"_s).exitCode, 0);
    EXPECT_TRUE(waitForEvent(u"PLAYING 42"_s)) << "the newer request replaced the held id";
    EXPECT_TRUE(waitForAudio());
    // Checked after PLAYING 42: events are appended in order, so a PLAY line for the older, held
    // id would be in the file by now.
    EXPECT_FALSE(events().contains(u"PLAY nope"_s));
}

TEST_F(ApplicationBusTest, MalformedRequestsAreRefusedWithADbusErrorAndLeaveNothingPending) {
    startInstance();
    ASSERT_TRUE(waitForEvent(u"READY"_s));
    struct Case {
        QString action;
        QString parameter;
        QString error;
    };
    const QList<Case> cases{
        {u"stop"_s, u"[<'42'>]"_s, u"Unknown action"_s},
        {u"play-channel"_s, u"[<42>]"_s, u"the channel id as a string"_s},
        {u"play-channel"_s, u"@av []"_s, u"the channel id as a string"_s},
        {u"play-channel"_s, u"[<'42'>, <'7'>]"_s, u"the channel id as a string"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString(c.action + u' ' + c.parameter).toStdString());
        const ToolRun result = activate(c.action, c.parameter);
        EXPECT_NE(result.exitCode, 0);
        // Tells a refusal from a call that got no answer, which also has a non-zero code but no
        // such text.
        EXPECT_TRUE(result.err.contains(u"InvalidArgs"_s)) << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(c.error)) << result.err.toStdString();
    }
    // Two of the cases carry the id 42, a channel that exists: had one been accepted, it would be
    // pending or playing.
    EXPECT_FALSE(pendingInGroup());
    EXPECT_FALSE(events().contains(u"PLAYING 42"_s));
}

TEST_F(ApplicationBusTest, WidgetReloadsReachOtherProgramsAsTimelinesChanged) {
    // Here the test process itself is the service and no instance runs. TearDown() sends SIGTERM
    // to the process that still owns the name, which would be this one, so the name must be
    // released by the end of the body. Keep the service local, and declared after the bridge and
    // the group it works on.
    KeyValueFile group(dir.filePath(u"group.json"_s));
    WidgetBridge bridge(group);
    QString error;
    const auto service = ApplicationService::registerOn(bus(), bridge, &error);
    ASSERT_TRUE(service) << error.toStdString();

    // A widget host on a connection of its own.
    QDBusConnection widgets = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"widget-host"_s);
    KindRecorder recorder;
    ASSERT_TRUE(widgets.connect(kName, kPath, QLatin1String(ApplicationService::kWidgetsInterface),
                                u"TimelinesChanged"_s, &recorder, SLOT(record(QString))));
    // The match rule is in place once a round trip through the bus has been made.
    widgets.interface()->isServiceRegistered(kName);

    // Three changes, three signals: a record, a favorites list, and the removal of the record,
    // which counts as a change of the now-playing kind too.
    WidgetNowPlaying record = WidgetNowPlaying::empty();
    record.channelId = u"42"_s;
    record.isActive = true;
    bridge.publishNowPlaying(record);
    bridge.publishFavorites({WidgetFavorite{u"42"_s, u"Jazz"_s, {}}});
    bridge.publishNowPlaying(std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return recorder.kinds.size() == 3; }, 30s));
    EXPECT_EQ(recorder.kinds,
              (QStringList{u"MarluneNowPlaying"_s, u"MarluneFavorites"_s, u"MarluneNowPlaying"_s}));

    // A second instance cannot take the name from the running one.
    QDBusConnection second = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"second-instance"_s);
    WidgetBridge otherBridge(group);
    EXPECT_FALSE(ApplicationService::registerOn(second, otherBridge, &error));
    EXPECT_EQ(error, u"another instance owns the name"_s);
    // Qt keeps a named connection open until it is closed by name; the local objects going out of
    // scope would not do it.
    QDBusConnection::disconnectFromBus(u"second-instance"_s);
    QDBusConnection::disconnectFromBus(u"widget-host"_s);
}

} // namespace

#include "application_bus_test.moc"
