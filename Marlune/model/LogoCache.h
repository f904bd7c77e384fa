#pragma once
// Memoised answers of the core's channel rules, asked for every row on every redraw. Each distinct
// input reaches the core once per process; a failed core call answers the client's default, which
// is remembered like an answer. Callable from any thread (four locks, each held across its core
// call). sxmCanonicalOrder and SxmGenres::group remember only their last list (so a list worked out
// ahead on another thread is a memo hit for the window), and are callable from any thread too.

#include "Marlune/model/Records.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace marlune::app {

namespace LogoCache {

struct Params {
    QString name;
    QString logo;
    QString showName;
    QString showImage;
};
void to_json(Json &j, const Params &p);

QString bestLogoUrl(const QString &name, const QString &logo, const QString &showName = {},
                    const QString &showImage = {});               // default: logo
QString xmSlug(const QString &name);                              // default: ""
QString mcDisplayName(const QString &name);                       // default: name
bool isMusicChoice(const QString &name);                          // default: false
QList<Channel> sxmCanonicalOrder(const QList<Channel> &channels); // default: input order
QString classifyCategory(const QString &categoryName);            // "sxm" / "mc" / "other"
QString crowdKey(const QString &name, const QString &streamURL);  // default: ""

// Forgets every memo (tests only).
void resetForTesting();

} // namespace LogoCache

namespace SxmGenres {

struct Answer {
    QStringList order;
    QMap<QString, QStringList> genresById; // channels with no genre are absent
    bool operator==(const Answer &) const = default;
};
Answer group(const QList<Channel> &channels);
void resetForTesting();

} // namespace SxmGenres

} // namespace marlune::app
