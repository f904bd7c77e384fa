/*
 * Holds the view state of the friends screen and passes the user's actions on to a FriendsStore.
 * Store signals are merged into cardChanged, after which views read the texts again; open sheets,
 * the pending removal and the two report states live here and are announced separately. Actions
 * become store requests, and the screen's own coroutines check after each wait that the screen
 * still exists. The store may be null, in which case getters fall back to placeholders and actions
 * on it do nothing.
 */
#include "Marlune/friends/FriendsScreen.h"

#include "Marlune/friends/FriendsRules.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/RuntimeConfig.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace marlune::app {

namespace {

// The account site's key in the build settings; the terms page is its "/terms".
constexpr auto kAccountSiteKey = "accountSiteURL";

const QString kNoTermsPage = u"The terms page isn't set up in this build."_s;

} // namespace

FriendsScreen::FriendsScreen(QObject *parent)
    : FriendsScreen(
          Clock::system(), [](const QUrl &url) { QDesktopServices::openUrl(url); }, parent) {}

// Takes the clock and the URL opener from the caller, so the delay and the opening of pages can be
// replaced. The terms address is read once, here.
FriendsScreen::FriendsScreen(Clock &clock, std::function<void(const QUrl &)> openUrl, QObject *parent)
    : QObject(parent), clock_(clock), openUrl_(std::move(openUrl)), termsUrl_(termsUrlFromConfig()) {}

// Returns an empty URL when the setting is missing or unusable, which readTerms takes as "no
// page". Trailing slashes are cut first, so a site ending in two of them still gets a single slash
// before "terms".
QUrl FriendsScreen::termsUrlFromConfig() {
    QString site = RuntimeConfig::shared().value(QLatin1String(kAccountSiteKey));
    if (site.isEmpty()) return {};
    while (site.endsWith(u'/'))
        site.chop(1);
    const QUrl url(site + u"/terms"_s);
    // A setting without a scheme, or with one other than http or https, is not handed to the
    // opener.
    return url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") ? url : QUrl();
}

void FriendsScreen::setStore(FriendsStore *store) {
    if (store_ == store) return;
    // The old store's connections must go first, or its signals would keep firing cardChanged for
    // a screen that shows another store.
    for (const auto &connection : storeConnections_)
        disconnect(connection);
    storeConnections_.clear();
    store_ = store;
    if (store) {
        const auto card = [this] { Q_EMIT cardChanged(); };
        for (auto signal :
             {&FriendsStore::displayNameChanged, &FriendsStore::shareCodeChanged,
              &FriendsStore::followerCountChanged, &FriendsStore::presenceOptInChanged,
              &FriendsStore::followingChanged, &FriendsStore::isLoadingChanged, &FriendsStore::errorChanged})
            storeConnections_.append(connect(store, signal, this, card));
    }
    Q_EMIT storeChanged();
    // Needed for a null store as well, so that the texts return to their placeholders.
    Q_EMIT cardChanged();
}

QString FriendsScreen::nameText() const {
    return friends::displayNameShown(store_ ? store_->displayName() : std::nullopt);
}

QString FriendsScreen::followersText() const {
    return friends::followerCountText(store_ ? store_->followerCount() : 0);
}

bool FriendsScreen::followersEnabled() const {
    return store_ && friends::followersOpenable(store_->followerCount());
}

QString FriendsScreen::shareCodeText() const {
    return friends::shareCodeShown(store_ ? store_->shareCode() : std::nullopt);
}

QString FriendsScreen::sharingCaption() const {
    return friends::sharingCaption(store_ && store_->presenceOptIn());
}

// True during loading even with no one followed, so the empty state doesn't show before the first
// answer is in.
bool FriendsScreen::showRows() const {
    return store_ && (!store_->following().isEmpty() || store_->isLoading());
}

bool FriendsScreen::showEmptyState() const {
    return !showRows();
}

QString FriendsScreen::renameCurrent() const {
    return store_ ? store_->displayNameText() : QString();
}

void FriendsScreen::assign(bool &field, bool value) {
    if (field == value) return;
    field = value;
    Q_EMIT viewChanged();
}

// Opening only sets the flag. Closing also drops the pending removal and the followers report, so
// neither shows up again when the sheet is next opened.
void FriendsScreen::setShowFollowers(bool value) {
    if (showFollowers_ == value) return;
    showFollowers_ = value;
    if (!value) {
        // What belonged to the sheet closes with it.
        removing_.reset();
        followerReport_.target.reset();
        followerReport_.result.reset();
    }
    Q_EMIT viewChanged();
}

