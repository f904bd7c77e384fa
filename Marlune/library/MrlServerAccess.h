#pragma once
// Addresses and logins of the personal media server: the normalised server address, the login
// query (a fresh salt and token per request, a stable pair for media addresses so the same song
// always has the same address), and the stream and cover-art addresses. MrlServerAccess is a
// plain value (one configuration's snapshot), so workers can build song rows with it.

#include <QString>
#include <QUrl>

#include <optional>

namespace marlune::app {

class RuntimeConfig;

// The login sent when the settings hold neither a user name nor a password. A runtime setting
// (personalServerUser / personalServerPass), empty unless configured; sent only when set.
struct MrlFallbackLogin {
    QString user;
    QString pass;
    bool isSet() const { return !user.isEmpty() || !pass.isEmpty(); }
    static MrlFallbackLogin fromConfig(const RuntimeConfig &config);
    // From the process-wide runtime configuration.
    static MrlFallbackLogin configured();
};

// API version, client name and reply format, after every login query.
inline constexpr auto kMrlQueryTail = "v=1.16.1&c=marlune-ios&f=json";

// Trims white space, adds "http://" before an address starting with a digit and "https://" before
// any other without an exact lower-case http or https scheme, drops trailing "/".
QString normalizeServerURL(const QString &address);
// Percent-encodes one query value: letters, marks and digits of any script stay; everything else
// becomes %XX of its UTF-8 bytes (upper-case hex), so "&", "+", "=" and spaces cannot end it.
QString mrlQueryEncoded(const QString &value);
// 32 lower-case hex digits of the MD5 of the text's UTF-8 bytes.
QString md5Hex(const QString &text);
// 16 lower-case hex digits from the system's secure random source.
QString randomSalt();
// "u=..&t=..&s=..&v=1.16.1&c=marlune-ios&f=json"; with an empty user and password the fallback
// "u=..&p=..&<tail>" (or the tail alone while no fallback login is set).
QString serverAuthQuery(const QString &user, const QString &pass, const QString &salt,
                        const MrlFallbackLogin &fallback);
// Parses a composed request address; nullopt unless it is a valid http(s) URL with a host.
std::optional<QUrl> parseServerURL(const QString &text);

struct MrlServerAccess {
    MrlServerAccess() = default;
    MrlServerAccess(QString normalizedBaseURL, QString user, QString pass, MrlFallbackLogin fallback);

    QString baseURL; // normalised; empty = no server
    QString user;
    QString pass;
    MrlFallbackLogin fallback;

    bool isConfigured() const { return !baseURL.isEmpty(); }
    // The login query of media addresses, the same for the same login (computed once).
    const QString &stableQuery() const { return stableQuery_; }
    // The salt and token inside stableQuery() (empty for the fallback form): they replay the login.
    const QString &stableSalt() const { return stableSalt_; }
    const QString &stableToken() const { return stableToken_; }

    // Empty without a server (cover art: or without an id).
    QString streamURL(const QString &songId) const;
    QString coverArtURL(const QString &coverArtId) const;

private:
    QString stableQuery_;
    QString stableSalt_;
    QString stableToken_;
};

// The query of media addresses: the fallback form with an empty login; otherwise the token form
// whose salt is the first 16 digits of md5Hex(salt prefix + pass).
QString stableURLAuthQuery(const QString &user, const QString &pass, const MrlFallbackLogin &fallback);

} // namespace marlune::app
