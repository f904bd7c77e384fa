/*
 * Keeps the device's friends identity and lists in step with the service: an operation sends a
 * request through client_, then hands the answer to private setters that store it and signal only
 * when the value differs. Identity changes are also written to the user defaults, from which
 * start() restores them at the next launch. start() or join() has to set the device id first,
 * because the other service calls return early without one. The store can be destroyed while a
 * request is awaited, so operations that touch members afterwards hold a QPointer and check it
 * first.
 */
#include "Marlune/friends/FriendsStore.h"

#include "Marlune/friends/FriendsLog.h"
#include "Marlune/friends/FriendsText.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/KeyValueFile.h"

#include <QPointer>
#include <QUuid>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace marlune::app {

namespace {

// Registered as the name while no display name is known.
const QString kDefaultName = u"Listener"_s;

const QString kJoinFailed = u"Friends couldn't connect right now. Try again in a moment."_s;
const QString kRenameFailed = u"Couldn't change your name right now. Try again in a moment."_s;
const QString kSharingFailed = u"Couldn't change sharing right now. Try again in a moment."_s;
const QString kRotateFailed = u"Couldn't make a new code right now. Try again in a moment."_s;
const QString kBadShareCode = u"Share code must be 6 characters"_s;
// A prefix: follow() appends the service's reason, so an answer without one reads "Couldn't
// follow: unknown error".
const QString kFollowRefused = u"Couldn't follow: "_s;
const QString kFollowFailed = u"Couldn't follow right now. Check the code and try again."_s;
const QString kUnfollowFailed = u"Couldn't unfollow right now. Try again in a moment."_s;
const QString kFollowersFailed = u"Couldn't load your followers. Try again in a moment."_s;
const QString kRemoveRefused = u"Couldn't remove that follower."_s;
const QString kRemoveFailed = u"Couldn't remove that follower. Try again in a moment."_s;

// Standard output, as the one line a failed join leaves outside the system log.
void printLine(const QString &line) {
    // The UTF-8 temporary lives until the end of this statement, so the pointer stays valid for
    // the call.
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    // Without the flush a redirected, fully buffered output could hold the line back for a long
    // time.
    std::fflush(stdout);
}

} // namespace

// storedFlag() is called while members are still being initialised; it reads only defaults_, which
// is declared before termsAccepted_ and therefore already bound. Moving the declarations could
// break this.
FriendsStore::FriendsStore(HttpClient &http, Clock &clock, KeyValueFile &defaults,
                           const RuntimeConfig &config, QObject *parent)
    : QObject(parent), http_(http), clock_(clock), defaults_(defaults), client_(http, config),
      termsAccepted_(storedFlag(kTermsAcceptedKey)), followingModel_(this), followersModel_(this) {}

FriendsStore::~FriendsStore() {
    stop_.cancel();
}

// A stored value of another type counts as absent, so callers handle one "nothing saved" case.
std::optional<QString> FriendsStore::storedText(const char *key) const {
    const std::optional<Json> value = defaults_.value(QLatin1String(key));
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<QString>();
}

// Accepts a boolean or a number: true and 1 give true; false, 0, a missing key and the string
// "true" give false.
bool FriendsStore::storedFlag(const char *key) const {
    const std::optional<Json> value = defaults_.value(QLatin1String(key));
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    return value->is_number() && value->get<double>() != 0;
}

// Marks the device registered and starts the loops before the service has answered, so a launch
// without a connection still shows the saved identity. join() does both only after a successful
// answer.
QCoro::Task<> FriendsStore::start() {
    const std::optional<QString> id = storedText(kDeviceIdKey);
    if (!id || id->isEmpty()) co_return;
    setDeviceId(*id);
    setDisplayName(storedText(kDisplayNameKey));
    setShareCode(storedText(kShareCodeKey));
    setPresenceOptInValue(storedFlag(kPresenceOptInKey));
    setRegistered(true);
    startLoops();
    co_await registerDevice(displayName_.value_or(kDefaultName));
}

QCoro::Task<> FriendsStore::registerDevice(QString name) {
    if (!deviceId_) co_return;
    const QPointer<FriendsStore> self(this);
    const auto reply = co_await client_.post<friends::RegisterReply>(
        u"/friends/register"_s, friends::registerRequest(*deviceId_, name));
    // A launch's registration fails silently: the restored identity stays as it was.
    if (!self || !reply) co_return;
    applyRegistration(*reply);
}

