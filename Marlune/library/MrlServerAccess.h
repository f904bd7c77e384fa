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
// How a typed login is sent: as a token of the password and a salt, or as the password itself
// ("p=enc:" + its UTF-8 bytes in hex), which servers without token logins (error 10 or 41) need.
enum class MrlLoginForm { token, password };

// "u=..&t=..&s=..&v=1.16.1&c=marlune-ios&f=json" (the password form: "u=..&p=enc:..&<tail>"); with
// an empty user and password the fallback "u=..&p=..&<tail>" (or the tail alone while no fallback
// login is set).
QString serverAuthQuery(const QString &user, const QString &pass, const QString &salt,
                        const MrlFallbackLogin &fallback, MrlLoginForm form = MrlLoginForm::token);
// "enc:" and the lower-case hex of the password's UTF-8 bytes.
QString encodedPassword(const QString &pass);

// Servers (normalised addresses) that turned the token form of a typed login away in this session:
// every later request to them uses the password form at once. Main thread only.
namespace MrlLoginForms {
MrlLoginForm formFor(const QString &baseURL);
void rememberPasswordForm(const QString &baseURL);
void resetForTesting();
} // namespace MrlLoginForms
// Whether a reply turns the token form away: a failed envelope with error 10 (a required parameter
// is missing: the server knows only "p") or 41 (token login not supported for this user).
bool refusesTokenLogin(const QByteArray &body);
// Whether a reply is an answer rather than a failed envelope (a large body always is).
bool isAnswer(const QByteArray &body);
// Parses a composed request address; nullopt unless it is a valid http(s) URL with a host.
std::optional<QUrl> parseServerURL(const QString &text);

struct MrlServerAccess {
    MrlServerAccess() = default;
    MrlServerAccess(QString normalizedBaseURL, QString user, QString pass, MrlFallbackLogin fallback,
                    MrlLoginForm form = MrlLoginForm::token);

    QString baseURL; // normalised; empty = no server
    QString user;
    QString pass;
    MrlFallbackLogin fallback;

    bool isConfigured() const { return !baseURL.isEmpty(); }
    // A login typed in the settings (else the fallback login, which is always the password form).
    bool hasTypedLogin() const { return !user.isEmpty() || !pass.isEmpty(); }
    MrlLoginForm form() const { return form_; }
    // This configuration with the password form of its typed login.
    MrlServerAccess withPasswordForm() const;
    // The login query of one request: a fresh salt per call in the token form.
    QString requestQuery() const;
    // The login query of media addresses, the same for the same login (computed once).
    const QString &stableQuery() const { return stableQuery_; }
    // The salt and token of the token form (empty without a typed login): they replay the login.
    const QString &stableSalt() const { return stableSalt_; }
    const QString &stableToken() const { return stableToken_; }

    // Empty without a server (cover art: or without an id).
    QString streamURL(const QString &songId) const;
    QString coverArtURL(const QString &coverArtId) const;

private:
    MrlLoginForm form_ = MrlLoginForm::token;
    QString stableQuery_;
    QString stableSalt_;
    QString stableToken_;
};

// The query of media addresses: the fallback form with an empty login; otherwise the given form,
// the token form with the salt of the first 16 digits of md5Hex(salt prefix + pass).
QString stableURLAuthQuery(const QString &user, const QString &pass, const MrlFallbackLogin &fallback,
                           MrlLoginForm form = MrlLoginForm::token);

} // namespace marlune::app
