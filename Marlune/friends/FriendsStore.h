#pragma once
// The friends feature: this device's friends identity (device id, display name, share code,
// sharing flag, kept in the user defaults), the users it follows with what they are playing, its
// followers, and the presence it posts. Failures never throw: a user operation that fails sets
// `error` (which only the screen clears), background work logs under the category "Friends".
//
// Once the device has joined (start() finds a saved id, or join() succeeds) three loops run until
// the store goes away: the following poll (every 30 s), the presence heartbeat (every 60 s it
// re-posts the last presence while sharing is on) and the event stream "friends/events", whose
// "snapshot" and "presence" events update `following` between polls; it reconnects after 5 s, or
// after 5, 10, 20 ... up to 300 s while connections keep failing.
//
// Main thread only. The main window makes one store, calls start() when it is first shown and
// postPresence() whenever what plays changes; the screens read the properties and list models and
// call the request...() invokables, which start an operation and return at once.

#include "Marlune/friends/FriendsAPI.h"
#include "Marlune/friends/FriendsClient.h"
#include "Marlune/friends/FriendsListModels.h"
#include "Marlune/platform/HttpClient.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace marlune::app {

class Clock;
class KeyValueFile;
class RuntimeConfig;

class FriendsStore final : public QObject {
    Q_OBJECT
    // Texts are empty while unknown.
    Q_PROPERTY(QString deviceId READ deviceIdText NOTIFY deviceIdChanged FINAL)
    Q_PROPERTY(QString displayName READ displayNameText NOTIFY displayNameChanged FINAL)
    Q_PROPERTY(bool hasDisplayName READ hasDisplayName NOTIFY displayNameChanged FINAL)
    Q_PROPERTY(QString shareCode READ shareCodeText NOTIFY shareCodeChanged FINAL)
    Q_PROPERTY(bool hasShareCode READ hasShareCode NOTIFY shareCodeChanged FINAL)
    Q_PROPERTY(bool presenceOptIn READ presenceOptIn NOTIFY presenceOptInChanged FINAL)
    Q_PROPERTY(bool registered READ registered NOTIFY registeredChanged FINAL)
    Q_PROPERTY(qint64 followerCount READ followerCount NOTIFY followerCountChanged FINAL)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged FINAL)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged FINAL)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged FINAL)
    Q_PROPERTY(bool termsAccepted READ termsAccepted NOTIFY termsAcceptedChanged FINAL)
    Q_PROPERTY(FollowingListModel *followingModel READ followingModel CONSTANT FINAL)
    Q_PROPERTY(FollowersListModel *followersModel READ followersModel CONSTANT FINAL)
