/*
 * Runs the friends store's operations against the fixture's service and compares what was
 * requested, what the store then reports and what it saved. A test first saves settings or seeds
 * the service, then builds a store with makeStore, or with startJoined when it needs a registered
 * one, because the store takes its identity from the saved settings. Operations are coroutines
 * that runTask drives to their end, so results can be checked right after the call. Answers set
 * with a count of 1 serve one request, after which the service replies by itself again. Time comes
 * from the fixture's clock, so tests can step across a limit without waiting.
 */
#include "FriendsFixture.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QUuid>

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Adds a friend to follow and helpers that read request bodies and collect error texts; the
// service, clock, log and saved settings come from the base.
class FriendsStoreTest : public FriendsFixture {
protected:
    // The friend this device can follow by the code "FR1END", sharing what it plays.
    void seedFriend() {
        // Seeds the user alone, without any follow. A test that needs one calls seed again with an
        // empty user list and the follow pairs, which are added to this user.
        server.seed(Json::array({{{"device_id", kFriend},
                                  {"display_name", "Sam"},
                                  {"share_code", "FR1END"},
                                  {"presence_opt_in", true},
                                  {"presence",
                                   {{"channel", "Lounge"},
                                    {"song_title", "Song A"},
                                    {"song_artist", "B"},
                                    {"last_presence_at", 1.5}}}}}));
    }
    // A key of the body of the last request to exactly `path`.
    QString lastBody(const QString &path, const char *key) {
        // The service's lookup also returns longer paths: asking for "/friends/follow" can bring
        // "/friends/following?device_id=..." along. Dropping what does not end in `path` leaves
        // the exact endpoint.
        auto seen = server.requests(path);
        seen.removeIf([&](const FriendsRequest &r) { return !r.path.endsWith(path); });
        // This marker is not valid JSON, so it cannot equal an expected value. A body that merely
        // lacks the key gives "null" instead.
        if (seen.isEmpty() || !seen.back().json().is_object()) return u"<none>"_s;
        return QString::fromStdString(seen.back().json().value(key, Json()).dump());
    }
    // Puts an expected text in the dumped form lastBody returns, quotes and escapes included, so a
    // line break is written as a backslash and an n on both sides.
    static QString quoted(const QString &text) { return QString::fromStdString(Json(text).dump()); }
    // The error texts an operation sets, in order.
    static QStringList errorsDuring(FriendsStore &s, const std::function<QCoro::Task<>()> &operation) {
        // The operation comes in as a function and not as a running task, because a QCoro task
        // starts at once: the handler has to be connected first to catch an error set before the
        // first suspension.
        QStringList texts;
        const auto connection = QObject::connect(&s, &FriendsStore::errorChanged, [&] {
            // The signal also fires when an error is cleared; those changes are skipped.
            if (s.hasError()) texts << s.errorText();
        });
        runTask(operation());
        // The handler refers to the local list, so it must not stay connected after this function
        // returns.
        QObject::disconnect(connection);
        s.clearError();
        return texts;
    }
};

} // namespace

