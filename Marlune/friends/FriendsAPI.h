#pragma once
// The wire side of the friends service: the records it sends back (followed users with their
// presence, followers), the reply each request decodes, and the outcome of a request.
// Request bodies use snake-case keys. Reply keys are turned from snake case into camel case before
// they are matched (as "device_id" -> "deviceId"), so a reply written in camel case reads the same.
// A required key that is missing or null, or any key of the wrong type, fails the whole reply (one
// bad element fails a whole list); unknown keys are ignored. HTTP statuses play no part: a reply
// succeeds or fails by its body alone.

#include "Marlune/model/JsonCoding.h"
#include "Marlune/platform/HttpClient.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace marlune::app::friends {

// What a followed user is playing, as their device posted it.
struct Presence {
    QString channel;
    QString songTitle;
    QString songArtist;
    double lastPresenceAt = 0; // the service's stamp; compared, never interpreted
    bool operator==(const Presence &) const = default;
};

// A user this device follows; identified by deviceId.
struct FollowedUser {
    QString deviceId;
    QString shareCode; // names the user in an unfollow
    QString displayName;
    bool presenceOptIn = false;
    std::optional<Presence> presence;
    std::optional<QString> ref;
    // Whom a report of this user names: its ref, else its device id.
    QString reportRef() const { return ref.value_or(deviceId); }
    bool operator==(const FollowedUser &) const = default;
};

// A user who follows this device; identified by ref.
struct Follower {
    QString ref;
    QString displayName;
    bool operator==(const Follower &) const = default;
};

struct RegisterReply {
    QString shareCode;
    QString displayName;
    bool presenceOptIn = false;
};

struct ProfileChangeReply {
    bool updated = false;
    std::optional<QString> shareCode;
    std::optional<QString> displayName;
    std::optional<bool> presenceOptIn;
};

struct NewCodeReply {
    QString shareCode;
};

// Follow and follower removal; a missing "ok" means not done.
struct OutcomeReply {
    std::optional<bool> ok;
    std::optional<QString> reason;
};

struct ReportReply {
    std::optional<bool> ok;
};

// Also the data of the event stream's "snapshot" event.
struct FollowingReply {
    QList<FollowedUser> following;
    std::optional<std::int64_t> followerCount;
};

struct FollowersReply {
    QList<Follower> followers;
};

// Any JSON at all; its content is not used.
struct EmptyResp {};

void from_json(const Json &j, Presence &v);
void from_json(const Json &j, FollowedUser &v);
void from_json(const Json &j, Follower &v);
void from_json(const Json &j, RegisterReply &v);
void from_json(const Json &j, ProfileChangeReply &v);
void from_json(const Json &j, NewCodeReply &v);
void from_json(const Json &j, OutcomeReply &v);
void from_json(const Json &j, ReportReply &v);
void from_json(const Json &j, FollowingReply &v);
void from_json(const Json &j, FollowersReply &v);
void from_json(const Json &j, EmptyResp &v);

// Request bodies: snake-case keys, every key present, no null values.
Json registerRequest(const QString &deviceId, const QString &displayName);
Json renameRequest(const QString &deviceId, const QString &displayName);
Json sharingRequest(const QString &deviceId, bool presenceOptIn);
Json deviceRequest(const QString &deviceId); // a code rotation, an unfollow
Json followRequest(const QString &deviceId, const QString &shareCode);
Json removeFollowerRequest(const QString &deviceId, const QString &ref);
Json reportRequest(const QString &deviceId, const QString &ref, const QString &reason,
                   const QString &details);
Json presenceRequest(const QString &deviceId, const QString &channel, const QString &songTitle,
                     const QString &songArtist);

// A reply key as it is matched: snake case turned into camel case ("share_code" -> "shareCode",
// "SHARE_CODE" -> "shareCode"); a key without inner underscores and the underscores at either end
// are kept as they are.
std::string camelCaseKey(const std::string &key);
// `value` with the keys of every object in it, at any depth, turned into camel case.
Json withCamelCaseKeys(const Json &value);

// Why a friends request failed. description() never holds a URL, a device id or reply content.
class Failure {
public:
    enum class Kind {
        NotConfigured, // no usable service address in the runtime configuration
        Unencodable,   // the request body could not be written
        Transport,     // no HTTP answer (refused, timed out, ...)
        Undecodable,   // an answer whose body is not the expected reply
    };
    static Failure notConfigured() { return Failure(Kind::NotConfigured); }
    static Failure unencodable() { return Failure(Kind::Unencodable); }
    static Failure transport(HttpError error) {
        Failure f(Kind::Transport);
        f.transport_ = std::move(error);
        return f;
    }
    static Failure undecodable(QString detail) {
        Failure f(Kind::Undecodable);
        f.detail_ = std::move(detail);
        return f;
    }

    Kind kind() const { return kind_; }
    bool isCancelled() const {
        return kind_ == Kind::Transport && transport_.kind == HttpError::Kind::Cancelled;
    }
    QString description() const;

private:
    explicit Failure(Kind kind) : kind_(kind) {}
    Kind kind_;
    HttpError transport_;
    QString detail_;
};

// A decoded reply, or why there is none.
template <class T> class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure failure) : value_(std::move(failure)) {}
    explicit operator bool() const { return std::holds_alternative<T>(value_); }
    const T &operator*() const { return std::get<T>(value_); }
    const T *operator->() const { return &std::get<T>(value_); }
    const Failure &failure() const { return std::get<Failure>(value_); }

private:
    std::variant<T, Failure> value_;
};

// Decodes a reply body as T after turning its keys into camel case.
template <class T> Result<T> decodeReply(const QByteArray &body);

namespace detail {
Result<Json> parseReply(const QByteArray &body);
QString describe(const std::exception &error);
} // namespace detail

template <class T> Result<T> decodeReply(const QByteArray &body) {
    Result<Json> parsed = detail::parseReply(body);
    if (!parsed) return parsed.failure();
    try {
        return parsed->template get<T>();
    } catch (const std::exception &error) {
        return Failure::undecodable(detail::describe(error));
    }
}

} // namespace marlune::app::friends
