#include "Marlune/settings/ConnectionTest.h"

#include "Marlune/model/LogoCache.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/sources/Playlist.h"
#include "Marlune/sources/ProviderClient.h"

#include <vector>

namespace marlune::settings {

QCoro::Task<TestStatus> testProviderConnection(app::HttpClient &http, SourceType type, QString url,
                                               QString user, QString pass, TestWording wording) {
    if (type == SourceType::m3u) {
        const app::SourceResult<QString> text = co_await app::fetchPlaylistText(http, url);
        if (!text) co_return TestStatus::fail(text.failure().userMessage());
        const QList<Channel> channels = co_await app::parseM3UOffThread(*text);
        if (channels.isEmpty())
            co_return TestStatus::fail(QStringLiteral("No channels found - is this an M3U playlist URL?"));
        co_return TestStatus::ok(foundChannelsText(channels.size()));
    }

    const app::SourceResult<std::vector<app::LiveCategory>> categories =
        co_await app::playerApiRequest<std::vector<app::LiveCategory>>(
            http, QLatin1String(app::provider::kLiveCategories), QString(),
            AppSettings(std::move(url), std::move(user), std::move(pass)));
    if (!categories) co_return TestStatus::fail(categories.failure().userMessage());
    qsizetype satellite = 0;
    for (const auto &category : *categories)
        if (app::LogoCache::classifyCategory(category.category_name) == u"sxm") ++satellite;
    if (wording == TestWording::wizard) {
        if (satellite == 0)
            co_return TestStatus::fail(QStringLiteral("Connected, but no satellite radio categories found"));
        co_return TestStatus::ok(foundSatelliteCategoriesText(satellite));
    }
    if (satellite == 0) co_return TestStatus::fail(QStringLiteral("No satellite radio categories found"));
    co_return TestStatus::ok(foundCategoriesText(satellite));
}

void ServiceCheck::set(TestStatus status) {
    if (status == status_) return;
    status_ = std::move(status);
    if (changed_) changed_();
}

void ServiceCheck::run(QCoro::Task<TestStatus> check) {
    set(TestStatus::testing());
    await(std::move(check), ++generation_);
}

QCoro::Task<> ServiceCheck::await(QCoro::Task<TestStatus> check, quint64 generation) {
    const std::weak_ptr<bool> alive = alive_;
    TestStatus result = co_await std::move(check);
    if (alive.expired() || generation != generation_) co_return;
    set(std::move(result));
}

void ServiceCheck::invalidate() {
    ++generation_;
    if (status_.state == TestStatus::State::testing) set(TestStatus::idle());
}

void ServiceCheck::reset() {
    ++generation_;
    set(TestStatus::idle());
}

} // namespace marlune::settings
