#pragma once
// Finds out by itself when a newer build is published and offers it. start() checks once and then
// every 12 hours; a check fetches the release feed and offers its release when its build is above
// this app's build number, is not the build the user skipped ("macUpdateSkippedBuild") and its
// address begins with the download prefix. A check that fails in any way (transport, a status
// other than 200, a feed that does not read) changes nothing, silently. Nothing is downloaded or
// run: Download opens the https address in the browser.
// The feed URL, the User-Agent's product token and the download prefix (which must begin with
// "https://") are runtime settings; without all three nothing is checked. The HttpClient must have
// no response cache (the app's plain client has none), so every check reaches the server.
// Main thread only.

#include "Marlune/platform/RuntimeConfig.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace marlune::app {

class Clock;
class ClockTimer;
class HttpClient;
class KeyValueFile;

class MacUpdateCheck : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasOffer READ hasOffer NOTIFY availableChanged FINAL)
    Q_PROPERTY(QString alertTitle READ alertTitle NOTIFY availableChanged FINAL)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY availableChanged FINAL)
public:
    // One release as the feed gives it.
    struct Release {
        QString version;
        qint64 build = 0;
        QString url;
        std::optional<QString> notes;
        bool operator==(const Release &) const = default;
    };

    struct Settings {
        QString feedURL;
        QString productToken; // User-Agent: <token>/<short version>
        QString downloadPrefix;
        static constexpr auto kFeedURLKey = RuntimeConfig::kUpdateFeedURL;
        static constexpr auto kProductTokenKey = "updateProductToken";
        static constexpr auto kDownloadPrefixKey = "updateDownloadPrefix";
        static Settings fromConfig(const RuntimeConfig &config);
        bool isComplete() const;
    };

    struct AppVersion {
        QString shortVersion;
        QString buildText; // read with parseBuildNumber
        // This build's version and build number (set when it is configured).
        static AppVersion current();
    };

    using UrlOpener = std::function<bool(const QUrl &)>;

    static constexpr auto kSkippedBuildKey = "macUpdateSkippedBuild";
    static constexpr std::chrono::milliseconds kInterval{43200 * 1000};
    static constexpr std::chrono::milliseconds kTimeout{15000};
    static constexpr qint64 kMaxFeedBytes = 1 << 20;

    // `defaults`: the standard user defaults. `openUrl` defaults to QDesktopServices::openUrl.
    MacUpdateCheck(HttpClient &http, KeyValueFile &defaults, Clock &clock, Settings settings,
                   AppVersion version = AppVersion::current(), UrlOpener openUrl = {},
                   QObject *parent = nullptr);
    ~MacUpdateCheck() override;

    const std::optional<Release> &available() const { return available_; }
    bool hasOffer() const { return available_.has_value(); }
    bool started() const { return started_; }
    // "Marlune <version> is ready"; the notes, or a fixed text without them. Empty without an offer.
    QString alertTitle() const;
    QString alertMessage() const;
    qint64 buildNumber() const { return parseBuildNumber(version_.buildText); }

    // Once per process (later calls do nothing): a check now, and one every kInterval.
    Q_INVOKABLE void start();
    // One check; updates `available` from a readable answer, else leaves it.
    QCoro::Task<> check();

    // The alert's buttons; each withdraws the offer.
    Q_INVOKABLE void download();
    Q_INVOKABLE void skipThisVersion();
    Q_INVOKABLE void later();

    // Every member typed as above; nullopt for anything else.
    static std::optional<Release> decodeRelease(const QByteArray &body);
    // An optional sign and ASCII digits within the signed 64-bit range; anything else is 0.
    static qint64 parseBuildNumber(const QString &text);

Q_SIGNALS:
    void availableChanged();

private:
    void setAvailable(std::optional<Release> release);
    bool isOffered(const Release &release) const;

    HttpClient &http_;
    KeyValueFile &defaults_;
    Clock &clock_;
    Settings settings_;
    AppVersion version_;
    UrlOpener openUrl_;
    std::optional<Release> available_;
    bool started_ = false;
    std::unique_ptr<ClockTimer> timer_;
};

} // namespace marlune::app
