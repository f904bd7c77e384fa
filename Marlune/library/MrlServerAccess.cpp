/*
 * Builds server addresses and login queries, and reads failed replies to tell whether the token
 * login was refused. MrlServerAccess derives its stable salt, token and query once, in the
 * constructor; media addresses reuse that query, while requestQuery() builds one per call.
 * MrlLoginForms keeps a process-wide set of servers needing the password form, keyed by base
 * address, so callers must pass the same normalised text when storing and looking up.
 */
#include "Marlune/library/MrlServerAccess.h"

#include "Marlune/library/SubEnvelope.h"
#include "Marlune/platform/RuntimeConfig.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSet>

using namespace Qt::StringLiterals;

namespace marlune::app {

namespace {

// Mixed into the stable salt so media addresses do not carry a salt derived from the password
// alone. Not a secret: every address carries its salt.
constexpr auto kStableSaltPrefix = "marlune-media-url";
// The prefix feeds every stable salt, so editing it changes the media addresses of token logins;
// this check catches an edit that alters its length.
static_assert(std::char_traits<char>::length(kStableSaltPrefix) == 17);

bool keepsUnencoded(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// A high surrogate followed by a low one is stepped over as a pair; any other surrogate makes the
// text unencodable.
bool hasUnpairedSurrogate(const QString &text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate()) return true;
    }
    return false;
}

QString stableSaltOf(const QString &pass) {
    return md5Hex(QLatin1String(kStableSaltPrefix) + pass).left(16);
}

} // namespace

MrlFallbackLogin MrlFallbackLogin::fromConfig(const RuntimeConfig &config) {
    return {config.value(QLatin1String(RuntimeConfig::kPersonalServerUser)),
            config.value(QLatin1String(RuntimeConfig::kPersonalServerPass))};
}

MrlFallbackLogin MrlFallbackLogin::configured() {
    return fromConfig(RuntimeConfig::shared());
}