// Can be repeated after a failure: the second attempt finds the id saved by the first and
// registers the same device again.
QCoro::Task<> FriendsStore::join() {
    std::optional<QString> id = storedText(kDeviceIdKey);
    if (!id || id->isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        // Saved before asking, so a failed first join and the next launch reuse it.
        defaults_.setValue(QLatin1String(kDeviceIdKey), *id);
    }
    setDeviceId(*id);
    setDisplayName(storedText(kDisplayNameKey));
    setShareCode(storedText(kShareCodeKey));
    setPresenceOptInValue(storedFlag(kPresenceOptInKey));
    // A saved, non-empty name is sent again, so joining anew does not reset it to the default.
    const QString name = displayName_ && !displayName_->isEmpty() ? *displayName_ : kDefaultName;

    const QPointer<FriendsStore> self(this);
    const auto reply = co_await client_.post<friends::RegisterReply>(u"/friends/register"_s,
                                                                     friends::registerRequest(*id, name));
    if (!self) co_return;
    if (!reply) {
        setError(kJoinFailed);
        printLine(u"[Friends] register failed: "_s + reply.failure().description());
        co_return;
    }
    applyRegistration(*reply);
    // Reached only on success; after a failure the id and profile are set but the device stays
    // unregistered and this call starts no loops.
    setRegistered(true);
    startLoops();
}

// The service's values replace the local ones, including the name just sent, and are saved for the
// next launch.
void FriendsStore::applyRegistration(const friends::RegisterReply &reply) {
    setShareCode(reply.shareCode);
    setDisplayName(reply.displayName);
    setPresenceOptInValue(reply.presenceOptIn);
    saveProfile();
}

// An unknown name or code is skipped rather than erased, so an earlier saved value stays in the
// defaults. The sharing flag is written each time.
void FriendsStore::saveProfile() {
    if (displayName_) defaults_.setValue(QLatin1String(kDisplayNameKey), *displayName_);
    if (shareCode_) defaults_.setValue(QLatin1String(kShareCodeKey), *shareCode_);
    defaults_.setValue(QLatin1String(kPresenceOptInKey), presenceOptIn_);
}

// A name of only spaces and tabs ends here without a request or an error.
QCoro::Task<> FriendsStore::rename(QString name) {
    if (!deviceId_) co_return;
    const QString trimmed = friends::trimmedSpacesAndTabs(name);
    if (trimmed.isEmpty()) co_return;
    const QPointer<FriendsStore> self(this);
    const auto reply = co_await client_.patch<friends::ProfileChangeReply>(
        u"/friends/me"_s, friends::renameRequest(*deviceId_, trimmed));
    if (!self) co_return;
    if (!reply) {
        setError(kRenameFailed);
        co_return;
    }
    // An answer that reports no update leaves the name as it was and raises no error.
    if (!reply->updated) co_return;
    setDisplayName(reply->displayName.value_or(trimmed));
    saveProfile();
}

QCoro::Task<> FriendsStore::setPresenceOptIn(bool on) {
    if (!deviceId_) co_return;
    const QPointer<FriendsStore> self(this);
    const auto reply = co_await client_.patch<friends::ProfileChangeReply>(
        u"/friends/me"_s, friends::sharingRequest(*deviceId_, on));
    if (!self) co_return;
    if (!reply) {
        setError(kSharingFailed);
        co_return;
    }
    if (!reply->updated) co_return;
    // The service's flag wins; the requested one is used only when the answer leaves it out.
    setPresenceOptInValue(reply->presenceOptIn.value_or(on));
    saveProfile();
    // The next presence goes out even when it equals the last one.
    lastPostedKey_.clear();
}

QCoro::Task<> FriendsStore::rotateCode() {
    if (!deviceId_) co_return;
    const QPointer<FriendsStore> self(this);
    const auto reply = co_await client_.post<friends::NewCodeReply>(u"/friends/rotate-code"_s,
                                                                    friends::deviceRequest(*deviceId_));
    if (!self) co_return;
    if (!reply) {
        setError(kRotateFailed);
        co_return;
    }
    setShareCode(reply->shareCode);
    saveProfile();
}

