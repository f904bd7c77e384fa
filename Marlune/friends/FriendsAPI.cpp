/*
 * Builds the JSON bodies of friends requests and decodes replies into records. A reply body goes
 * through parseReply(), which limits nesting, parses, and rewrites the keys, and then through the
 * from_json overload that get<T>() picks. The overloads therefore look members up in camel case,
 * while the request builders write snake case directly. A member that does not fit throws, and
 * decodeReply() catches that and makes a Failure with the text describe() lets through.
 */
#include "Marlune/friends/FriendsAPI.h"

#include <string_view>
#include <vector>

namespace marlune::app::friends {

namespace {

// Being [[noreturn]], it lets callers go straight on to use the value after a failed check, as
// requireBool() does with *v.
[[noreturn]] void fail(const char *key, const char *what) {
    throw DecodingError(std::string("member \"") + key + "\" " + what);
}

// Missing and null both read as absent, as for the other optional members.
const Json *optionalMember(const Json &object, const char *key) {
    // find() on a JSON value that is not an object just returns end(). Without this check a reply
    // such as [] would decode as an OutcomeReply with every member absent.
    json::expectObject(object, "reply");
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    // Points into `object`, so the result is usable only while that value lives.
    return &*it;
}

std::optional<bool> optionalBool(const Json &object, const char *key) {
    const Json *v = optionalMember(object, key);
    if (!v) return std::nullopt;
    // Checked before get<bool>() so that the error is a DecodingError, whose text describe()
    // keeps. 0, 1 and "true" are refused, not converted.
    if (!v->is_boolean()) fail(key, "is not a boolean");
    return v->get<bool>();
}

bool requireBool(const Json &object, const char *key) {
    const std::optional<bool> v = optionalBool(object, key);
    if (!v) fail(key, "is missing");
    return *v;
}

template <class T> QList<T> requireList(const Json &object, const char *key) {
    QList<T> items;
    // get<T>() finds the from_json overload for T. An exception from one element leaves the loop,
    // and the partly filled list is dropped.
    for (const Json &element : json::requireArray(object, key))
        items.append(element.get<T>());
    return items;
}

QString lowered(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size())).toLower();
}

} // namespace

void from_json(const Json &j, Presence &v) {
    json::expectObject(j, "presence");
    v.channel = json::requireString(j, "channel");
    v.songTitle = json::requireString(j, "songTitle");
    v.songArtist = json::requireString(j, "songArtist");
    v.lastPresenceAt = json::requireNumber(j, "lastPresenceAt");
}

void from_json(const Json &j, FollowedUser &v) {
    json::expectObject(j, "followed user");
    v.deviceId = json::requireString(j, "deviceId");
    v.shareCode = json::requireString(j, "shareCode");
    v.displayName = json::requireString(j, "displayName");
    v.presenceOptIn = requireBool(j, "presenceOptIn");
    // Clears what an earlier decode may have left in v, since an absent presence skips the
    // assignment below.
    v.presence.reset();
    if (const Json *presence = optionalMember(j, "presence")) v.presence = presence->get<Presence>();
    v.ref = json::optionalString(j, "ref");
}

void from_json(const Json &j, Follower &v) {
    json::expectObject(j, "follower");
    v.ref = json::requireString(j, "ref");
    v.displayName = json::requireString(j, "displayName");
}

void from_json(const Json &j, RegisterReply &v) {
    v.shareCode = json::requireString(j, "shareCode");
    v.displayName = json::requireString(j, "displayName");
    v.presenceOptIn = requireBool(j, "presenceOptIn");
}

void from_json(const Json &j, ProfileChangeReply &v) {
    v.updated = requireBool(j, "updated");
    v.shareCode = json::optionalString(j, "shareCode");
    v.displayName = json::optionalString(j, "displayName");
    v.presenceOptIn = optionalBool(j, "presenceOptIn");
}

void from_json(const Json &j, NewCodeReply &v) {
    v.shareCode = json::requireString(j, "shareCode");
}

// An absent "ok" stays distinct from false here; giving it a meaning is left to the caller.
void from_json(const Json &j, OutcomeReply &v) {
    v.ok = optionalBool(j, "ok");
    v.reason = json::optionalString(j, "reason");
}

void from_json(const Json &j, ReportReply &v) {
    v.ok = optionalBool(j, "ok");
}

void from_json(const Json &j, FollowingReply &v) {
    v.following = requireList<FollowedUser>(j, "following");
    v.followerCount = json::optionalInt(j, "followerCount");
}

void from_json(const Json &j, FollowersReply &v) {
    v.followers = requireList<Follower>(j, "followers");
}

// Accepts any value, but decodeReply() parses the body first, so one that is not JSON still fails.
void from_json(const Json &, EmptyResp &) {}

Json registerRequest(const QString &deviceId, const QString &displayName) {
    // A brace list becomes an object only if each element is a pair that starts with a string;
    // otherwise Json builds an array.
    return {{"device_id", deviceId}, {"display_name", displayName}};
}