public:
    using FollowedUser = friends::FollowedUser;
    using Follower = friends::Follower;
    using Presence = friends::Presence;

    static constexpr auto kDeviceIdKey = "friends_device_id";
    static constexpr auto kDisplayNameKey = "friends_display_name";
    static constexpr auto kShareCodeKey = "friends_share_code";
    static constexpr auto kPresenceOptInKey = "friends_presence_opt_in";
    static constexpr auto kTermsAcceptedKey = "friends_terms_accepted";

    static constexpr std::chrono::milliseconds kPollInterval{30000};
    static constexpr std::chrono::milliseconds kHeartbeatInterval{60000};
    // An unchanged presence is posted at most once in this time.
    static constexpr std::chrono::milliseconds kPresenceRepeatWindow{50000};

    FriendsStore(HttpClient &http, Clock &clock, KeyValueFile &defaults, const RuntimeConfig &config,
                 QObject *parent = nullptr);
    ~FriendsStore() override; // ends the loops and closes the event stream

    const std::optional<QString> &deviceId() const { return deviceId_; }
    const std::optional<QString> &displayName() const { return displayName_; }
    const std::optional<QString> &shareCode() const { return shareCode_; }
    bool presenceOptIn() const { return presenceOptIn_; }
    bool registered() const { return registered_; }
    const QList<FollowedUser> &following() const { return following_; }
    qint64 followerCount() const { return followerCount_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<QString> &error() const { return error_; }
    const QList<Follower> &followers() const { return followers_; }
    bool termsAccepted() const { return termsAccepted_; }

    QString deviceIdText() const { return deviceId_.value_or(QString()); }
    QString displayNameText() const { return displayName_.value_or(QString()); }
    bool hasDisplayName() const { return displayName_.has_value(); }
    QString shareCodeText() const { return shareCode_.value_or(QString()); }
    bool hasShareCode() const { return shareCode_.has_value(); }
    QString errorText() const { return error_.value_or(QString()); }
    bool hasError() const { return error_.has_value(); }
    FollowingListModel *followingModel() { return &followingModel_; }
    FollowersListModel *followersModel() { return &followersModel_; }

    // Restores a saved identity, starts the loops and registers again silently; nothing without
    // a saved device id.
    QCoro::Task<> start();
    // Makes (or reuses) the device id, saves it before asking, and registers; on success the
    // device is registered and the loops start.
    QCoro::Task<> join();
    QCoro::Task<> rename(QString name);
    QCoro::Task<> setPresenceOptIn(bool on);
    QCoro::Task<> rotateCode();
    // Answers whether the code is now followed.
    QCoro::Task<bool> follow(QString code);
    QCoro::Task<> refreshFollowing();
    QCoro::Task<> unfollow(QString shareCode);
    QCoro::Task<> loadFollowers();
    QCoro::Task<> removeFollower(QString ref);
    // Answers whether the service accepted the report; sets no error text.
    QCoro::Task<bool> report(QString ref, QString reason, QString details);
    // Posts what plays while sharing is on; an unchanged presence within 50 s of its last post is
    // dropped. Failures are dropped too.
    QCoro::Task<> postPresence(QString channel, QString title, QString artist);

    // Starts the loops not running yet; the event stream only while a device id is known.
    void startLoops();
    // One event-stream connection from request to end; answers whether it got a 200 answer.
    QCoro::Task<bool> runEventStream(QString deviceId);
    // Applies one event ("snapshot" or "presence"; others are only logged).
    void handleFriendsEvent(const QString &type, const QString &data);
    // The wait before the next connection after `failures` failed ones in a row (0: it connected).
    static std::chrono::milliseconds streamRetryDelay(int failures);
    // A stream silent for this long ends (tests shorten it).
    void setStreamIdleTimeout(std::chrono::milliseconds timeout) { streamIdleTimeout_ = timeout; }

    // For the screens: each starts its operation and returns at once.
    Q_INVOKABLE void requestJoin();
    Q_INVOKABLE void requestRefresh();
    Q_INVOKABLE void requestRename(const QString &name);
    Q_INVOKABLE void requestPresenceOptIn(bool on);
    Q_INVOKABLE void requestRotateCode();
    Q_INVOKABLE void requestFollow(const QString &code);
    Q_INVOKABLE void requestUnfollow(const QString &shareCode);
    Q_INVOKABLE void requestLoadFollowers();
    Q_INVOKABLE void requestRemoveFollower(const QString &ref);
    // The outcome arrives as reportFinished(ref, accepted).
    Q_INVOKABLE void requestReport(const QString &ref, const QString &reason, const QString &details);
    // The terms of use were accepted: remembered for good.
    Q_INVOKABLE void acceptTerms();
    // The screen closed its error alert.
    Q_INVOKABLE void clearError();
    // A failure of the screens' own (such as a missing setting), shown like the store's.
    void showError(const QString &text) { setError(text); }

Q_SIGNALS:
    void deviceIdChanged();
    void displayNameChanged();
    void shareCodeChanged();
    void presenceOptInChanged();
    void registeredChanged();
    void followingChanged();
    void followerCountChanged();
    void isLoadingChanged();
    void errorChanged();
    void followersChanged();
    void termsAcceptedChanged();
    void reportFinished(const QString &ref, bool accepted);

private:
    QCoro::Task<> registerDevice(QString name);
    QCoro::Task<> pollLoop();
    QCoro::Task<> heartbeatLoop();
    QCoro::Task<> eventStreamLoop(QString deviceId);
    QCoro::Task<> reportAndAnnounce(QString ref, QString reason, QString details);
    void saveProfile();
    void applyRegistration(const friends::RegisterReply &reply);
    void applyFollowing(const friends::FollowingReply &reply);

    void setDeviceId(std::optional<QString> value);
    void setDisplayName(std::optional<QString> value);
    void setShareCode(std::optional<QString> value);
    void setPresenceOptInValue(bool value);
    void setRegistered(bool value);
    void setFollowing(QList<FollowedUser> value);
    void setFollowerCount(qint64 value);
    void setLoading(bool value);
    void setError(QString text);
    void setFollowers(QList<Follower> value);

    std::optional<QString> storedText(const char *key) const;
    bool storedFlag(const char *key) const;

    HttpClient &http_;
    Clock &clock_;
    KeyValueFile &defaults_;
    FriendsClient client_;

    std::optional<QString> deviceId_;
    std::optional<QString> shareCode_;
    std::optional<QString> displayName_;
    bool presenceOptIn_ = false;
    bool registered_ = false;
    QList<FollowedUser> following_;
    qint64 followerCount_ = 0;
    bool isLoading_ = false;
    std::optional<QString> error_;
    QList<Follower> followers_;
    bool termsAccepted_ = false;
    FollowingListModel followingModel_;
    FollowersListModel followersModel_;

    // The last presence posted, and when (monotonic time; none before the first post).
    QString lastPostedKey_;
    std::optional<std::chrono::milliseconds> lastPostedAt_;
    // The last presence handed over while sharing was on: what the heartbeat re-posts.
    std::optional<QString> lastChannel_;
    QString lastTitle_;
    QString lastArtist_;

    bool pollStarted_ = false;
    bool heartbeatStarted_ = false;
    bool streamStarted_ = false;
    std::chrono::milliseconds streamIdleTimeout_ = FriendsClient::kRequestTimeout;
    // Cancelled by the destructor: ends every loop and the open stream.
    CancelToken stop_;
};

} // namespace marlune::app