// The code is normalized before it is checked, and the normalized form is what gets sent. A
// malformed code sets the error without a request.
QCoro::Task<bool> FriendsStore::follow(QString code) {
    if (!deviceId_) co_return false;
    const QString normalized = friends::normalizedShareCode(code);
    if (!friends::isValidShareCode(normalized)) {
        setError(kBadShareCode);
        co_return false;
    }
    const QPointer<FriendsStore> self(this);
    const auto reply = co_await client_.post<friends::OutcomeReply>(
        u"/friends/follow"_s, friends::followRequest(*deviceId_, normalized));
    if (!self) co_return false;
    if (!reply) {
        setError(kFollowFailed);
        co_return false;
    }
    // The request went through but the service may still refuse; an answer without the flag counts
    // as a refusal.
    if (!reply->ok.value_or(false)) {
        setError(kFollowRefused + reply->reason.value_or(u"unknown error"_s));
        co_return false;
    }
    // The follow already stands, so true is answered even if this refresh fails. No member is
    // touched after it, hence no further check of self.
    co_await refreshFollowing();
    co_return true;
}

// A failure is only logged and leaves the current list and count in place; no error text is set.
QCoro::Task<> FriendsStore::refreshFollowing() {
    if (!deviceId_) co_return;
    const QPointer<FriendsStore> self(this);
    setLoading(true);
    const auto reply = co_await client_.query<friends::FollowingReply>(u"friends/following"_s, *deviceId_);
    if (!self) co_return;
    if (reply) {
        applyFollowing(*reply);
        qCInfo(lcFriends, "poll OK: %ld friends, %ld followers, first presence=%s", long(following_.size()),
               long(followerCount_), qUtf8Printable(firstPresenceTitle(following_)));
    } else {
        qCCritical(lcFriends, "poll FAILED: %s", qUtf8Printable(reply.failure().description()));
    }
    setLoading(false);
}

// A missing follower count is taken as 0, not as "unchanged".
void FriendsStore::applyFollowing(const friends::FollowingReply &reply) {
    setFollowing(reply.following);
    setFollowerCount(reply.followerCount.value_or(0));
}

QCoro::Task<> FriendsStore::unfollow(QString shareCode) {
    if (!deviceId_) co_return;
    const QPointer<FriendsStore> self(this);
    // The result is inverted compared with the other calls: a value here means failure, none means
    // success.
    const std::optional<friends::Failure> failure = co_await client_.unfollow(shareCode, *deviceId_);
    if (!self) co_return;
    if (failure) {
        setError(kUnfollowFailed);
        co_return;
    }
    // The user leaves the list with this refresh (or an event), not before.
    co_await refreshFollowing();
}

QCoro::Task<> FriendsStore::loadFollowers() {
    if (!deviceId_) co_return;
    const QPointer<FriendsStore> self(this);
    const auto reply = co_await client_.query<friends::FollowersReply>(u"friends/followers"_s, *deviceId_);
    if (!self) co_return;
    if (!reply) {
        setError(kFollowersFailed);
        co_return;
    }
    setFollowers(reply->followers);
}

QCoro::Task<> FriendsStore::removeFollower(QString ref) {
    if (!deviceId_) co_return;
    const QPointer<FriendsStore> self(this);
    const auto reply = co_await client_.post<friends::OutcomeReply>(
        u"/friends/remove-follower"_s, friends::removeFollowerRequest(*deviceId_, ref));
    if (!self) co_return;
    if (!reply)
        setError(kRemoveFailed);
    else if (!reply->ok.value_or(false))
        setError(kRemoveRefused);
    // Both lists show what the service has now, whatever the outcome.
    co_await loadFollowers();
    // loadFollowers() also waits on the network, so the store may have gone since the previous
    // check.
    if (!self) co_return;
    co_await refreshFollowing();
}

// Needs no QPointer, because after the await only the reply, which the coroutine holds itself, is
// read.
QCoro::Task<bool> FriendsStore::report(QString ref, QString reason, QString details) {
    if (!deviceId_) co_return false;
    const auto reply = co_await client_.post<friends::ReportReply>(
        u"/friends/report"_s,
        friends::reportRequest(*deviceId_, ref, reason, friends::reportDetails(details)));
    co_return reply && reply->ok.value_or(false);
}

QCoro::Task<> FriendsStore::postPresence(QString channel, QString title, QString artist) {
    if (!presenceOptIn_ || !deviceId_) co_return;
    lastChannel_ = channel;
    lastTitle_ = title;
    lastArtist_ = artist;
    const QString key = channel + u'|' + title + u'|' + artist;
    const std::chrono::milliseconds now = clock_.elapsed();
    // With a post at 100000 ms, the same key is dropped at 149999 ms and sent at 150000 ms; a
    // different key goes out at once. The 60 s heartbeat lies outside the window. A cleared key
    // never matches, since a built key contains at least the two bars.
    if (key == lastPostedKey_ && lastPostedAt_ && now - *lastPostedAt_ < kPresenceRepeatWindow) co_return;
    // Taken before sending: a call made while this post is in flight, or after it failed, waits too.
    lastPostedKey_ = key;
    lastPostedAt_ = now;
    co_await client_.post<friends::EmptyResp>(u"/friends/presence"_s,
                                              friends::presenceRequest(*deviceId_, channel, title, artist));
}

