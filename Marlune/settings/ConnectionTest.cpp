/*
 * Turns one awaited request into a TestStatus and publishes it unless it has gone stale. The test
 * function picks the playlist or the provider path by source type, and failed requests on both go
 * through one helper that may attach a fix. ServiceCheck wraps the resulting task: run takes a new
 * generation, await compares it after the suspension, and reset advances it so that a late answer
 * is dropped.
 */
#include "Marlune/settings/ConnectionTest.h"

#include "Marlune/model/LogoCache.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/sources/Playlist.h"
#include "Marlune/sources/ProviderClient.h"

#include <vector>

namespace marlune::settings {

namespace {

// A failure as the settings and the wizard say it; an address typed without a scheme is offered
// one.
TestStatus failureStatus(const app::SourceFailure &failure, const QString &url) {
    const QString text = failure.userMessage(app::APIError::Place::settings);
    const app::APIError *error = failure.apiError();
    const auto *invalid = error ? std::get_if<app::APIError::InvalidURL>(&error->kind()) : nullptr;
    if (invalid && invalid->reason == app::APIError::InvalidURL::Reason::noScheme) {
        // Without a suggestion the failure falls through to the plain message, so a fix is offered
        // only with an address to apply.
        if (const auto suggested = schemeSuggestion(url))
            return TestStatus::failWithFix(text + u"\nDid you mean " + *suggested + u'?',
                                           TestStatus::Fix::addScheme, *suggested);
    }
    return TestStatus::fail(text);
}

} // namespace

// The strings are taken by value so that they live in the coroutine frame across suspensions; the
// client is a reference and must outlive the task.
QCoro::Task<TestStatus> testProviderConnection(app::HttpClient &http, SourceType type, QString url,
                                               QString user, QString pass, TestWording wording) {
    if (type == SourceType::m3u) {
        const app::SourceResult<QString> text = co_await app::fetchPlaylistText(http, url);
        if (!text) co_return failureStatus(text.failure(), url);
        const QList<Channel> channels = co_await app::parseM3UOffThread(*text);
        if (channels.isEmpty())
            co_return TestStatus::fail(QStringLiteral("No channels found - is this an M3U playlist URL?"));
        co_return TestStatus::ok(foundChannelsText(channels.size()));
    }

    // Asking a playlist for the provider API's categories can only fail.
    if (app::isPlaylistURL(url))
        co_return TestStatus::failWithFix(
            QStringLiteral("That is the address of an M3U playlist, not of a provider's server.\nSwitch "
                           "the type to M3U URL to test it as a playlist."),
            TestStatus::Fix::switchToM3U);
    const app::SourceResult<std::vector<app::LiveCategory>> categories =
        co_await app::playerApiRequest<std::vector<app::LiveCategory>>(
            http, QLatin1String(app::provider::kLiveCategories), QString(), AppSettings(url, user, pass));
    if (!categories) co_return failureStatus(categories.failure(), url);
    qsizetype satellite = 0;
    // Categories of other classes are ignored: 12 categories with 3 classified "sxm" report 3, and
    // 12 with none fail although the request succeeded.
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
    // An equal status returns before the callback, so resetting an idle check notifies nobody.
    if (status == status_) return;
    status_ = std::move(status);
    if (changed_) changed_();
}

void ServiceCheck::run(QCoro::Task<TestStatus> check) {
    set(TestStatus::testing());
    // Advancing the generation makes an earlier check stale: if the first holds 4, the second gets
    // 5 and the first no longer matches.
    await(std::move(check), ++generation_);
}

QCoro::Task<> ServiceCheck::await(QCoro::Task<TestStatus> check, quint64 generation) {
    // The weak pointer is copied into the frame before suspending, because reading a member after
    // this object is destroyed would be invalid. For the same reason expiry is tested before
    // generation_.
    const std::weak_ptr<bool> alive = alive_;
    TestStatus result = co_await std::move(check);
    if (alive.expired() || generation != generation_) co_return;
    set(std::move(result));
}

void ServiceCheck::reset() {
    ++generation_;
    set(TestStatus::idle());
}

} // namespace marlune::settings
