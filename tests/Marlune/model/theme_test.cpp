/*
 * Drives the process-wide theme state through its two inputs, the chosen theme and the system's
 * dark appearance, and reads back the palette, identity text and fonts that follow from them. The
 * appearance is stored at all times but affects the palette only under the system theme. Both
 * setters return whether the look's identity changed, so repeating a value returns false. Fonts
 * are built from the theme current at the moment of the call, so a theme has to be applied before
 * asking for one.
 */
#include "Marlune/model/Theme.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFontInfo>

using namespace marlune::app;

namespace {

// The state under test belongs to the process, so each test starts and ends with the light theme
// on a light system. Tests elsewhere in the same program then find a known look as well.
class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        setSystemAppearanceDark(false);
        applyTheme(AppTheme::light);
    }
    void TearDown() override { SetUp(); }
};

} // namespace

// The classic theme is stored as "default", and its own name is not accepted as a stored value.
// Matching is case-sensitive, and unknown text gives no theme instead of a fallback, leaving that
// choice to the caller.
TEST_F(ThemeTest, RawValuesAndBlurbs) {
    EXPECT_EQ(themeFromRawValue(QStringLiteral("default")), AppTheme::classic);
    EXPECT_EQ(themeFromRawValue(QStringLiteral("classic")), std::nullopt);
    EXPECT_EQ(themeFromRawValue(QStringLiteral("Light")), std::nullopt);
    EXPECT_EQ(themeRawValue(AppTheme::classic), QStringLiteral("default"));
    EXPECT_EQ(themeBlurb(AppTheme::paper), QStringLiteral("Warm off-white, serif titles, deep teal. Light."));
}

TEST_F(ThemeTest, PalettesHoldTheirColours) {
    const auto &classic = MarlunePalette::classic();
    EXPECT_EQ(classic.ground, QColor(0x06, 0x09, 0x0F));
    // rgb() leaves transparency out, so the alpha gets its own check.
    EXPECT_EQ(classic.line.rgb(), QColor(0xAA, 0xBE, 0xE6).rgb());
    // The colour stores alpha as an integer, so 0.22 is not exact. The tolerance still rejects an
    // alpha rounded to 8 bits: 56/255 is about 0.2196, off by 0.0004.
    EXPECT_NEAR(classic.line.alphaF(), 0.22, 1e-4);
    EXPECT_EQ(classic.signature.size(), 3);
    EXPECT_EQ(classic.signature[1], (QGradientStop{0.52, QColor(0x9B, 0x7C, 0xFF)}));
    EXPECT_EQ(classic.artRadius, 20);
    // These three looks have a single accent: cyan repeats it, and the signature gradient runs
    // from the accent to itself, so code that paints a gradient gets a flat colour without a
    // special case.
    for (const MarlunePalette *p :
         {&MarlunePalette::paper(), &MarlunePalette::light(), &MarlunePalette::dark()}) {
        EXPECT_EQ(p->cyan, p->accent);
        EXPECT_EQ(p->bright, p->ink);
        EXPECT_EQ(p->signature, (QGradientStops{{0.0, p->accent}, {1.0, p->accent}}));
    }
    EXPECT_EQ(MarlunePalette::dark().onAccent, QColor(0x1A, 0x0F, 0x33));
    EXPECT_TRUE(MarlunePalette::paper().isLight);
    EXPECT_FALSE(MarlunePalette::dark().isLight);
}

TEST_F(ThemeTest, SystemThemeFollowsTheAppearance) {
    // SetUp already applied light, so nothing changes.
    EXPECT_FALSE(applyTheme(AppTheme::light));
    EXPECT_EQ(currentPalette(), MarlunePalette::light());
    // Counts as a change although the palette stays light, because the identity goes from
    // "light-true" to "system-true".
    EXPECT_TRUE(applyTheme(AppTheme::system));
    EXPECT_EQ(themeIdentity(), QStringLiteral("system-true"));
    EXPECT_TRUE(setSystemAppearanceDark(true));
    EXPECT_EQ(currentPalette(), MarlunePalette::dark());
    // The suffix tells whether the resolved palette is light, so it turns over with the appearance
    // while the theme stays the same.
    EXPECT_EQ(themeIdentity(), QStringLiteral("system-false"));
    EXPECT_FALSE(setSystemAppearanceDark(true));
    setSystemAppearanceDark(false);
    EXPECT_EQ(currentPalette(), MarlunePalette::light());
}