// The returned task is dropped on purpose: a QCoro coroutine starts at once and carries on without
// its task object.
void FriendsStore::requestJoin() {
    join();
}

void FriendsStore::requestRefresh() {
    refreshFollowing();
}

// The coroutine takes its text by value, so it keeps a copy when the caller's reference ends
// during the request.
void FriendsStore::requestRename(const QString &name) {
    rename(name);
}

void FriendsStore::requestPresenceOptIn(bool on) {
    setPresenceOptIn(on);
}

void FriendsStore::requestRotateCode() {
    rotateCode();
}

void FriendsStore::requestFollow(const QString &code) {
    follow(code);
}

void FriendsStore::requestUnfollow(const QString &shareCode) {
    unfollow(shareCode);
}

void FriendsStore::requestLoadFollowers() {
    loadFollowers();
}

void FriendsStore::requestRemoveFollower(const QString &ref) {
    removeFollower(ref);
}

void FriendsStore::requestReport(const QString &ref, const QString &reason, const QString &details) {
    reportAndAnnounce(ref, reason, details);
}

// Emits for failures too, and also when there is no device id and nothing was posted, so a waiting
// sheet gets its answer.
QCoro::Task<> FriendsStore::reportAndAnnounce(QString ref, QString reason, QString details) {
    const QPointer<FriendsStore> self(this);
    const bool accepted = co_await report(ref, reason, details);
    if (self) Q_EMIT reportFinished(ref, accepted);
}

void FriendsStore::acceptTerms() {
    defaults_.setValue(QLatin1String(kTermsAcceptedKey), true);
    if (termsAccepted_) return;
    termsAccepted_ = true;
    Q_EMIT termsAcceptedChanged();
}

void FriendsStore::clearError() {
    if (!error_) return;
    error_.reset();
    Q_EMIT errorChanged();
}

void FriendsStore::setDeviceId(std::optional<QString> value) {
    if (deviceId_ == value) return;
    deviceId_ = std::move(value);
    Q_EMIT deviceIdChanged();
}

void FriendsStore::setDisplayName(std::optional<QString> value) {
    if (displayName_ == value) return;
    displayName_ = std::move(value);
    Q_EMIT displayNameChanged();
}

void FriendsStore::setShareCode(std::optional<QString> value) {
    if (shareCode_ == value) return;
    shareCode_ = std::move(value);
    Q_EMIT shareCodeChanged();
}

void FriendsStore::setPresenceOptInValue(bool value) {
    if (presenceOptIn_ == value) return;
    presenceOptIn_ = value;
    Q_EMIT presenceOptInChanged();
}

void FriendsStore::setRegistered(bool value) {
    if (registered_ == value) return;
    registered_ = value;
    Q_EMIT registeredChanged();
}

// An equal list returns early, so an unchanged poll does not reset the rows. The model is updated
// before the signal, so handlers see rows that match following().
void FriendsStore::setFollowing(QList<FollowedUser> value) {
    if (following_ == value) return;
    following_ = std::move(value);
    followingModel_.setRows(following_);
    Q_EMIT followingChanged();
}

void FriendsStore::setFollowerCount(qint64 value) {
    if (followerCount_ == value) return;
    followerCount_ = value;
    Q_EMIT followerCountChanged();
}

void FriendsStore::setLoading(bool value) {
    if (isLoading_ == value) return;
    isLoading_ = value;
    Q_EMIT isLoadingChanged();
}

// A repeated failure with the same text emits nothing while the first is still set; after
// clearError() the same text signals again.
void FriendsStore::setError(QString text) {
    if (error_ == text) return;
    error_ = std::move(text);
    Q_EMIT errorChanged();
}

void FriendsStore::setFollowers(QList<Follower> value) {
    if (followers_ == value) return;
    followers_ = std::move(value);
    followersModel_.setRows(followers_);
    Q_EMIT followersChanged();
}

} // namespace marlune::app

#include "moc_FriendsStore.cpp"
