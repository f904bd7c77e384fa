/*
 * Gives each test fresh stores on top of two fixture servers shared by the whole process. The
 * constructor starts the servers on first use; SetUp then checks them, resets their state over
 * HTTP and builds the stores, each after the objects it is given. environment() passes those
 * members on, so it may be called only after SetUp and its result must not outlive the fixture.
 * The remaining helpers configure the source server or read back what it was asked.
 */
#include "AppFixture.h"

#include "Marlune/metadata/SXMLookaroundStore.h"
#include "Marlune/model/ErrorLog.h"
#include "Marlune/model/LogoCache.h"

#include <QDir>

namespace marlune::test {

using namespace Qt::StringLiterals;

namespace {

// Started once per program (python starts slowly on a busy machine); stopped with the application.
struct SharedServers {
    FixtureServer sources{QStringLiteral(MARLUNE_SOURCE_DIR "/tests/fixtures/sources/fixture_server.py")};
    MetadataServer meta;
    bool ready = false;

    // The initialiser of the local static runs once, however many fixtures are made. If the first
    // server does not start, the second is not tried and ready stays false.
    static SharedServers &get() {
        static SharedServers *servers = [] {
            auto *made = new SharedServers;
            made->ready = made->sources.start() && made->meta.start();
            // Qt runs post routines while the QCoreApplication is being destroyed. The routine is
            // a plain function pointer, so the lambda can capture nothing and finds the object
            // through instance().
            qAddPostRoutine([] { delete instance(); });
            return instance() = made;
        }();
        return *servers;
    }
    static SharedServers *&instance() {
        static SharedServers *servers = nullptr;
        return servers;
    }
};

} // namespace

// A reference member must be bound here, so the servers start before SetUp runs. A failed start is
// reported only there, because fatal gtest assertions cannot be used in a constructor.
AppFixture::AppFixture() : meta(SharedServers::get().meta) {}

void AppFixture::SetUp() {
    ASSERT_TRUE(SharedServers::get().ready);
    sources = &SharedServers::get().sources;
    http = std::make_unique<app::HttpClient>();
    // Needs http from the line above. A failed reset returns from SetUp at once, with the stores
    // below still null.
    for (const QString &reset : QStringList{sourcesBase(u"/__reset"_s), meta.base() + u"/__reset"_s}) {
        app::HttpRequest request{QUrl(reset)};
        request.method = QByteArrayLiteral("POST");
        ASSERT_TRUE(QCoro::waitFor(http->send(request)).ok());
    }
    const QString dir = dirs.configHome() + u"/marlune"_s;
    QDir().mkpath(dir);
    defaults = std::make_unique<app::UserDefaults>(dir + u"/settings.json"_s);
    appGroup = std::make_unique<app::UserDefaults>(dir + u"/group.json"_s);
    cloud = std::make_unique<app::CloudKeyValueStore>(dir + u"/cloud.json"_s);
    config = meta.config();
    secrets = std::make_unique<app::SecretStore>(app::SecretStore::Backend::File, dir);
    disconnectLog = std::make_unique<app::DisconnectLog>(*defaults, clock);
    // A constant instead of a varying number keeps whatever is computed from it repeatable.
    realtime = std::make_unique<app::XMRealtime>(*http, clock, config, [] { return 0.5; });
    // The log is shared by the whole process, so entries from an earlier test would otherwise be
    // seen by this one.
    app::ErrorLog::shared().clear();
}

void AppFixture::TearDown() {}

app::AppEnvironment AppFixture::environment() {
    return app::AppEnvironment{
        .http = *http,
        .clock = clock,
        .defaults = *defaults,
        .cloud = *cloud,
        .secrets = *secrets,
        .config = config,
        .players = players,
        .disconnectLog = *disconnectLog,
        .fetchArtwork = {},
        .publishOnSessionBus = false,
        .realtime = *realtime,
        .random = [] { return 0.5; },
        .radioBaseURL = sourcesBase(),
        .lookaroundChannelIds = app::SXMLookaroundStore::loadChannelIdMap(
            QStringLiteral(MARLUNE_SOURCE_DIR "/tests/fixtures/metadata/sxm_channels_fixture.json")),
        .personalServerFallback = {},
        .streamServerPort = 0,
        .streamServerOptions = {},
    };
}

QString AppFixture::sourcesBase(const QString &path) const {
    // The path is appended after arg() has run, so percent signs in it are not taken for
    // placeholders.
    return u"http://127.0.0.1:%1"_s.arg(sources->port()) + path;
}

// A failed assertion returns only from this helper; the calling test is marked as failed but runs
// on.
void AppFixture::configureSources(const nlohmann::json &update) {
    app::HttpRequest request{QUrl(sourcesBase(u"/__config"_s))};
    request.method = QByteArrayLiteral("POST");
    request.setHeader("Content-Type", "application/json");
    request.body = QByteArray::fromStdString(update.dump());
    const auto reply = QCoro::waitFor(http->send(request));
    ASSERT_TRUE(reply.ok());
}

// An empty list can mean that nothing was requested or that the query itself failed.
QStringList AppFixture::sourcesTargets() {
    const auto reply = QCoro::waitFor(http->get(QUrl(sourcesBase(u"/__requests"_s))));
    QStringList out;
    if (!reply) return out;
    for (const auto &r : nlohmann::json::parse(reply->body.toStdString()))
        out.append(QString::fromStdString(r["target"].get<std::string>()));
    return out;
}

app::AppSettings AppFixture::providerSettings() const {
    return app::AppSettings(sourcesBase(u"/"_s), u"user"_s, u"pass"_s);
}

// The keys under streams are the category ids: "1" holds 101 to 103, "2" holds 201 and 203. The
// brace depth matters, since nlohmann::json makes an object of a list whose elements are all pairs
// starting with a string, and an array of other lists.
void AppFixture::useLineup() {
    configureSources({{"categories",
                       {{{"category_id", "1"}, {"category_name", "SiriusXM | Hits"}},
                        {{"category_id", "2"}, {"category_name", "US: Music Choice"}}}},
                      {"streams",
                       {{"1",
                         {{{"stream_id", 101}, {"name", "Hits 1"}},
                          {{"stream_id", 102}, {"name", "The Pulse"}},
                          {{"stream_id", 103}, {"name", "Octane"}}}},
                        {"2",
                         {{{"stream_id", 201}, {"name", "US: Music Choice Pop"}},
                          {{"stream_id", 203}, {"name", "US: Music Choice Jazz"}}}}}}});
}

} // namespace marlune::test