TEST_F(ThemeTest, AppearanceIsRememberedForALaterSystemTheme) {
    applyTheme(AppTheme::dark);
    // Has no visible effect under a fixed theme, but the value must be kept: the system theme
    // chosen at the end has no other notice that the system is dark.
    setSystemAppearanceDark(true);
    EXPECT_EQ(currentPalette(), MarlunePalette::dark());
    applyTheme(AppTheme::light);
    EXPECT_EQ(currentPalette(), MarlunePalette::light());
    applyTheme(AppTheme::system);
    EXPECT_EQ(currentPalette(), MarlunePalette::dark());
}

TEST_F(ThemeTest, Identities) {
    const std::pair<AppTheme, const char *> cases[] = {{AppTheme::light, "light-true"},
                                                       {AppTheme::dark, "dark-false"},
                                                       {AppTheme::paper, "paper-true"},
                                                       {AppTheme::classic, "default-false"}};
    for (const auto &[theme, id] : cases) {
        applyTheme(theme);
        EXPECT_EQ(themeIdentity(), QLatin1String(id));
        // Not a test for lightness: dark counts as this look, while paper does not, although its
        // palette is light.
        EXPECT_EQ(isDaylightLook(), theme == AppTheme::light || theme == AppTheme::dark);
    }
}

// The faces are registered when the paper look first asks for a font.
TEST_F(ThemeTest, PaperFontsUseTheBundledFaces) {
    applyTheme(AppTheme::paper);
    // The fonts are created while this table is built, after the paper theme was applied. Weights
    // fold onto the bundled faces: bold becomes SemiBold and light becomes Regular in the sans
    // family, while the title serif has Medium as its lightest result. Headline is SemiBold
    // without being asked.
    const struct {
        QFont font;
        const char *family, *style;
        double size;
    } cases[] = {
        {themedFont(TextStyle::body), "Instrument Sans", "Regular", 17},
        {themedFont(TextStyle::headline), "Instrument Sans", "SemiBold", 17},
        {themedFont(TextStyle::caption2), "Instrument Sans", "Regular", 11},
        {themedFont(TextStyle::title, FontWeight::bold), "Instrument Sans", "SemiBold", 28},
        {themedFont(TextStyle::title, FontWeight::light), "Instrument Sans", "Regular", 28},
        {themedFont(TextStyle::callout, FontWeight::medium), "Instrument Sans", "Medium", 16},
        {titleFont(22, FontWeight::bold), "Newsreader", "SemiBold", 22},
        {titleFont(22, FontWeight::regular), "Newsreader", "Medium", 22},
    };
    for (const auto &c : cases) {
        // Reports the font actually found, not the one requested, so a face that failed to
        // register would show up as a substitute family.
        const QFontInfo info(c.font);
        EXPECT_EQ(info.family(), QLatin1String(c.family)) << c.style;
        EXPECT_EQ(info.styleName(), QLatin1String(c.style)) << c.family;
        EXPECT_EQ(c.font.pointSizeF(), c.size) << c.family << c.style;
    }
    // The paper fonts above have already caused the faces to be registered, so this also shows
    // that a further call still reports all five.
    EXPECT_EQ(loadBundledFonts(), 5);
    EXPECT_EQ(instrumentSansName(FontWeight::black), QStringLiteral("InstrumentSans-SemiBold"));
    EXPECT_EQ(instrumentSansName(FontWeight::thin), QStringLiteral("InstrumentSans-Regular"));

    // Leaving the paper look drops the bundled family, but the point sizes still come from the
    // text style.
    applyTheme(AppTheme::dark);
    EXPECT_NE(QFontInfo(themedFont(TextStyle::body)).family(), QStringLiteral("Instrument Sans"));
    EXPECT_EQ(themedFont(TextStyle::largeTitle).pointSizeF(), 34);
}
