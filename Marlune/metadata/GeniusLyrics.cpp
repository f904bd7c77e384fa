/*
 * Decides whether a search hit is the wanted song and pulls the lyrics out of a song page. For
 * matching, titles and artist credits are first reduced to bare lower-case letters and digits,
 * then compared by containment. For pages, the marked blocks are cut out by counting div tags,
 * each is turned into text, and the joined result loses its page heading and surplus blank lines.
 */
#include "Marlune/metadata/GeniusLyrics.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace marlune::app {

namespace {

constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;

const QRegularExpression &bracketedParts() {
    static const QRegularExpression re(u"\\([^)]*\\)|\\[[^\\]]*\\]"_s, kUnicode);
    return re;
}

// The words need space on both sides, so the x in "alex" does not split, while the signs split
// anywhere. The words are in lower case only, so the text must be lower-cased first.
const QRegularExpression &artistSeparators() {
    static const QRegularExpression re(u"\\s+(feat\\.?|ft\\.?|featuring|with|and|x)\\s+|[/,;&+]"_s, kUnicode);
    return re;
}

// Grapheme clusters in text[0, end): what a reader counts as characters.
qsizetype graphemeCount(const QString &text, qsizetype end) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.left(end));
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace

// Brackets must go before the filter below, which would drop the marks and keep their contents.
// "A$AP (Remix)" becomes "asap"; a text wholly in brackets becomes empty.
QString looseText(const QString &text) {
    QString s = text.toLower();
    s.replace(u'$', u's');
    s.remove(bracketedParts());
    QString out;
    out.reserve(s.size());
    // Walks code points rather than UTF-16 units, so letters outside the basic plane are kept
    // whole.
    for (const char32_t c : s.toUcs4()) {
        if (QChar::isLetterOrNumber(c)) out.append(QString::fromUcs4(&c, 1));
    }
    return out;
}

// Expects text already reduced by looseText(). The empty check matters because every string
// contains the empty one.
bool looseTextEquals(const QString &a, const QString &b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    return a == b || a.contains(b) || b.contains(a);
}

// "Foo feat. Bar & Baz" becomes "foo|bar | baz" and then foo, bar and baz; looseText() removes the
// leftover spaces. A piece without letters or digits gives no name.
QStringList looseArtistNames(const QString &artist) {
    QString s = artist.toLower();
    s.replace(artistSeparators(), u"|"_s);
    QStringList names;
    for (const QString &piece : s.split(u'|', Qt::SkipEmptyParts)) {
        const QString name = looseText(piece);
        if (!name.isEmpty()) names.append(name);
    }
    return names;
}

bool geniusHitMatches(const QString &hitTitle, const QString &hitArtist, const QString &wantedTitle,
                      const QString &wantedArtist) {
    if (!looseTextEquals(looseText(hitTitle), looseText(wantedTitle))) return false;
    const QStringList names = looseArtistNames(wantedArtist);
    // Without a wanted artist the title alone decides; with one, a hit that names no artist is
    // refused.
    if (names.isEmpty()) return true;
    const QString primary = looseText(hitArtist);
    if (primary.isEmpty()) return false;
    for (const QString &name : names) {
        if (name == primary || name.contains(primary) || primary.contains(name)) return true;
    }
    return false;
}

