/*
 * Checks the steps that turn a search hit and its page into lyrics: texts are reduced to a loose
 * form, hits are accepted by comparing those forms, lyrics blocks are cut out of the HTML, and
 * their markup becomes plain text. The tests go from the small functions to whole pages, ending
 * with a recorded one. Everything is called directly on strings, without a server or an event
 * loop.
 */
#include "Marlune/metadata/GeniusLyrics.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace marlune::app;
using namespace Qt::StringLiterals;

TEST(GeniusLyrics, LooseTextKeepsLettersAndDigitsOutsideBrackets) {
    // The dollar sign counts as an s, so Ca$h meets Cash, while accented letters stay as they are.
    // A text can end up empty, which looseTextEquals treats as equal to nothing.
    const QList<std::pair<QString, QString>> cases = {
        {u"Night Song (Live)"_s, u"nightsong"_s},
        {u"Night Song [Remix]"_s, u"nightsong"_s},
        {u"Ca$h Flow"_s, u"cashflow"_s},
        {u"Café Ü 101!"_s, u"caféü101"_s},
        {u"?!..."_s, u""_s},
        {u"(only brackets)"_s, u""_s},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(looseText(in), out) << qPrintable(in);
}

TEST(GeniusLyrics, LooseEqualityNeedsTwoNonEmptyTexts) {
    EXPECT_TRUE(looseTextEquals(u"nightsong"_s, u"nightsong"_s));
    // One text within the other is enough, in either direction. An empty text lies within any
    // other, so it needs its own refusal.
    EXPECT_TRUE(looseTextEquals(u"nightsongextended"_s, u"nightsong"_s));
    EXPECT_TRUE(looseTextEquals(u"song"_s, u"nightsong"_s));
    EXPECT_FALSE(looseTextEquals(u""_s, u""_s));
    EXPECT_FALSE(looseTextEquals(u"a"_s, u""_s));
    EXPECT_FALSE(looseTextEquals(u"day"_s, u"night"_s));
}

TEST(GeniusLyrics, ArtistCreditsSplitIntoNames) {
    // An x splits only as a word of its own, so Xavier stays whole, and the empty pieces between
    // bare separators are dropped.
    const QList<std::pair<QString, QStringList>> cases = {
        {u"Alpha feat. Beta"_s, {u"alpha"_s, u"beta"_s}},
        {u"Alpha ft Beta"_s, {u"alpha"_s, u"beta"_s}},
        {u"Alpha/Beta"_s, {u"alpha"_s, u"beta"_s}},
        {u"Alpha x Beta"_s, {u"alpha"_s, u"beta"_s}},
        {u"Xavier"_s, {u"xavier"_s}},
        {u"Alpha & Beta, Gamma; Delta + Eps"_s, {u"alpha"_s, u"beta"_s, u"gamma"_s, u"delta"_s, u"eps"_s}},
        {u"Simon and Garfunkel"_s, {u"simon"_s, u"garfunkel"_s}},
        {u""_s, {}},
        {u" / , "_s, {}},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(looseArtistNames(in), out) << qPrintable(in);
}

TEST(GeniusLyrics, HitMustAgreeOnTitleAndPrimaryArtist) {
    struct Case {
        QString hitTitle, hitArtist, title, artist;
        bool accepted;
    };
    // Titles must agree and a credited name must be shared: Beta is found in Alpha feat. Beta. A
    // hit without an artist passes when the request has none either. The title ?! has no letters
    // to compare, so it matches nothing.
    const QList<Case> cases = {
        {u"Night Song"_s, u"Alpha"_s, u"Night Song (Live)"_s, u"Alpha"_s, true},
        {u"night song"_s, u"Alpha"_s, u"Night Song [Remix]"_s, u"Alpha"_s, true},
        {u"Cash Flow"_s, u"Alpha"_s, u"Ca$h Flow"_s, u"Alpha"_s, true},
        {u"Night Song"_s, u"Beta"_s, u"Night Song"_s, u"Alpha feat. Beta"_s, true},
        {u"Night Song"_s, u"Alpha/Beta"_s, u"Night Song"_s, u"Alpha/Beta"_s, true},
        {u"Night Song"_s, u"Gamma"_s, u"Night Song"_s, u"Alpha"_s, false},
        {u"Night Song"_s, u""_s, u"Night Song"_s, u"Alpha"_s, false},
        {u"Night Song"_s, u""_s, u"Night Song"_s, u""_s, true},
        {u"Day Song"_s, u"Alpha"_s, u"Night Song"_s, u"Alpha"_s, false},
        {u"Anything"_s, u"Alpha"_s, u"?!"_s, u"Alpha"_s, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(geniusHitMatches(c.hitTitle, c.hitArtist, c.title, c.artist), c.accepted)
            << qPrintable(c.hitTitle + u" / "_s + c.hitArtist + u" vs "_s + c.title + u" / "_s + c.artist);
    }
}

TEST(GeniusLyrics, BlocksFollowNestedDivs) {
    const QString page = u"<div data-lyrics-container=\"true\" class=\"x\">a<div>b</div>c</div>"
                         u"<div>no</div><div data-lyrics-container=\"true\">d</div>"_s;
    EXPECT_EQ(geniusLyricsBlocks(page), (QStringList{u"a<div>b</div>c"_s, u"d"_s}));
}

TEST(GeniusLyrics, UnclosedBlockGivesNothing) {
    // Without its closing tag a block is dropped rather than cut at the end of the page.
    EXPECT_TRUE(geniusLyricsBlocks(u"<div data-lyrics-container=\"true\">a<div>b</div>"_s).isEmpty());
    EXPECT_TRUE(geniusLyricsBlocks(u"<div data-lyrics-container=\"true\""_s).isEmpty());
    EXPECT_FALSE(geniusPageText(u"<p>no lyrics here</p>"_s).has_value());
}

TEST(GeniusLyrics, BlocksOfAnyShapeAreFoundInOnePass) {
    const QString m = u"<div data-lyrics-container=\"true\">"_s;
    // Searching the rest of the page again for each of these 40000 openings would take quadratic
    // time.
    const QString manyOpen = QString(u"<div"_s).repeated(40000);
    // Surplus closing tags outside a block are ignored, a broken block leaves those before it
    // intact, and a container inside another stays part of the outer one: three nested openings
    // give one block, not three.
    const struct {
        QString page;
        QStringList blocks;
    } cases[] = {
        {m + u"a</div></div></div>"_s + m + u"b</div>"_s, {u"a"_s, u"b"_s}},
        {m + u"a<div>b</div><div>c<div>d</div></div>e</div>x"_s,
         {u"a<div>b</div><div>c<div>d</div></div>e"_s}},
        {m + u"a</div>"_s + m + u"b<div>c</div>"_s, {u"a"_s}},
        {m + u"a<div><div></div>"_s, {}},
        {m + manyOpen, {}},
        {m + u"a</div>"_s + m + manyOpen + u"</div>"_s, {u"a"_s}},
        {QString(m).repeated(3) + u"a</div></div></div>"_s, {m + m + u"a</div></div>"_s}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(geniusLyricsBlocks(c.page), c.blocks) << c.page.left(200).toStdString();
}

TEST(GeniusLyrics, HtmlToTextBreaksLinesAndDecodesEntities) {
    EXPECT_EQ(htmlToText(u"a<br>b<br/>c<br />d</p>e<i>f</i>"_s), u"a\nb\nc\nd\n\nef"_s);
    // &amp;lt; comes out as <, so the text left by &amp; is decoded once more, while &copy; stays
    // as written.
    EXPECT_EQ(htmlToText(u"&amp;&quot;&apos;&#x27;&#39;&nbsp;&lt;&gt;&amp;lt;&copy;"_s),
              u"&\"''' <><&copy;"_s);
}

TEST(GeniusLyrics, PageTextStartsAtTheFirstSectionAndCollapsesBlankRuns) {
    // The words before the first bracketed section are page heading and are dropped. Four breaks
    // leave three empty lines, which shrink to one.
    const QString page = u"<div data-lyrics-container=\"true\">TranslationsEnglishDeutsch Night Song Lyrics"
                         u"[Verse 1]<br>one<br><br><br><br>two</div>"_s;
    EXPECT_EQ(geniusPageText(page), std::optional(u"[Verse 1]\none\n\ntwo"_s));
}

TEST(GeniusLyrics, HeaderFarDownIsKept) {
    // After 1600 letters the same kind of heading is no longer taken for one, so long text before
    // a late bracket isn't lost.
    const QString filler(1600, u'a');
    const QString page = u"<div data-lyrics-container=\"true\">"_s + filler + u" Lyrics[x]</div>"_s;
    EXPECT_EQ(geniusPageText(page), std::optional(filler + u" Lyrics[x]"_s));
}

TEST(GeniusLyrics, TranslationsHeaderIsRemovedAtTheStart) {
    const QString page = u"<div data-lyrics-container=\"true\">  TranslationsEspañolFrançais\nhello</div>"_s;
    EXPECT_EQ(geniusPageText(page), std::optional(u"hello"_s));
}

TEST(GeniusLyrics, BlankBlocksGiveNothing) {
    EXPECT_FALSE(geniusPageText(u"<div data-lyrics-container=\"true\"> <br> </div>"_s).has_value());
}

TEST(GeniusLyrics, RecordedPage) {
    QFile file(QStringLiteral(METADATA_FIXTURES_DIR "/metadata/genius_song.html"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(
        geniusPageText(QString::fromUtf8(file.readAll())),
        std::optional(u"[Verse 1]\nLights go down & the city hums\nWe're \"awake\"inner till the morning "
                      u"comes\n\n[Chorus]\nNight song, night song\n\n<fade>"_s));
}