QString FriendsScreen::ReportState::title() const {
    return target ? u"Report "_s + target->name : QString();
}

// The result has three states: unset gives an empty title, while true and false each give a text
// of their own.
QString FriendsScreen::reportResultTitle() const {
    return screenReport_.result ? friends::reportResultTitle(*screenReport_.result) : QString();
}

QString FriendsScreen::reportResultMessage() const {
    return screenReport_.result
               ? friends::reportResultMessage(*screenReport_.result, friends::ReportHost::Screen)
               : QString();
}

QString FriendsScreen::followerReportResultTitle() const {
    return followerReport_.result ? friends::reportResultTitle(*followerReport_.result) : QString();
}

QString FriendsScreen::followerReportResultMessage() const {
    return followerReport_.result
               ? friends::reportResultMessage(*followerReport_.result, friends::ReportHost::Followers)
               : QString();
}

QString FriendsScreen::removeTitle() const {
    return removing_ ? u"Remove "_s + removing_->displayName + u'?' : QString();
}

QVariantList FriendsScreen::reportReasons() const {
    QVariantList out;
    for (const friends::ReportReason &reason : friends::reportReasons())
        out.append(QVariantMap{{u"key"_s, reason.key}, {u"label"_s, reason.label}});
    return out;
}

// Can run each time the screen appears: it asks to join only while the device id or the share code
// is still unknown.
void FriendsScreen::appeared() {
    if (!store_) return;
    if (store_->deviceId() && store_->shareCode()) return;
    store_->requestJoin();
}

void FriendsScreen::refresh() {
    // One refresh at a time; a second call while one is running is dropped, not queued.
    if (!store_ || refreshing_) return;
    refreshTask();
}

QCoro::Task<> FriendsScreen::refreshTask() {
    // The screen may be destroyed while the coroutine waits. The guarded pointer lives in the
    // coroutine's frame and turns null then, so no member may be touched before it is checked.
    const QPointer<FriendsScreen> self(this);
    refreshing_ = true;
    Q_EMIT refreshingChanged();
    co_await store_->refreshFollowing();
    if (!self) co_return;
    refreshing_ = false;
    Q_EMIT refreshingChanged();
}

// Renaming is reached only through accepted terms: without them the terms sheet opens first, and
// agreeToTerms leads on to the rename sheet.
void FriendsScreen::editName() {
    if (!store_) return;
    if (store_->termsAccepted())
        setShowRename(true);
    else
        setShowTerms(true);
}

void FriendsScreen::agreeToTerms() {
    if (!store_) return;
    store_->acceptTerms();
    setShowTerms(false);
    renameAfterTerms();
}

QCoro::Task<> FriendsScreen::renameAfterTerms() {
    const QPointer<FriendsScreen> self(this);
    // Leaves a pause between closing the terms sheet and opening the rename sheet, instead of
    // switching both flags in one step.
    co_await clock_.sleepFor(kRenameAfterTerms);
    if (self) self->setShowRename(true);
}

// Reading the terms doesn't accept them, so the next editName shows the terms sheet again.
void FriendsScreen::readTerms() {
    setShowTerms(false);
    if (termsUrl_.isEmpty()) {
        if (store_) store_->showError(kNoTermsPage);
        return;
    }
    openUrl_(termsUrl_);
}

void FriendsScreen::openFollowers() {
    // Also covers the null store, which is why store_ is used unchecked below.
    if (!followersEnabled()) return;
    setShowFollowers(true);
    store_->requestLoadFollowers();
}

void FriendsScreen::copyShareCode() {
    if (!store_ || !store_->shareCode()) return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(*store_->shareCode());
}

void FriendsScreen::setSharing(bool on) {
    if (store_) store_->requestPresenceOptIn(on);
}

void FriendsScreen::rotateCode() {
    setShowConfirmRotate(false);
    if (store_) store_->requestRotateCode();
}

// The sheet closes whether or not the code passes; a code of the wrong length sends no request.
void FriendsScreen::follow(const QString &code) {
    setShowAddFriend(false);
    if (store_ && friends::canFollow(code)) store_->requestFollow(code);
}

void FriendsScreen::saveName(const QString &name) {
    setShowRename(false);
    // The name goes on as typed, since canSaveName trims only its own copy.
    if (store_ && friends::canSaveName(name, renameCurrent())) store_->requestRename(name);
}

void FriendsScreen::dismissError() {
    if (store_) store_->clearError();
}

// Use the result at once and don't keep it across a co_await: a poll or an event can replace the
// store's list. Null means no store or no such user.
const FriendsStore::FollowedUser *FriendsScreen::followed(const QString &deviceId) const {
    if (!store_) return nullptr;
    for (const auto &user : store_->following())
        if (user.deviceId == deviceId) return &user;
    return nullptr;
}