// Matches each marked div with its own closing tag by depth: for "<div>a</div>b</div>" after the
// marker, depth goes 1, 2, 1, 0, and the content is "<div>a</div>b".
QStringList geniusLyricsBlocks(const QString &html) {
    static const QString kMarker = u"<div data-lyrics-container=\"true\""_s;
    static const QString kOpen = u"<div"_s;
    static const QString kClose = u"</div>"_s;
    // The next "<div" and "</div>" at or after the cursor, each searched for again only once the
    // cursor passed it: searching afresh after every tag made a page of unclosed "<div" quadratic.
    // -1: none left; -2: not searched yet.
    qsizetype nextOpen = -2;
    qsizetype nextClose = -2;
    // The remembered positions stay usable from one block to the next because the cursor only
    // moves forward.
    const auto next = [&html](qsizetype &found, const QString &tag, qsizetype cursor) {
        if (found != -1 && found < cursor) found = html.indexOf(tag, cursor);
        return found;
    };
    QStringList blocks;
    qsizetype from = 0;
    while (true) {
        const qsizetype marker = html.indexOf(kMarker, from);
        if (marker < 0) return blocks;
        const qsizetype gt = html.indexOf(u'>', marker + kMarker.size());
        if (gt < 0) return blocks;
        const qsizetype contentStart = gt + 1;
        qsizetype cursor = contentStart;
        int depth = 1;
        while (true) {
            if (cursor >= html.size()) return blocks;
            const qsizetype open = next(nextOpen, kOpen, cursor);
            const qsizetype close = next(nextClose, kClose, cursor);
            if (close < 0) return blocks; // the block never closes
            if (open >= 0 && open < close) {
                ++depth;
                cursor = open + kOpen.size();
                continue;
            }
            if (--depth > 0) {
                cursor = close + kClose.size();
                continue;
            }
            blocks.append(html.mid(contentStart, close - contentStart));
            // Continues after the closing tag, so a marked div nested in this block is not
            // returned a second time.
            from = close + kClose.size();
            break;
        }
    }
}

// Breaks are turned into newlines before the other tags vanish, and entities are decoded last, so
// "&lt;b&gt;" stays as the visible text "<b>" instead of being removed as a tag.
QString htmlToText(const QString &html) {
    static const QRegularExpression lineBreak(u"<br\\s*/?>"_s, kUnicode);
    static const QRegularExpression paragraphEnd(u"</p>"_s, kUnicode);
    static const QRegularExpression anyTag(u"<[^>]+>"_s, kUnicode);
    QString s = html;
    s.replace(lineBreak, u"\n"_s);
    s.replace(paragraphEnd, u"\n\n"_s);
    s.remove(anyTag);
    // "&amp;" first, so a doubly escaped entity decodes twice, as the page's own text intends.
    s.replace(u"&amp;"_s, u"&"_s);
    s.replace(u"&quot;"_s, u"\""_s);
    s.replace(u"&apos;"_s, u"'"_s);
    s.replace(u"&#x27;"_s, u"'"_s);
    s.replace(u"&#39;"_s, u"'"_s);
    s.replace(u"&nbsp;"_s, u" "_s);
    s.replace(u"&lt;"_s, u"<"_s);
    s.replace(u"&gt;"_s, u">"_s);
    return s;
}

std::optional<QString> geniusPageText(const QString &html) {
    static const QRegularExpression lyricsHeader(u"Lyrics\\["_s, kUnicode);
    // Matters when no heading was cut, since a cut text begins with "[". It removes the word and
    // the capitalised names run together with it, as in "TranslationsDeutsch".
    static const QRegularExpression translations(u"^\\s*Translations(?:\\p{Lu}[\\p{Ll}\\p{M}]+)+\\s*"_s,
                                                 kUnicode);
    static const QRegularExpression blankRun(u"\\n{3,}"_s, kUnicode);
    static const QRegularExpression edges(u"^\\s+|\\s+$"_s, kUnicode);
    constexpr qsizetype kHeaderWindow = 1500;

    const QStringList blocks = geniusLyricsBlocks(html);
    if (blocks.isEmpty()) return std::nullopt;
    QStringList parts;
    for (const QString &block : blocks)
        parts.append(htmlToText(block));
    QString text = parts.join(u"\n\n"_s);

    // The page puts "<Title> Lyrics" before the first section label; cut it when it is near the top.
    const QRegularExpressionMatch header = lyricsHeader.match(text);
    if (header.hasMatch()) {
        const qsizetype at = header.capturedStart();
        // There are never more graphemes than UTF-16 units, so the costlier count runs only when
        // the plain offset is not already small enough.
        if (at < kHeaderWindow || graphemeCount(text, at) < kHeaderWindow) {
            // The match ends with the bracket, so one step back keeps it: "Song Lyrics[Verse 1]"
            // becomes "[Verse 1]".
            text = text.mid(header.capturedEnd() - 1);
        }
    }
    text.remove(translations);
    // Breaks at the end of a block add to the two newlines of the join; longer runs shrink to one
    // blank line.
    text.replace(blankRun, u"\n\n"_s);
    text.remove(edges);
    if (text.isEmpty()) return std::nullopt;
    return text;
}

} // namespace marlune::app