TEST_F(FriendsStoreTest, NoSavedDeviceMeansNoRequestAndNoLoops) {
    // No saved id and an empty saved id both have to count as not joined.
    for (const std::optional<Json> &stored : {std::optional<Json>(), std::optional<Json>(Json(""))}) {
        if (stored) save(FriendsStore::kDeviceIdKey, *stored);
        FriendsStore &s = makeStore();
        runTask(s.start());
        EXPECT_FALSE(s.registered());
        EXPECT_FALSE(s.deviceId());
        EXPECT_EQ(clock.pendingCount(), 0) << "a loop runs";
        // Every operation but join stops at its device-id check.
        EXPECT_FALSE(runTask(s.follow(u"ABC123"_s)));
        // Answers false without setting an error, unlike a report that was sent and refused only
        // in that no request goes out.
        EXPECT_FALSE(runTask(s.report(u"r"_s, u"spam"_s, u""_s)));
        runTask(s.postPresence(u"Lounge"_s, u"t"_s, u"a"_s));
        runTask(s.refreshFollowing());
        EXPECT_FALSE(s.isLoading());
        EXPECT_FALSE(s.error());
    }
    // Waits once after both cases, so a late request from either would be seen.
    settle();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(FriendsStoreTest, LaunchRestoresTheIdentityAndRegistersSilently) {
    save(FriendsStore::kDeviceIdKey, kMe);
    save(FriendsStore::kShareCodeKey, "OLD001");
    save(FriendsStore::kPresenceOptInKey, true);
    // The scripted event stream is held open. One that ended could be opened again and upset the
    // exact count at the end of the test.
    server.sse(Json::array({Json::array({{{"hold", 600}}})}));
    // Each value in the reply differs from what is saved, so the checks below can tell the
    // service's answer from the restored state. The delay leaves time to look at that state first.
    server.route(u"POST"_s, u"/friends/register"_s, 200,
                 R"({"share_code":"NEW001","display_name":"Listener","presence_opt_in":false})", 1, 0.5);
    FriendsStore &s = makeStore();
    QSignalSpy registered(&s, &FriendsStore::registeredChanged);
    // Not awaited yet: the coroutine runs up to its first suspension, and what it has done by then
    // is what the next lines check.
    auto started = s.start();
    // Registered and looping at once, before the service has answered.
    EXPECT_TRUE(s.registered());
    EXPECT_EQ(s.deviceId(), kMe);
    EXPECT_EQ(s.shareCode(), u"OLD001"_s);
    EXPECT_FALSE(s.displayName());
    EXPECT_TRUE(s.presenceOptIn());
    EXPECT_TRUE(s.isLoading()) << "the first poll is not under way";
    runTask(std::move(started));

    // With no name saved, launch sends "Listener", while displayName stays empty until the reply
    // confirms a name.
    EXPECT_EQ(lastBody(u"/friends/register"_s, "display_name"), u"\"Listener\""_s);
    EXPECT_EQ(lastBody(u"/friends/register"_s, "device_id"), quoted(kMe));
    EXPECT_EQ(s.shareCode(), u"NEW001"_s);
    EXPECT_EQ(s.displayName(), u"Listener"_s);
    EXPECT_FALSE(s.presenceOptIn());
    EXPECT_EQ(saved(FriendsStore::kShareCodeKey), Json("NEW001"));
    EXPECT_EQ(saved(FriendsStore::kDisplayNameKey), Json("Listener"));
    EXPECT_EQ(saved(FriendsStore::kPresenceOptInKey), Json(false));
    // The signal comes once, when the id is restored; the registration that follows does not
    // announce it again.
    EXPECT_EQ(registered.size(), 1);
    ASSERT_TRUE(eventually([&] { return server.count(u"GET"_s, u"/friends/events"_s) == 1; }));
}

TEST_F(FriendsStoreTest, RegistrationSendsTheSavedNameAsLaunchAndJoinEachRule) {
    // One row for each way a saved name can reach the registration; `stored` without a value
    // leaves the key unset.
    struct Case {
        const char *name;
        std::optional<QString> stored;
        bool viaJoin;
        QString sent;
    };
    // Spaces are kept on both ways, since trimming belongs to renaming. They differ for an empty
    // name: launch sends it as it is, join replaces it with "Listener".
    const QList<Case> cases = {
        {"launch, spaces kept", u"  Sam "_s, false, u"  Sam "_s},
        {"launch, empty sent as it is", u""_s, false, u""_s},
        {"join, spaces kept", u"  Sam "_s, true, u"  Sam "_s},
        {"join, empty becomes Listener", u""_s, true, u"Listener"_s},
        {"join, none becomes Listener", std::nullopt, true, u"Listener"_s},
    };
    for (const Case &c : cases) {
        // The service answers with the name it keeps, so nothing of an earlier case carries over.
        server.route(u"POST"_s, u"/friends/register"_s, 200,
                     R"({"share_code":"C00001","display_name":"Kept","presence_opt_in":false})", 1);
        server.sse(Json::array({Json::array({{{"hold", 600}}})}));
        // Saved for the join cases too, so join uses this id and does not make one.
        save(FriendsStore::kDeviceIdKey, kMe);
        if (c.stored) save(FriendsStore::kDisplayNameKey, *c.stored);
        FriendsStore &s = makeStore();
        runTask(c.viaJoin ? s.join() : s.start());
        EXPECT_EQ(lastBody(u"/friends/register"_s, "display_name"), quoted(c.sent)) << c.name;
        EXPECT_EQ(s.displayName(), u"Kept"_s) << c.name;
        // The store goes before its settings change. The name must then be removed, because the
        // reply has saved "Kept" and the case without a name would otherwise find it.
        store.reset();
        defaults.remove(QLatin1String(FriendsStore::kDisplayNameKey));
    }
}

TEST_F(FriendsStoreTest, JoinSavesItsNewIdFirstAndReusesItAfterAFailure) {
    // Fails the first registration only, so the second join meets the service's own answer.
    server.route(u"POST"_s, u"/friends/register"_s, 503, "<html>Service Unavailable</html>", 1);
    FriendsStore &s = makeStore();
    runTask(s.join());
    // Found even though the request failed, which shows that the id is saved before the outcome is
    // known.
    const std::optional<Json> id = saved(FriendsStore::kDeviceIdKey);
    ASSERT_TRUE(id && id->is_string());
    const QString deviceId = id->get<QString>();
    EXPECT_FALSE(QUuid::fromString(deviceId).isNull());
    EXPECT_EQ(deviceId, deviceId.toUpper());
    EXPECT_EQ(s.deviceId(), deviceId);
    EXPECT_EQ(s.error(), u"Friends couldn't connect right now. Try again in a moment."_s);
    EXPECT_FALSE(s.registered());
    EXPECT_EQ(clock.pendingCount(), 0) << "loops started after a failed join";

    s.clearError();
    server.sse(Json::array({Json::array({{{"hold", 600}}})}));
    runTask(s.join());
    EXPECT_TRUE(s.registered());
    EXPECT_FALSE(s.error());
    EXPECT_EQ(saved(FriendsStore::kDeviceIdKey), Json(deviceId));
    const auto registers = server.requests(u"/friends/register"_s);
    ASSERT_EQ(registers.size(), 2);
    // The retry has to send the same id. If the failed request had got through after all, a new id
    // would leave two devices for one user.
    EXPECT_EQ(registers[1].json()["device_id"], Json(deviceId));
    EXPECT_TRUE(s.shareCode());
    EXPECT_EQ(saved(FriendsStore::kShareCodeKey), Json(*s.shareCode()));
    // The loops run now: the first poll and the event stream went out.
    EXPECT_TRUE(eventually([&] {
        return server.count(u"GET"_s, u"/friends/following"_s) == 1 &&
               server.count(u"GET"_s, u"/friends/events"_s) == 1;
    }));
}

TEST_F(FriendsStoreTest, RenameSendsTheTrimmedNameAndFollowsTheReply) {
    FriendsStore &s = startJoined();
    // The two optional fields differ in meaning: no `reply` leaves the answer to the service, no
    // `sent` means that no request may go out.
    struct Case {
        const char *name;
        QString typed;
        std::optional<QByteArray> reply; // none: the service's own answer
        std::optional<QString> sent;     // none: nothing sent
        QString shown;
        QString error;
    };
    // The cases share one store and run in order, so `shown` builds on the case before: the blank
    // name expects "Two\nLines" from the second case, and the last two expect "Plain" from the
    // fourth. When the reply says updated is false, even the name "X" in it is ignored.
    const QList<Case> cases = {
        {"trimmed of spaces and tabs", u" \tNew Name\t "_s, {}, u"New Name"_s, u"New Name"_s, {}},
        {"line breaks stay", u"Two\nLines "_s, {}, u"Two\nLines"_s, u"Two\nLines"_s, {}},
        {"only spaces: nothing sent", u"  \t "_s, {}, {}, u"Two\nLines"_s, {}},
        {"updated without a name shows the name sent",
         u"Plain"_s,
         R"({"updated":true})",
         u"Plain"_s,
         u"Plain"_s,
         {}},
        {"not updated changes nothing",
         u"Refused"_s,
         R"({"updated":false,"display_name":"X"})",
         u"Refused"_s,
         u"Plain"_s,
         {}},
        {"unreadable reply", u"Broken"_s, "Bad Gateway", u"Broken"_s, u"Plain"_s,
         u"Couldn't change your name right now. Try again in a moment."_s},
    };
    for (const Case &c : cases) {
        if (c.reply) server.route(u"PATCH"_s, u"/friends/me"_s, 200, *c.reply, 1);
        // The count before the call makes each case independent of the requests earlier cases have
        // sent.
        const int before = server.count(u"PATCH"_s, u"/friends/me"_s);
        runTask(s.rename(c.typed));
        EXPECT_EQ(server.count(u"PATCH"_s, u"/friends/me"_s), before + (c.sent ? 1 : 0)) << c.name;
        if (c.sent) {
            EXPECT_EQ(lastBody(u"/friends/me"_s, "display_name"), quoted(*c.sent)) << c.name;
        }
        EXPECT_EQ(s.displayName(), c.shown) << c.name;
        // The saved name has to match the one shown, also after a failure, or the next launch
        // would register a name the service never took.
        EXPECT_EQ(saved(FriendsStore::kDisplayNameKey), Json(c.shown)) << c.name;
        EXPECT_EQ(s.errorText(), c.error) << c.name;
        // Otherwise this text would still be there in the next case.
        s.clearError();
    }
}

TEST_F(FriendsStoreTest, SharingAndCodeChangesAreSavedOrReported) {
    FriendsStore &s = startJoined();
    runTask(s.setPresenceOptIn(true));
    EXPECT_TRUE(s.presenceOptIn());
    EXPECT_EQ(saved(FriendsStore::kPresenceOptInKey), Json(true));
    // Compared in dumped form, so this is the JSON boolean and not a text in quotes.
    EXPECT_EQ(lastBody(u"/friends/me"_s, "presence_opt_in"), u"true"_s);

    server.route(u"PATCH"_s, u"/friends/me"_s, 500, "oops", 1);
    runTask(s.setPresenceOptIn(false));
    EXPECT_TRUE(s.presenceOptIn()) << "the switch must show the old state";
    EXPECT_EQ(s.error(), u"Couldn't change sharing right now. Try again in a moment."_s);
    s.clearError();

    // Copied, because the value it comes from is replaced by the rotation.
    const QString before = *s.shareCode();
    runTask(s.rotateCode());
    ASSERT_TRUE(s.shareCode());
    EXPECT_NE(*s.shareCode(), before);
    EXPECT_EQ(saved(FriendsStore::kShareCodeKey), Json(*s.shareCode()));

    // The status is fine but `share_code` is missing from the body. That counts as a failure, and
    // the code in use must survive it.
    server.route(u"POST"_s, u"/friends/rotate-code"_s, 200, R"({"code":"wrong key"})", 1);
    const QString rotated = *s.shareCode();
    runTask(s.rotateCode());
    EXPECT_EQ(s.shareCode(), rotated);
    EXPECT_EQ(s.error(), u"Couldn't make a new code right now. Try again in a moment."_s);
}

TEST_F(FriendsStoreTest, FollowNormalisesTheCodeAndJudgesTheReplyByItsBody) {
    seedFriend();
    FriendsStore &s = startJoined();
    // `followed` is what the call returns and `sent` whether a request went out; a code of the
    // wrong length has neither.
    struct Case {
        const char *name;
        QString typed;
        std::optional<std::pair<int, QByteArray>> reply; // none: the service's own answer
        bool followed;
        bool sent;
        QString error;
    };
    // The working code comes last because the checks after the loop look at the last request and
    // the refreshed list. In the 409 case the canned reply makes the call succeed although the
    // service has recorded nothing, so the list still ends with one friend.
    const QList<Case> cases = {
        {"five characters", u"abc12"_s, {}, false, false, u"Share code must be 6 characters"_s},
        {"seven characters", u"abc1234"_s, {}, false, false, u"Share code must be 6 characters"_s},
        {"unknown code", u"ZZZZZZ"_s, {}, false, true, u"Couldn't follow: No one has that code"_s},
        {"no ok and no reason", u"ZZZZZZ"_s, std::pair{200, QByteArray("{}")}, false, true,
         u"Couldn't follow: unknown error"_s},
        {"an error page", u"ZZZZZZ"_s, std::pair{502, QByteArray("<html>Bad Gateway</html>")}, false, true,
         u"Couldn't follow right now. Check the code and try again."_s},
        {"an empty body", u"ZZZZZZ"_s, std::pair{200, QByteArray()}, false, true,
         u"Couldn't follow right now. Check the code and try again."_s},
        {"a 409 whose body says ok",
         u"ZZZZZZ"_s,
         std::pair{409, QByteArray(R"({"ok":true})")},
         true,
         true,
         {}},
        {"lower case with spaces around", u" fr1end "_s, {}, true, true, {}},
    };
    for (const Case &c : cases) {
        if (c.reply) server.route(u"POST"_s, u"/friends/follow"_s, c.reply->first, c.reply->second, 1);
        const int before = server.count(u"POST"_s, u"/friends/follow"_s);
        EXPECT_EQ(runTask(s.follow(c.typed)), c.followed) << c.name;
        // The length is judged before anything is sent and after trimming: "abc12" has five
        // characters and stays here, while " fr1end " has eight, is cut to six and goes out as
        // "FR1END".
        EXPECT_EQ(server.count(u"POST"_s, u"/friends/follow"_s), before + (c.sent ? 1 : 0)) << c.name;
        EXPECT_EQ(s.errorText(), c.error) << c.name;
        s.clearError();
    }
    EXPECT_EQ(lastBody(u"/friends/follow"_s, "share_code"), u"\"FR1END\""_s);
    // A follow that worked refreshed the list: the friend is there with what they play.
    ASSERT_EQ(s.following().size(), 1);
    EXPECT_EQ(s.following()[0].deviceId, kFriend);
    ASSERT_TRUE(s.following()[0].presence);
    EXPECT_EQ(s.following()[0].presence->songTitle, u"Song A"_s);
    EXPECT_EQ(s.followingModel()->rowCount(), 1);
}

TEST_F(FriendsStoreTest, RefreshKeepsTheListsWhenTheReplyFails) {
    seedFriend();
    // Adds two follows to the seeded friend. The first pair has this device follow Sam and the
    // second has Sam follow back, which gives one friend and one follower.
    server.seed(Json::array(), Json::array({Json::array({kMe, kFriend}), Json::array({kFriend, kMe})}));
    FriendsStore &s = startJoined();
    ASSERT_EQ(s.following().size(), 1);
    EXPECT_EQ(s.followerCount(), 1);
    EXPECT_TRUE(log.contains(u"poll OK: 1 friends, 1 followers, first presence=Song A"_s))
        << log.lines().join(u'\n').toStdString();

    QSignalSpy loading(&s, &FriendsStore::isLoadingChanged);
    // Carries a readable count of 4 but no list. The reply is dropped as a whole, so the count
    // stays 1 rather than going half up to date.
    server.route(u"GET"_s, u"/friends/following"_s, 200, R"({"follower_count":4})", 1);
    runTask(s.refreshFollowing());
    EXPECT_EQ(s.following().size(), 1);
    EXPECT_EQ(s.followerCount(), 1);
    EXPECT_FALSE(s.error());
    // Once when loading starts and once when it ends: a failed poll must not leave the indicator
    // on.
    EXPECT_EQ(loading.size(), 2);
    EXPECT_FALSE(s.isLoading());
    EXPECT_TRUE(log.contains(u"poll FAILED: unreadable reply: member \"following\" is missing"_s))
        << log.lines().join(u'\n').toStdString();

    // A list that is present but empty is a valid answer and clears the rows. The missing count is
    // read as 0, so it falls from 1 to 0.
    server.route(u"GET"_s, u"/friends/following"_s, 200, R"({"following":[]})", 1);
    runTask(s.refreshFollowing());
    EXPECT_TRUE(s.following().isEmpty());
    EXPECT_EQ(s.followerCount(), 0);
    EXPECT_TRUE(log.contains(u"poll OK: 0 friends, 0 followers, first presence=nil"_s));
    // The device id travels in the query only, and is never logged.
    for (const FriendsRequest &r : server.requests(u"/friends/following"_s))
        EXPECT_TRUE(r.path.endsWith(u"?device_id="_s + kMe)) << r.path.toStdString();
    // Joins the lines first, so the id is searched for in the log as a whole.
    EXPECT_FALSE(log.lines().join(u'\n').contains(kMe));
}

TEST_F(FriendsStoreTest, AReplyNestedAHundredThousandDeepFailsTheRefreshAndNothingElse) {
    seedFriend();
    server.seed(Json::array(), Json::array({Json::array({kMe, kFriend})}));
    FriendsStore &s = startJoined();
    ASSERT_EQ(s.following().size(), 1);
    // The brackets balance, so this is well-formed JSON of 200,000 bytes, and the refusal comes
    // from its depth and not from a syntax error. A parser that recursed on each level could run
    // out of stack.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    server.route(u"GET"_s, u"/friends/following"_s, 200, deep, 1);
    runTask(s.refreshFollowing());
    // The friend from the first poll is still listed, so the store has survived the reply and kept
    // its state.
    EXPECT_EQ(s.following().size(), 1);
    EXPECT_TRUE(log.contains(u"poll FAILED: unreadable reply: nested too deeply"_s))
        << log.lines().join(u'\n').toStdString();
}

TEST_F(FriendsStoreTest, UnfollowSendsADeleteWithABodyAndRefreshesAfterAnyAnswer) {
    seedFriend();
    server.seed(Json::array(), Json::array({Json::array({kMe, kFriend})}));
    FriendsStore &s = startJoined();
    ASSERT_EQ(s.following().size(), 1);

    runTask(s.unfollow(u"FR1END"_s));
    const auto deletes = server.requests(u"/friends/follow/"_s);
    // Stops here if nothing was sent, because the lines below read the first entry.
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(deletes[0].method, u"DELETE"_s);
    EXPECT_EQ(deletes[0].path, QLatin1String(FriendsServer::kPrefix) + u"/friends/follow/FR1END"_s);
    // The share code travels in the path and this device's id in the body, so the service needs
    // both to know which follow to end.
    EXPECT_EQ(deletes[0].json(), Json({{"device_id", kMe}}));
    EXPECT_EQ(deletes[0].headers.value(u"content-type"_s), u"application/json"_s);
    EXPECT_TRUE(s.following().isEmpty());
    // One poll from joining and one after the unfollow; the next unfollow makes it three.
    EXPECT_EQ(server.count(u"GET"_s, u"/friends/following"_s), 2);

    // An error status without JSON is still an answer: the list is refreshed and nothing shown.
    server.route(u"DELETE"_s, u"/friends/follow/FR1END"_s, 500, "Internal Server Error", 1);
    runTask(s.unfollow(u"FR1END"_s));
    EXPECT_EQ(server.count(u"GET"_s, u"/friends/following"_s), 3);
    EXPECT_FALSE(s.error());
}

TEST_F(FriendsStoreTest, FollowersLoadAndRemovalReloadsBothLists) {
    server.seed(Json::array({{{"device_id", kFriend}, {"display_name", "Sam"}, {"ref", "ref-sam"}}}),
                Json::array({Json::array({kFriend, kMe})}));
    FriendsStore &s = startJoined();
    runTask(s.loadFollowers());
    ASSERT_EQ(s.followers().size(), 1);
    // A follower is identified by its ref; the store does not get to hold the device id.
    EXPECT_EQ(s.followers()[0], (FriendsStore::Follower{u"ref-sam"_s, u"Sam"_s}));
    EXPECT_EQ(s.followersModel()->rowCount(), 1);

    // Taken as a baseline, so the checks count the polls caused by the removals and not those from
    // joining.
    const int polls = server.count(u"GET"_s, u"/friends/following"_s);
    runTask(s.removeFollower(u"ref-sam"_s));
    EXPECT_FALSE(s.error());
    EXPECT_TRUE(s.followers().isEmpty());
    EXPECT_EQ(server.count(u"GET"_s, u"/friends/following"_s), polls + 1);
    EXPECT_EQ(server.state()["blocked"], Json::array({Json::array({kMe, kFriend})}));

    // Not a follower any more: the service says no; both lists are still reloaded.
    runTask(s.removeFollower(u"ref-sam"_s));
    // This text goes with a refusal by the service. When the service cannot be reached, the text
    // also suggests trying again.
    EXPECT_EQ(s.error(), u"Couldn't remove that follower."_s);
    // One explicit load and one reload after each of the two removals, the refused one included: a
    // refusal means the list on screen was out of date.
    EXPECT_EQ(server.count(u"GET"_s, u"/friends/followers"_s), 3);
    EXPECT_EQ(server.count(u"GET"_s, u"/friends/following"_s), polls + 2);
}

TEST_F(FriendsStoreTest, ReportsSendPreparedDetailsAndAnswerTheServiceVerdict) {
    FriendsStore &s = startJoined();
    struct Case {
        const char *name;
        QString details;
        std::optional<QByteArray> reply;
        bool accepted;
        QString sent;
    };
    // Details are cut to 500 characters, so 600 become 500, and a text of blanks and line breaks
    // becomes empty. Without "ok" in the reply the report counts as not accepted, even with a
    // status of 200.
    const QList<Case> cases = {
        {"long details cut at 500", QString(600, u'x'), {}, true, QString(500, u'x')},
        {"only spaces and line breaks", u" \n \t\r\n"_s, {}, true, QString()},
        {"no ok in the reply", u"spam bot"_s, QByteArray("{}"), false, u"spam bot"_s},
        {"an error page", u"spam bot"_s, QByteArray("<html>"), false, u"spam bot"_s},
    };
    for (const Case &c : cases) {
        if (c.reply) server.route(u"POST"_s, u"/friends/report"_s, 200, *c.reply, 1);
        // The verdict is the return value; the store sets no error text here, which leaves the
        // wording to the caller.
        EXPECT_EQ(runTask(s.report(u"ref-x"_s, u"offensive_name"_s, c.details)), c.accepted) << c.name;
        const Json body = server.requests(u"/friends/report"_s).back().json();
        EXPECT_EQ(
            body,
            Json({{"device_id", kMe}, {"ref", "ref-x"}, {"reason", "offensive_name"}, {"details", c.sent}}))
            << c.name;
        EXPECT_FALSE(s.error()) << c.name;
    }
    // requestReport gives back no task to wait for, so its outcome arrives through this signal,
    // with the ref first and then whether it was accepted.
    QSignalSpy finished(&s, &FriendsStore::reportFinished);
    s.requestReport(u"ref-y"_s, u"spam"_s, u"x"_s);
    ASSERT_TRUE(eventually([&] { return finished.size() == 1; }));
    EXPECT_EQ(finished[0][0].toString(), u"ref-y"_s);
    EXPECT_TRUE(finished[0][1].toBool());
}

TEST_F(FriendsStoreTest, APresenceIsPostedOnceWithinFiftySeconds) {
    FriendsStore &s = startJoined();
    // Counted at the service, so a post the store holds back does not show up.
    const auto posts = [&] { return server.count(u"POST"_s, u"/friends/presence"_s); };
    runTask(s.postPresence(u"Lounge"_s, u"Song A"_s, u"B"_s));
    EXPECT_EQ(posts(), 0) << "posted while sharing is off";

    runTask(s.setPresenceOptIn(true));
    struct Step {
        // Added to the time of the step before, not measured from the start.
        std::chrono::milliseconds after;
        QString title;
        int posts;
    };
    // Traced on the clock: a post at 0 s, the same song held back at 10 s and at 49.999 s, sent
    // again at 50 s, and Song B sent at 51 s because its title differs. The counts run 1, 1, 1, 2,
    // 3.
    const QList<Step> steps = {
        {0s, u"Song A"_s, 1},      {10s, u"Song A"_s, 1}, // the same within 50 s
        {39999ms, u"Song A"_s, 1}, {1ms, u"Song A"_s, 2}, // 50 s after the last post
        {1s, u"Song B"_s, 3},                             // a new title goes at once
    };
    for (const Step &step : steps) {
        clock.advance(step.after);
        runTask(s.postPresence(u"Lounge"_s, step.title, u"B"_s));
        EXPECT_EQ(posts(), step.posts) << step.title.toStdString() << " after " << step.after.count();
    }
    EXPECT_EQ(
        server.requests(u"/friends/presence"_s).back().json(),
        Json({{"device_id", kMe}, {"channel", "Lounge"}, {"song_title", "Song B"}, {"song_artist", "B"}}));

    // Switching sharing on again lets the same presence through at once.
    runTask(s.setPresenceOptIn(true));
    // Sharing was already on, but setting it again makes the store forget the last presence, so
    // the same song goes out within the 50 s and the count rises from 3 to 4.
    runTask(s.postPresence(u"Lounge"_s, u"Song B"_s, u"B"_s));
    EXPECT_EQ(posts(), 4);

    // A failed post still counts: the same presence 20 s later is not sent.
    server.route(u"POST"_s, u"/friends/presence"_s, 500, "Internal Server Error", 1);
    // A different channel, so it is sent at once and fails, which makes five. The repeat stays
    // within the 50 s and is held back, so a failing service is not asked again on each call.
    runTask(s.postPresence(u"Marlune Server"_s, u""_s, u""_s));
    clock.advance(20s);
    runTask(s.postPresence(u"Marlune Server"_s, u""_s, u""_s));
    EXPECT_EQ(posts(), 5);

    // A call made while the same post is in flight sends nothing more.
    server.route(u"POST"_s, u"/friends/presence"_s, 200, "{}", 1, 0.5);
    // Runs up to its first suspension, so the presence has to be remembered before the reply
    // arrives. If it were noted afterwards, the second call would send the same post again.
    auto first = s.postPresence(u"Jazz"_s, u"t"_s, u"a"_s);
    runTask(s.postPresence(u"Jazz"_s, u"t"_s, u"a"_s));
    // Finishes the first call before the test ends and its count is checked.
    runTask(std::move(first));
    EXPECT_EQ(posts(), 6);
    EXPECT_FALSE(s.error());
}

TEST_F(FriendsStoreTest, EveryRequestCarriesTheKeyAndJsonHeadersOnlyWithABody) {
    seedFriend();
    FriendsStore &s = startJoined();
    runTask(s.follow(u"FR1END"_s));
    runTask(s.loadFollowers());
    runTask(s.rename(u"X"_s));
    const auto seen = server.requests(u"/friends/"_s);
    // Registration, the follow, the rename, the followers and two polls make six; the event
    // stream's request can come on top, hence a lower bound.
    ASSERT_GE(seen.size(), 6);
    for (const FriendsRequest &r : seen) {
        EXPECT_EQ(r.headers.value(u"x-api-key"_s), u"k3y"_s) << r.path.toStdString();
        // In this store a GET puts its data in the query, while the other methods send a body and
        // so need the content type.
        const bool hasBody = r.method != u"GET";
        EXPECT_EQ(r.headers.contains(u"content-type"_s), hasBody)
            << r.method.toStdString() << " " << r.path.toStdString();
        EXPECT_TRUE(r.path.startsWith(QLatin1String(FriendsServer::kPrefix) + u"/friends/"_s));
    }
    // A wrong key is refused with a 401 whose JSON body has no "ok": judged by that body alone.
    server.configure({{"apiKey", "other"}});
    EXPECT_FALSE(runTask(s.follow(u"FR1END"_s)));
    EXPECT_EQ(s.error(), u"Couldn't follow: unknown error"_s);
}

TEST_F(FriendsStoreTest, AnUnreachableServiceGivesEachOperationItsText) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Read while the server still listens, because a closed one reports port 0. Closing it leaves
    // a local port where nothing answers, so connections are refused at once and the test does not
    // wait for a timeout.
    const quint16 port = closed.serverPort();
    closed.close();
    QProcessEnvironment env;
    env.insert(RuntimeConfig::environmentName(QLatin1String(RuntimeConfig::kApiBaseURL)),
               u"http://127.0.0.1:%1/api"_s.arg(port));
    // Has to be replaced before makeStore, so that the store is built with the unreachable
    // address.
    config = RuntimeConfig(QString(), env);
    save(FriendsStore::kDeviceIdKey, kMe);
    save(FriendsStore::kDisplayNameKey, "Me");
    FriendsStore &s = makeStore();
    runTask(s.start()); // its silent registration fails without a trace
    // The saved id alone makes the device registered; the service is not needed for that, and the
    // saved name is shown as well.
    EXPECT_TRUE(s.registered());
    EXPECT_FALSE(s.error());
    EXPECT_EQ(s.displayName(), u"Me"_s);

    const QString followersText = u"Couldn't load your followers. Try again in a moment."_s;
    // The whole list is compared, so an additional text from a refresh that fails behind the
    // operation would be noticed.
    EXPECT_EQ(errorsDuring(s, [&] { return s.rename(u"New"_s); }),
              QStringList{u"Couldn't change your name right now. Try again in a moment."_s});
    EXPECT_EQ(errorsDuring(s, [&] { return s.setPresenceOptIn(true); }),
              QStringList{u"Couldn't change sharing right now. Try again in a moment."_s});
    EXPECT_EQ(errorsDuring(s, [&] { return s.rotateCode(); }),
              QStringList{u"Couldn't make a new code right now. Try again in a moment."_s});
    EXPECT_EQ(errorsDuring(s, [&] { return s.unfollow(u"FR1END"_s); }),
              QStringList{u"Couldn't unfollow right now. Try again in a moment."_s});
    EXPECT_EQ(errorsDuring(s, [&] { return s.loadFollowers(); }), QStringList{followersText});
    // The removal's own text, then the reload's.
    EXPECT_EQ(errorsDuring(s, [&] { return s.removeFollower(u"r"_s); }),
              (QStringList{u"Couldn't remove that follower. Try again in a moment."_s, followersText}));
    // Follow and report return a bool, which the helper for plain tasks does not take, so their
    // errors are checked by hand.
    EXPECT_FALSE(runTask(s.follow(u"FR1END"_s)));
    EXPECT_EQ(s.error(), u"Couldn't follow right now. Check the code and try again."_s);
    s.clearError();
    EXPECT_FALSE(runTask(s.report(u"r"_s, u"spam"_s, u""_s)));
    EXPECT_FALSE(s.error()) << "a report sets no text";
    // A failed poll leaves its trace in the log and shows no text, since polls run without the
    // user having asked for one.
    EXPECT_TRUE(log.contains(u"poll FAILED: connection refused"_s)) << log.lines().join(u'\n').toStdString();
}

TEST_F(FriendsStoreTest, TermsOnceAcceptedStayAccepted) {
    FriendsStore &first = makeStore();
    EXPECT_FALSE(first.termsAccepted());
    // Connected before accepting, so the one change from false to true is counted.
    QSignalSpy changed(&first, &FriendsStore::termsAcceptedChanged);
    first.acceptTerms();
    EXPECT_TRUE(first.termsAccepted());
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(saved(FriendsStore::kTermsAcceptedKey), Json(true));
    // A new store on the same settings finds the saved flag without having joined.
    EXPECT_TRUE(makeStore().termsAccepted());
}
