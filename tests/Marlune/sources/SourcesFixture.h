#pragma once
// Shared setup of the channel-source tests: the sources fixture server on a free port, an HTTP
// client, a fake clock, and user-defaults, cloud and settings stores in a private folder.
//
//   class ChannelStoreTest : public SourcesFixture {};
//   TEST_F(ChannelStoreTest, ...) { configure({{"mode", "401"}}); useProvider(); ... requests() ... }

#include "Marlune/model/SettingsStore.h"
#include "Marlune/platform/CloudKeyValueStore.h"
#include "Marlune/platform/FakeClock.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/model/ErrorLog.h"
#include "support/FixtureServer.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

namespace marlune::test {

using Doc = nlohmann::json;

// Runs a task that answers a value to its end (runTask needs a default-constructible value).
template <class T> T finish(QCoro::Task<T> &&task) {
    std::optional<T> out;
    runTask([](QCoro::Task<T> t, std::optional<T> &into) -> QCoro::Task<> {
        into.emplace(co_await std::move(t));
    }(std::move(task), out));
    return std::move(*out);
}

// One request the fixture server saw.
struct SeenRequest {
    QString method;
    QString target; // path and query exactly as sent
    Doc headers;    // [[name, value], ...]
    QString body;

    QString header(const char *name) const {
        for (const auto &pair : headers)
            if (QString::fromStdString(pair[0]).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return QString::fromStdString(pair[1]);
        return {};
    }
    int headerCount(const char *name) const {
        int n = 0;
        for (const auto &pair : headers)
            if (QString::fromStdString(pair[0]).compare(QLatin1String(name), Qt::CaseInsensitive) == 0) ++n;
        return n;
    }
};

class SourcesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<FixtureServer>(
            QStringLiteral(MARLUNE_SOURCE_DIR "/tests/fixtures/sources/fixture_server.py"));
        ASSERT_TRUE(server->start());
        http = std::make_unique<app::HttpClient>();
        const QString dir = dirs.configHome();
        QDir().mkpath(dir);
        defaults = std::make_unique<app::UserDefaults>(dir + QStringLiteral("/settings.json"));
        cloud = std::make_unique<app::CloudKeyValueStore>(dir + QStringLiteral("/cloud.json"));
        settings = std::make_unique<app::SettingsStore>(*cloud, *defaults);
        app::ErrorLog::shared().clear();
    }

    void TearDown() override {
        settings.reset();
        server->stop();
    }

    QString base(const QString &path = {}) const {
        return QStringLiteral("http://127.0.0.1:%1").arg(server->port()) + path;
    }

    // A provider with the fixture's default login (or the given one).
    void useProvider(const QString &user = QStringLiteral("user"),
                     const QString &pass = QStringLiteral("pass"),
                     const QString &path = QStringLiteral("/")) {
        settings->save(app::AppSettings(base(path), user, pass));
    }
    void usePlaylist(const QString &file) {
        app::AppSettings s(base(QStringLiteral("/m3u/") + file), QString(), QString());
        s.primarySourceType = app::SourceType::m3u;
        settings->save(s);
    }

    // Merges `update` into the fixture server's state.
    void configure(const Doc &update) {
        app::HttpRequest request{QUrl(base(QStringLiteral("/__config")))};
        request.method = QByteArrayLiteral("POST");
        request.setHeader("Content-Type", "application/json");
        request.body = QByteArray::fromStdString(update.dump());
        const auto reply = finish(http->send(request));
        ASSERT_TRUE(reply.ok());
    }

    std::vector<SeenRequest> requests() {
        const auto reply = finish(http->get(QUrl(base(QStringLiteral("/__requests")))));
        std::vector<SeenRequest> out;
        if (!reply) return out;
        for (const auto &r : Doc::parse(reply->body.toStdString())) {
            out.push_back(SeenRequest{QString::fromStdString(r["method"]),
                                      QString::fromStdString(r["target"]), r["headers"],
                                      QString::fromStdString(r["body"])});
        }
        return out;
    }

    QStringList targets() {
        QStringList out;
        for (const auto &r : requests())
            out.append(r.target);
        return out;
    }

    // The error-log lines written so far, as "tag|message".
    QStringList errorLogLines() {
        QCoreApplication::processEvents();
        QStringList out;
        for (const auto &e : app::ErrorLog::shared().entries())
            out.append(e.tag + u'|' + e.message);
        return out;
    }

    TempXdgDirs dirs;
    std::unique_ptr<FixtureServer> server;
    std::unique_ptr<app::HttpClient> http;
    app::FakeClock clock{QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)};
    std::unique_ptr<app::UserDefaults> defaults;
    std::unique_ptr<app::CloudKeyValueStore> cloud;
    std::unique_ptr<app::SettingsStore> settings;
};

} // namespace marlune::test
