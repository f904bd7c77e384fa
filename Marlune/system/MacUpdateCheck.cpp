/*
 * Keeps at most one release on offer and tells the bound alert when that changes. start() runs
 * check() at once and then by timer. check() sends the feed request, decodeRelease() turns the
 * body into a Release, isOffered() weighs it against this build, the skipped build and the
 * download prefix, and setAvailable() stores the outcome and signals. The alert's three actions
 * end in setAvailable() too, with no release. The skipped build lives in the user defaults, so it
 * outlasts the process.
 */
#include "Marlune/system/MacUpdateCheck.h"

#include "Marlune/model/JsonCoding.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/KeyValueFile.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

Q_LOGGING_CATEGORY(lcUpdate, "marlune.system.update")

namespace marlune::app {

namespace {

const QString kNoNotesMessage = QStringLiteral(
    "A newer Marlune for this computer is out. Download it, open it, and install it to replace this one.");

// A whole number that fits in 64 bits; JSON's 7.0 counts, 7.5 and true do not.
std::optional<qint64> wholeNumber(const Json &value) {
    if (value.is_number_integer()) {
        // An unsigned value past 2^63-1 would turn negative in the conversion below, so
        // 9223372036854775808 is refused here.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            return std::nullopt;
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        // 7.5 fails because its truncation is 7, and a NaN fails because it does not equal itself.
        const double d = value.get<double>();
        // -2^63 is exact as a double; 2^63 is the first value past the range.
        if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) return qint64(d);
    }
    return std::nullopt;
}

// The pointer leads into `object` and is good only while that lives unchanged. A member that is
// present but null gives a pointer to a null value, not nullptr.
const Json *member(const Json &object, const char *key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

} // namespace

MacUpdateCheck::Settings MacUpdateCheck::Settings::fromConfig(const RuntimeConfig &config) {
    return Settings{config.value(QLatin1String(kFeedURLKey)), config.value(QLatin1String(kProductTokenKey)),
                    config.value(QLatin1String(kDownloadPrefixKey))};
}

bool MacUpdateCheck::Settings::isComplete() const {
    return !feedURL.isEmpty() && !productToken.isEmpty() && downloadPrefix.startsWith(u"https://") &&
           downloadPrefix.size() > 8;
}

MacUpdateCheck::AppVersion MacUpdateCheck::AppVersion::current() {
    return AppVersion{QStringLiteral(MARLUNE_VERSION), QStringLiteral(MARLUNE_BUILD_NUMBER)};
}

MacUpdateCheck::MacUpdateCheck(HttpClient &http, KeyValueFile &defaults, Clock &clock, Settings settings,
                               AppVersion version, UrlOpener openUrl, QObject *parent)
    : QObject(parent), http_(http), defaults_(defaults), clock_(clock), settings_(std::move(settings)),
      version_(std::move(version)), openUrl_(std::move(openUrl)) {
    // Calling an empty std::function throws, so download() relies on one being set here.
    if (!openUrl_) openUrl_ = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

// Defined here because the header only declares ClockTimer, and destroying timer_ needs the whole
// type.
MacUpdateCheck::~MacUpdateCheck() = default;

qint64 MacUpdateCheck::parseBuildNumber(const QString &text) {
    const QByteArray ascii = text.toUtf8();
    const char *begin = ascii.constData();
    const char *end = begin + ascii.size();
    const bool negative = begin != end && *begin == '-';
    if (begin != end && (*begin == '+' || *begin == '-')) ++begin;
    // Every character is checked first because from_chars stops quietly at the first non-digit:
    // "12a" would read as 12 instead of 0. A lone sign is 0 as well.
    if (begin == end || !std::all_of(begin, end, [](char c) { return c >= '0' && c <= '9'; })) return 0;
    // Read as unsigned so that -9223372036854775808 fits.
    std::uint64_t magnitude = 0;
    if (std::from_chars(begin, end, magnitude).ec != std::errc()) return 0;
    // The subtraction wraps in unsigned arithmetic and the conversion brings it back: for "-5",
    // 2^64 - 5 becomes -5. The limit is one higher than for positive numbers, as the signed range
    // is.
    if (negative) return magnitude <= std::uint64_t(INT64_MAX) + 1 ? qint64(0 - magnitude) : 0;
    return magnitude <= std::uint64_t(INT64_MAX) ? qint64(magnitude) : 0;
}

std::optional<MacUpdateCheck::Release> MacUpdateCheck::decodeRelease(const QByteArray &body) {
    const auto doc = json::parse(body);
    if (!doc || !doc->is_object()) return std::nullopt;
    const Json *version = member(*doc, "version");
    const Json *build = member(*doc, "build");
    const Json *url = member(*doc, "url");
    const Json *notes = member(*doc, "notes");
    if (!version || !version->is_string() || !url || !url->is_string() || !build) return std::nullopt;
    const auto buildNumber = wholeNumber(*build);
    if (!buildNumber) return std::nullopt;
    Release release{version->get<QString>(), *buildNumber, url->get<QString>(), std::nullopt};
    // Notes may be missing or null, but notes of another type reject the whole feed.
    if (notes && !notes->is_null()) {
        if (!notes->is_string()) return std::nullopt;
        release.notes = notes->get<QString>();
    }
    return release;
}

QString MacUpdateCheck::alertTitle() const {
    return available_ ? u"Marlune " + available_->version + u" is ready" : QString();
}

QString MacUpdateCheck::alertMessage() const {
    if (!available_) return {};
    return available_->notes && !available_->notes->isEmpty() ? *available_->notes : kNoNotesMessage;
}

void MacUpdateCheck::start() {
    if (started_) return;
    // Set before the settings are tested, so a start with incomplete settings also counts as the
    // one start.
    started_ = true;
    if (!settings_.isComplete()) {
        qCDebug(lcUpdate)
            << "update check off: the feed URL, product token or https download prefix is not set";
        return;
    }
    check();
    timer_ = clock_.schedule(kInterval, ClockTimer::Repeat, [this] { check(); });
}

QCoro::Task<> MacUpdateCheck::check() {
    if (!settings_.isComplete()) co_return;
    // The object can be destroyed while the request is under way. After the co_await no member may
    // be touched until this pointer has been tested.
    const QPointer<MacUpdateCheck> self(this);
    HttpRequest request{QUrl(settings_.feedURL)};
    request.timeout = kTimeout;
    request.acceptAnyStatus = true;
    request.maxBodyBytes = kMaxFeedBytes;
    request.setHeader("User-Agent", (settings_.productToken + u'/' + version_.shortVersion).toUtf8());
    const HttpResult result = co_await http_.send(request);
    if (!self) co_return;
    if (!result || result->status != 200) co_return;
    const auto release = decodeRelease(result->body);
    if (!release) co_return;
    // A readable release that is not offered clears an earlier offer, for example when the feed
    // goes back to this app's own build.
    setAvailable(isOffered(*release) ? release : std::nullopt);
}

bool MacUpdateCheck::isOffered(const Release &release) const {
    const auto skipped = defaults_.value(QLatin1String(kSkippedBuildKey));
    // Only the exact build is skipped: with build 120 running and 125 skipped, 125 stays hidden
    // but 126 is offered. A missing or non-whole stored value counts as 0.
    const qint64 skippedBuild = skipped ? wholeNumber(*skipped).value_or(0) : 0;
    return buildNumber() < release.build && release.build != skippedBuild &&
           release.url.startsWith(settings_.downloadPrefix);
}

void MacUpdateCheck::setAvailable(std::optional<Release> release) {
    // The same release found again by a later check raises no signal. All four members are
    // compared, so changed notes alone do raise one.
    if (release == available_) return;
    available_ = std::move(release);
    Q_EMIT availableChanged();
}

void MacUpdateCheck::download() {
    if (!available_) return;
    const QUrl url(available_->url, QUrl::StrictMode);
    // Only an https address under the prefix was offered; check again right before handing it out.
    if (url.isValid() && url.scheme() == u"https" && available_->url.startsWith(settings_.downloadPrefix))
        openUrl_(url);
    // The offer goes even if no address was opened. Nothing is stored, so a later check can offer
    // the same build again.
    setAvailable(std::nullopt);
}

void MacUpdateCheck::skipThisVersion() {
    if (!available_) return;
    // The build must be stored before the offer is withdrawn, since setAvailable() empties
    // available_.
    defaults_.setValue(QLatin1String(kSkippedBuildKey), available_->build);
    setAvailable(std::nullopt);
}

void MacUpdateCheck::later() {
    setAvailable(std::nullopt);
}

} // namespace marlune::app

#include "moc_MacUpdateCheck.cpp"