void FriendsScreen::tapFriend(const QString &deviceId) {
    const auto *user = followed(deviceId);
    // The presence may have ended since the row was drawn; the tap then does nothing.
    if (user && user->presence) Q_EMIT tuneToFriend(user->presence->channel);
}

void FriendsScreen::unfollowFriend(const QString &deviceId) {
    // Rows are identified by device id, but the unfollow request takes the share code, hence the
    // lookup.
    if (const auto *user = followed(deviceId)) store_->requestUnfollow(user->shareCode);
}

void FriendsScreen::reportFriend(const QString &deviceId) {
    if (const auto *user = followed(deviceId)) openReport(false, {user->reportRef(), user->displayName});
}

void FriendsScreen::askRemoveFollower(const QString &ref) {
    if (!store_) return;
    for (const auto &follower : store_->followers()) {
        if (follower.ref != ref) continue;
        // Keeps the follower itself, so the question still has its name and ref if the store's
        // list changes before the answer.
        removing_ = follower;
        touchView();
        return;
    }
}

void FriendsScreen::confirmRemoveFollower() {
    if (!removing_) return;
    // Copied before the reset, which destroys the follower that holds it.
    const QString ref = removing_->ref;
    removing_.reset();
    touchView();
    if (store_) store_->requestRemoveFollower(ref);
}

void FriendsScreen::cancelRemoveFollower() {
    if (!removing_) return;
    removing_.reset();
    touchView();
}

void FriendsScreen::reportFollower(const QString &ref) {
    if (!store_) return;
    for (const auto &follower : store_->followers())
        if (follower.ref == ref) return openReport(true, {follower.ref, follower.displayName});
}

// Raises the generation each time a report sheet opens, so that reportTask can tell its own sheet
// from a later one.
void FriendsScreen::openReport(bool fromFollowers, ReportTarget target) {
    ReportState &state = reportState(fromFollowers);
    ++state.generation;
    state.target = std::move(target);
    touchView();
}

void FriendsScreen::sendReport(bool fromFollowers, const QString &reason, const QString &details) {
    ReportState &state = reportState(fromFollowers);
    if (!state.target || !store_) return;
    // The target stays set while the report is under way, so the sheet's title remains until the
    // outcome arrives.
    reportTask(fromFollowers, state.generation, state.target->ref, reason, details);
}

// Takes its strings by value because the coroutine outlives the call in sendReport; references
// could dangle after the first wait.
QCoro::Task<> FriendsScreen::reportTask(bool fromFollowers, quint64 generation, QString ref, QString reason,
                                        QString details) {
    const QPointer<FriendsScreen> self(this);
    const bool sent = co_await store_->report(ref, reason, details);
    if (!self) co_return;
    // Sent before the sheet check below, so listeners learn the outcome even when the followers
    // sheet has closed.
    Q_EMIT reportFinished(fromFollowers, sent);
    // The followers sheet shows the outcome only while it is still open.
    if (fromFollowers && !showFollowers_) co_return;
    ReportState &state = reportState(fromFollowers);
    // Its sheet closes itself once the outcome is known (unless the user closed it already, or a
    // newer sheet took its place).
    if (state.generation == generation) state.target.reset();
    // Set whatever the generation. If report 1 is sent, its sheet closed and sheet 2 opened, the
    // answer to 1 leaves sheet 2's target alone but still shows its outcome.
    state.result = sent;
    touchView();
}

// Closes the sheet without stopping a report already sent; its outcome can still appear.
void FriendsScreen::closeReport(bool fromFollowers) {
    ReportState &state = reportState(fromFollowers);
    if (!state.target) return;
    state.target.reset();
    touchView();
}

// Clears only the outcome and leaves the target, since a new report sheet may already be open.
void FriendsScreen::clearReportResult(bool fromFollowers) {
    ReportState &state = reportState(fromFollowers);
    if (!state.result) return;
    state.result.reset();
    touchView();
}

QString FriendsScreen::sanitizeCode(const QString &typed) const {
    return friends::sanitizeShareCode(typed);
}

bool FriendsScreen::canFollow(const QString &code) const {
    return friends::canFollow(code);
}

// The same test that saveName repeats, so a button enabled by it matches what saving will accept.
bool FriendsScreen::canSaveName(const QString &typed) const {
    return friends::canSaveName(typed, renameCurrent());
}

} // namespace marlune::app

#include "moc_FriendsScreen.cpp"