// Shares the register body, so a key changed there changes in renames too.
Json renameRequest(const QString &deviceId, const QString &displayName) {
    return registerRequest(deviceId, displayName);
}

Json sharingRequest(const QString &deviceId, bool presenceOptIn) {
    return {{"device_id", deviceId}, {"presence_opt_in", presenceOptIn}};
}

Json deviceRequest(const QString &deviceId) {
    // Starting from Json::object() fixes the type, instead of leaving it to be deduced from a
    // brace list with a single pair.
    Json body = Json::object();
    body["device_id"] = deviceId;
    return body;
}

Json followRequest(const QString &deviceId, const QString &shareCode) {
    return {{"device_id", deviceId}, {"share_code", shareCode}};
}

Json removeFollowerRequest(const QString &deviceId, const QString &ref) {
    return {{"device_id", deviceId}, {"ref", ref}};
}

Json reportRequest(const QString &deviceId, const QString &ref, const QString &reason,
                   const QString &details) {
    return {{"device_id", deviceId}, {"ref", ref}, {"reason", reason}, {"details", details}};
}

Json presenceRequest(const QString &deviceId, const QString &channel, const QString &songTitle,
                     const QString &songArtist) {
    return {{"device_id", deviceId},
            {"channel", channel},
            {"song_title", songTitle},
            {"song_artist", songArtist}};
}

// Sets the outer underscores aside, joins the words between them and puts the underscores back:
// "_share_code_" has first 1 and last 10, so the core "share_code" becomes "shareCode" and the
// result is "_shareCode_".
std::string camelCaseKey(const std::string &key) {
    const auto first = key.find_first_not_of('_');
    // An empty key or one of underscores only has no core to cut out.
    if (first == std::string::npos) return key;
    const auto last = key.find_last_not_of('_');
    const std::string_view core = std::string_view(key).substr(first, last - first + 1);
    // Returns before any lowering, otherwise a key already in camel case, "deviceId", would become
    // "deviceid".
    if (core.find('_') == std::string_view::npos) return key;

    std::vector<std::string_view> words;
    // min() turns npos into the end of the core, and at = end + 1 then ends the loop. Doubled
    // underscores give an empty word, which is skipped: "a__b" yields "a" and "b", joined as "aB".
    for (std::size_t at = 0; at <= core.size();) {
        const std::size_t end = std::min(core.find('_', at), core.size());
        if (end > at) words.push_back(core.substr(at, end - at));
        at = end + 1;
    }
    // The core starts and ends with a character other than "_", so words is not empty here.
    QString joined = lowered(words.front());
    for (std::size_t i = 1; i < words.size(); ++i) {
        const QString word = lowered(words[i]);
        // Each word was lowered whole, so a capital inside one is lost: "share_codeId" gives
        // "shareCodeid".
        joined += word.left(1).toUpper() + word.mid(1);
    }
    return key.substr(0, first) + joined.toStdString() + key.substr(last + 1);
}

Json withCamelCaseKeys(const Json &value) {
    if (value.is_object()) {
        Json out = Json::object();
        // Two keys can meet in one name, as "device_id" and "deviceId" do; the one visited later
        // overwrites the other.
        for (auto it = value.begin(); it != value.end(); ++it)
            out[camelCaseKey(it.key())] = withCamelCaseKeys(it.value());
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json &element : value)
            out.push_back(withCamelCaseKeys(element));
        return out;
    }
    return value;
}

QString Failure::description() const {
    switch (kind_) {
    case Kind::NotConfigured:
        return QStringLiteral("the service address is not configured");
    case Kind::Unencodable:
        return QStringLiteral("the request could not be encoded");
    case Kind::Transport:
        return transport_.message();
    case Kind::Undecodable:
        break;
    }
    // Reached for Undecodable alone. A detail reads like "unreadable reply: not JSON"; it is empty
    // when describe() held the exception's text back.
    return detail_.isEmpty() ? QStringLiteral("unreadable reply")
                             : QStringLiteral("unreadable reply: ") + detail_;
}

namespace detail {

Result<Json> parseReply(const QByteArray &body) {
    // withCamelCaseKeys recurses once per level.
    if (json::nestsDeeperThan(body)) return Failure::undecodable(QStringLiteral("nested too deeply"));
    // Runs after the nesting check, which works on the raw bytes before a tree is built.
    std::optional<Json> parsed = json::parse(body);
    if (!parsed) return Failure::undecodable(QStringLiteral("not JSON"));
    return withCamelCaseKeys(*parsed);
}

QString describe(const std::exception &error) {
    // Our decoders name the member and never its value; other exceptions may quote the body.
    if (dynamic_cast<const DecodingError *>(&error)) return QString::fromUtf8(error.what());
    return QString();
}

} // namespace detail

} // namespace marlune::app::friends