QString normalizeServerURL(const QString &address) {
    QString text = address.trimmed();
    if (text.isEmpty()) return {};
    if (!text.startsWith(u"http://"_s) && !text.startsWith(u"https://"_s)) {
        // Decoding to UCS-4 first lets a digit outside the basic plane, stored as two UTF-16
        // units, be recognised as a number.
        const char32_t first = QStringView(text).toUcs4().value(0);
        text.prepend(QChar::isNumber(first) ? u"http://"_s : u"https://"_s);
    }
    // The address builders append a path starting with "/rest", so a slash kept here would be
    // doubled.
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

QString mrlQueryEncoded(const QString &value) {
    if (hasUnpairedSurrogate(value)) return value; // cannot be written as UTF-8
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString out;
    // Only a starting size: a euro sign is one UTF-16 unit but becomes nine characters, %E2%82%AC.
    out.reserve(value.size() * 3);
    for (qsizetype i = 0; i < value.size(); ++i) {
        // Checking the high half is enough, since unpaired surrogates were ruled out above.
        const bool pair = value[i].isHighSurrogate() && i + 1 < value.size();
        const char32_t c = pair ? QChar::surrogateToUcs4(value[i], value[i + 1]) : value[i].unicode();
        // Punctuation is not in the kept categories, so "a-b" becomes "a%2Db", while "é" stays as
        // it is.
        if (keepsUnencoded(c)) {
            out.append(value[i]);
            if (pair) out.append(value[i + 1]);
        } else {
            const QByteArray utf8 = QStringView(value).sliced(i, pair ? 2 : 1).toUtf8();
            for (const char byte : utf8) {
                const auto b = static_cast<unsigned char>(byte);
                out.append(u'%');
                out.append(QLatin1Char(kHex[b >> 4]));
                out.append(QLatin1Char(kHex[b & 0xF]));
            }
        }
        if (pair) ++i;
    }
    return out;
}

QString md5Hex(const QString &text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString randomSalt() {
    // Two 32-bit words are 8 bytes, which gives the 16 hex digits.
    quint32 words[2];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

// For example, "aé" has the UTF-8 bytes 61 C3 A9 and becomes "enc:61c3a9".
QString encodedPassword(const QString &pass) {
    return u"enc:"_s + QString::fromLatin1(pass.toUtf8().toHex());
}

QString serverAuthQuery(const QString &user, const QString &pass, const QString &salt,
                        const MrlFallbackLogin &fallback, MrlLoginForm form) {
    const QString tail = QLatin1String(kMrlQueryTail);
    // Both must be empty to reach the fallback; a user name with an empty password is still a
    // typed login.
    if (user.isEmpty() && pass.isEmpty()) {
        if (!fallback.isSet()) return tail;
        // Encoded: a raw "&" in the password would end it at the server.
        return u"u="_s + mrlQueryEncoded(fallback.user) + u"&p="_s + mrlQueryEncoded(fallback.pass) + u'&' +
               tail;
    }
    // "enc:" and hex digits need no encoding; sent as servers document them.
    if (form == MrlLoginForm::password)
        return u"u="_s + mrlQueryEncoded(user) + u"&p="_s + encodedPassword(pass) + u'&' + tail;
    // The token hashes the password followed by the salt, in that order, for the server to repeat.
    // The salt is sent unencoded, so it must hold only characters that are harmless in a query, as
    // the hex salts made here do.
    return u"u="_s + mrlQueryEncoded(user) + u"&t="_s + md5Hex(pass + salt) + u"&s="_s + salt + u'&' + tail;
}

namespace MrlLoginForms {

namespace {
// Created on first use and shared without a lock, hence the main-thread rule.
QSet<QString> &passwordFormServers() {
    static QSet<QString> servers;
    return servers;
}
} // namespace

MrlLoginForm formFor(const QString &baseURL) {
    // An address not remembered, including an empty one, starts with the token form.
    return passwordFormServers().contains(baseURL) ? MrlLoginForm::password : MrlLoginForm::token;
}

void rememberPasswordForm(const QString &baseURL) {
    if (!baseURL.isEmpty()) passwordFormServers().insert(baseURL);
}

void resetForTesting() {
    passwordFormServers().clear();
}

} // namespace MrlLoginForms

namespace {
// A failure envelope is a few hundred bytes; a body larger than this is an answer.
constexpr qsizetype kLargestFailure = 64 * 1024;

// Returns the envelope only for a decodable reply with status "failed". The size is checked first,
// so large bodies are never parsed.
std::optional<SubResponse> failure(const QByteArray &body) {
    if (body.size() > kLargestFailure) return std::nullopt;
    auto envelope = decodeSubEnvelope(body);
    if (!envelope || envelope->subsonicResponse.status != u"failed"_s) return std::nullopt;
    return std::move(envelope->subsonicResponse);
}
} // namespace

bool refusesTokenLogin(const QByteArray &body) {
    const auto failed = failure(body);
    // A failure without an error code says nothing about the login form, so it does not count as a
    // refusal.
    if (!failed || !failed->error || !failed->error->code) return false;
    return *failed->error->code == 10 || *failed->error->code == 41;
}

bool isAnswer(const QByteArray &body) {
    // A body that does not decode as an envelope counts as an answer too.
    return !failure(body);
}

std::optional<QUrl> parseServerURL(const QString &text) {
    const QUrl url(text, QUrl::TolerantMode);
    // QUrl lower-cases the scheme when parsing, so these exact comparisons also accept upper-case
    // input.
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString stableURLAuthQuery(const QString &user, const QString &pass, const MrlFallbackLogin &fallback,
                           MrlLoginForm form) {
    // Matches the constructor's choice of salt, so both give the same query for the same login and
    // form; the fallback form ignores the salt.
    const bool fallbackForm = user.isEmpty() && pass.isEmpty();
    return serverAuthQuery(user, pass, fallbackForm ? QString() : stableSaltOf(pass), fallback, form);
}

MrlServerAccess::MrlServerAccess(QString normalizedBaseURL, QString user_, QString pass_,
                                 MrlFallbackLogin fallback_, MrlLoginForm form)
    : baseURL(std::move(normalizedBaseURL)), user(std::move(user_)), pass(std::move(pass_)),
      fallback(std::move(fallback_)), form_(form) {
    // The parameters have been moved from, so the body reads the members. The salt must come
    // before the token and the query that use it; without a typed login both stay empty.
    if (hasTypedLogin()) {
        stableSalt_ = stableSaltOf(pass);
        stableToken_ = md5Hex(pass + stableSalt_);
    }
    stableQuery_ = serverAuthQuery(user, pass, stableSalt_, fallback, form_);
}

MrlServerAccess MrlServerAccess::withPasswordForm() const {
    // Goes through the constructor again so that the stable query is rebuilt for the new form.
    return MrlServerAccess(baseURL, user, pass, fallback, MrlLoginForm::password);
}

QString MrlServerAccess::requestQuery() const {
    // The salt matters only to the token form; otherwise the result equals stableQuery().
    return serverAuthQuery(user, pass, randomSalt(), fallback, form_);
}

QString MrlServerAccess::streamURL(const QString &songId) const {
    // Only a missing server gives an empty address here; an empty song id does not, unlike in
    // coverArtURL().
    if (baseURL.isEmpty()) return {};
    return baseURL + u"/rest/stream.view?"_s + stableQuery_ + u"&format=raw&id="_s + mrlQueryEncoded(songId);
}

QString MrlServerAccess::coverArtURL(const QString &coverArtId) const {
    if (baseURL.isEmpty() || coverArtId.isEmpty()) return {};
    return baseURL + u"/rest/getCoverArt.view?"_s + stableQuery_ + u"&id="_s + mrlQueryEncoded(coverArtId);
}

} // namespace marlune::app
