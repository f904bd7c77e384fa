#pragma once
// Text rules of the Genius lyrics source: loose title/artist comparison and turning a song page's
// HTML into plain lyrics. Pure functions; LyricsStore does the requests.

#include <QString>
#include <QStringList>

#include <optional>

namespace marlune::app {

// Lower-cased, "$" read as "s", parenthesised/bracketed parts removed, only letters and digits kept.
QString looseText(const QString &text);
// False when either is empty; else equal or one contains the other.
bool looseTextEquals(const QString &a, const QString &b);
// Loose forms of the names in an artist credit ("A feat. B", "A/B", "A x B" give two names).
QStringList looseArtistNames(const QString &artist);
// Whether a search hit (its title and primary artist name) is the wanted song.
bool geniusHitMatches(const QString &hitTitle, const QString &hitArtist, const QString &wantedTitle,
                      const QString &wantedArtist);

// Inner HTML of each `<div data-lyrics-container="true"` block, in page order; an unclosed block
// is dropped.
QStringList geniusLyricsBlocks(const QString &html);
// Line breaks for <br> and </p>, other tags dropped, a few entities decoded.
QString htmlToText(const QString &html);
// The cleaned lyrics of a song page, or nothing when it has none.
std::optional<QString> geniusPageText(const QString &html);

} // namespace marlune::app
