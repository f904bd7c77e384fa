#include "Marlune/platform/LoginQuery.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace marlune::app {

namespace {

QString decoded(QStringView text) {
    return QUrl::fromPercentEncoding(text.toUtf8());
}

bool isKeyOrToken(const QString &name) {
    QString folded = name.toLower();
    folded.remove(u'_').remove(u'-');
    return folded.contains(u"token"_s) || folded.contains(u"apikey"_s);
}

} // namespace

QUrl withoutLoginItems(const QUrl &url, QStringList *values) {
    if (!url.hasQuery()) return url;
    // Split by hand so that every kept item stays exactly as it was encoded.
    const QStringList parts = url.query(QUrl::FullyEncoded).split(u'&');
    QStringList names;
    names.reserve(parts.size());
    for (const QString &part : parts) {
        const qsizetype equals = part.indexOf(u'=');
        names.append(decoded(equals < 0 ? QStringView(part) : QStringView(part).left(equals)));
    }
    const auto has = [&](const QString &name) { return names.contains(name); };
    // The personal server's login: a user with a token and salt, or with a password. Alone, these
    // short names are ordinary parameters (a size, a page) of other addresses.
    const bool personalLogin = has(u"u"_s) && (has(u"t"_s) || has(u"p"_s));
    static const QStringList personalItems{u"u"_s, u"t"_s, u"s"_s, u"p"_s};
    QStringList kept;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!isKeyOrToken(names[i]) && !(personalLogin && personalItems.contains(names[i]))) {
            kept.append(parts[i]);
            continue;
        }
        const qsizetype equals = parts[i].indexOf(u'=');
        if (values && equals >= 0 && equals + 1 < parts[i].size())
            values->append(decoded(QStringView(parts[i]).mid(equals + 1)));
    }
    if (kept.size() == parts.size()) return url;
    QUrl stripped = url;
    stripped.setQuery(kept.isEmpty() ? QString() : kept.join(u'&'), QUrl::StrictMode);
    return stripped;
}

QString withoutLoginItems(const QString &address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) return address;
    const QUrl stripped = withoutLoginItems(url);
    return stripped == url ? address : stripped.toString(QUrl::FullyEncoded);
}

} // namespace marlune::app
