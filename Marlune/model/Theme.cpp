/*
 * Holds the current theme, the system's dark flag and the palette that follows from them, and
 * builds the palettes and fonts views draw with. applyTheme and setSystemAppearanceDark are the
 * only writers: they update the shared state first and emit ThemeNotifier's changed() afterwards,
 * so a slot already reads the new palette. The fixed palettes are built on first use and copied
 * into the state. themedFont and titleFont look at the theme on each call, so fonts made earlier
 * do not follow a change.
 */
#include "Marlune/model/Theme.h"

#include <QDirIterator>
#include <QFontDatabase>

namespace marlune::app {

namespace {

// Takes 0xRRGGBB. QColor's QRgb constructor ignores the alpha byte, so the opacity has to be set
// separately.
QColor rgb(quint32 hex, double opacity = 1.0) {
    QColor c(QRgb(0xFF000000u | hex));
    c.setAlphaF(float(opacity));
    return c;
}

// Colours are matched to fields by position alone, in the order of the array below. A list must
// hold exactly 17: a shorter one leaves the last fields as invalid colours, a longer one would
// write past the array.
MarlunePalette makePalette(std::initializer_list<QColor> colors, bool isLight, std::array<double, 4> radii) {
    MarlunePalette p;
    QColor *fields[] = {&p.ground,   &p.ground2, &p.card,   &p.cardHi,  &p.line,   &p.ink,
                        &p.dim,      &p.faint,   &p.bright, &p.tile,    &p.accent, &p.accentDeep,
                        &p.onAccent, &p.cyan,    &p.coral,  &p.barLine, &p.barBg};
    int i = 0;
    for (const QColor &c : colors)
        *fields[i++] = c;
    p.isLight = isLight;
    p.cardRadius = radii[0];
    p.artRadius = radii[1];
    p.miniRadius = radii[2];
    p.tileRadius = radii[3];
    // Two equal stops make a flat gradient, so signature can be painted in every look; classic()
    // replaces them.
    p.signature = {{0.0, p.accent}, {1.0, p.accent}};
    return p;
}

// The palette must always be the one paletteFor gives for theme and systemDark, so whoever changes
// either field updates it too. The initial values agree: light theme, light palette.
struct ThemeState {
    AppTheme theme = AppTheme::light;
    bool systemDark = false;
    MarlunePalette palette = MarlunePalette::light();
};

// Built on the first call, so it is ready even for a caller that runs during static
// initialisation.
ThemeState &state() {
    static ThemeState s;
    return s;
}

// Only the system theme looks at systemDark; the other four have a fixed palette.
const MarlunePalette &paletteFor(AppTheme theme, bool systemDark) {
    switch (theme) {
    case AppTheme::paper:
        return MarlunePalette::paper();
    case AppTheme::classic:
        return MarlunePalette::classic();
    case AppTheme::dark:
        return MarlunePalette::dark();
    case AppTheme::system:
        return systemDark ? MarlunePalette::dark() : MarlunePalette::light();
    case AppTheme::light:
        break;
    }
    return MarlunePalette::light();
}

bool isHeavy(FontWeight w) {
    return w == FontWeight::semibold || w == FontWeight::bold || w == FontWeight::heavy ||
           w == FontWeight::black;
}

QFont::Weight qtWeight(FontWeight w) {
    switch (w) {
    case FontWeight::ultraLight:
        return QFont::ExtraLight;
    case FontWeight::thin:
        return QFont::Thin;
    case FontWeight::light:
        return QFont::Light;
    case FontWeight::regular:
        return QFont::Normal;
    case FontWeight::medium:
        return QFont::Medium;
    case FontWeight::semibold:
        return QFont::DemiBold;
    case FontWeight::bold:
        return QFont::Bold;
    case FontWeight::heavy:
        return QFont::ExtraBold;
    case FontWeight::black:
        return QFont::Black;
    }
    return QFont::Normal;
}

// A bundled face by its PostScript-style name ("InstrumentSans-SemiBold" = family + style). The faces
// are registered when the paper look first asks for one: the other looks never use them.
QFont bundledFont(const QString &faceName, double pointSize) {
    // Must precede the lookup below, which can find the bundled families only once they are
    // registered. Later calls just return the stored count.
    loadBundledFonts();
    // The name needs a dash. "InstrumentSans-SemiBold" gives family "Instrument Sans", with a
    // space, and style "SemiBold"; "Newsreader-Medium" keeps its family name unchanged.
    const auto dash = faceName.indexOf(u'-');
    const QString family =
        faceName.left(dash).replace(QStringLiteral("InstrumentSans"), QStringLiteral("Instrument Sans"));
    const QString style = faceName.mid(dash + 1);
    QFont font = QFontDatabase::font(family, style == u"SemiBold" ? QStringLiteral("SemiBold") : style,
                                     int(pointSize));
    font.setFamily(family);
    font.setStyleName(style == u"SemiBold" ? QStringLiteral("SemiBold") : style);
    // QFontDatabase::font takes a whole number of points, so the exact size is set again here:
    // 12.5 was cut to 12 above.
    font.setPointSizeF(pointSize);
    return font;
}

} // namespace

QString themeRawValue(AppTheme theme) {
    switch (theme) {
    case AppTheme::light:
        return QStringLiteral("light");
    case AppTheme::dark:
        return QStringLiteral("dark");
    case AppTheme::system:
        return QStringLiteral("system");
    case AppTheme::paper:
        return QStringLiteral("paper");
    case AppTheme::classic:
        return QStringLiteral("default");
    }
    return QStringLiteral("light");
}

// Searches with themeRawValue itself, so the two directions cannot drift apart as long as
// kAllThemes lists every theme. "classic" finds nothing, since that theme's text is "default".
std::optional<AppTheme> themeFromRawValue(const QString &raw) {
    for (AppTheme t : kAllThemes)
        if (themeRawValue(t) == raw) return t;
    return std::nullopt;
}

QString themeBlurb(AppTheme theme) {
    switch (theme) {
    case AppTheme::light:
        return QStringLiteral("Clean and bright. The default.");
    case AppTheme::dark:
        return QStringLiteral("The same design on black.");
    case AppTheme::system:
        return QStringLiteral("Light or Dark, following your computer's dark mode.");
    case AppTheme::paper:
        return QStringLiteral("Warm off-white, serif titles, deep teal. Light.");
    case AppTheme::classic:
        return QStringLiteral("The original: near-black, violet and cyan.");
    }
    return {};
}

const MarlunePalette &MarlunePalette::classic() {
    // Built in a lambda because the signature must be replaced before the palette becomes const.
    static const MarlunePalette p = [] {
        auto p = makePalette({rgb(0x06090F), rgb(0x0B0F18), rgb(0x1B2230), rgb(0x262E3F), rgb(0xAABEE6, 0.22),
                              rgb(0xEEF2FB), rgb(0xAEB9CE), rgb(0x7684A0), rgb(0xFFFFFF), rgb(0x1B2333),
                              rgb(0x9B7CFF), rgb(0x7D5CF0), rgb(0xFFFFFF), rgb(0x29D3E6), rgb(0xFF6D5A),
                              rgb(0x96AAD2, 0.1), rgb(0x080B12)},
                             false, {13, 20, 16, 10});
        // Coral to violet to cyan, with the accent just past the middle; the other palettes keep
        // the flat signature.
        p.signature = {{0.0, p.coral}, {0.52, p.accent}, {1.0, p.cyan}};
        return p;
    }();
    return p;
}

// Here, as in light() and dark(), cyan repeats accent and bright repeats ink, so views can use
// those fields in any look without bringing in a foreign colour.
const MarlunePalette &MarlunePalette::paper() {
    static const MarlunePalette p =
        makePalette({rgb(0xF4F0E8), rgb(0xECE6DB), rgb(0xFBF8F2), rgb(0xF1EBE0), rgb(0xDED6C8), rgb(0x1E1B17),
                     rgb(0x5E574F), rgb(0x9A9188), rgb(0x1E1B17), rgb(0x2B2723), rgb(0x1F6F73), rgb(0x174F52),
                     rgb(0xF4F0E8), rgb(0x1F6F73), rgb(0xC8523B), rgb(0xDED6C8), rgb(0xECE6DB)},
                    true, {14, 10, 12, 10});
    return p;
}

const MarlunePalette &MarlunePalette::light() {
    static const MarlunePalette p =
        makePalette({rgb(0xFFFFFF), rgb(0xF2F2F7), rgb(0xF2F2F7), rgb(0xE5E5EA), rgb(0xE5E5EA), rgb(0x111114),
                     rgb(0x6E6E73), rgb(0x8E8E93), rgb(0x111114), rgb(0x1C1C1E), rgb(0x6D31E8), rgb(0x5223C2),
                     rgb(0xFFFFFF), rgb(0x6D31E8), rgb(0xE5484D), rgb(0xE5E5EA), rgb(0xF9F9FB)},
                    true, {14, 10, 16, 8});
    return p;
}

// The accent is pale here, so onAccent is a dark violet and not white. The radii equal those of
// light(), so a switch of the system appearance changes colours but no corners.
const MarlunePalette &MarlunePalette::dark() {
    static const MarlunePalette p =
        makePalette({rgb(0x000000), rgb(0x1C1C1E), rgb(0x1C1C1E), rgb(0x2C2C2E), rgb(0x38383A), rgb(0xFFFFFF),
                     rgb(0x98989F), rgb(0x8E8E93), rgb(0xFFFFFF), rgb(0x1C1C1E), rgb(0xB69CFF), rgb(0x9D7BFF),
                     rgb(0x1A0F33), rgb(0xB69CFF), rgb(0xFF6B6B), rgb(0x2C2C2E), rgb(0x121214)},
                    false, {14, 10, 16, 8});
    return p;
}

AppTheme currentTheme() {
    return state().theme;
}
bool systemIsDark() {
    return state().systemDark;
}
// Refers to the state's own copy: a kept reference stays valid but shows the new colours after a
// theme change. Copy the palette to hold on to the old ones.
const MarlunePalette &currentPalette() {
    return state().palette;
}

// Never deleted, so it can still be used while other statics are destroyed at exit. As a QObject
// it belongs to the thread that calls this first.
ThemeNotifier &ThemeNotifier::shared() {
    static auto *notifier = new ThemeNotifier;
    return *notifier;
}

// Compares themes, not palettes: going from light to system on a light desktop still emits and
// returns true, though the colours stay the same.
bool applyTheme(AppTheme theme) {
    auto &s = state();
    if (theme == s.theme) return false;
    s.theme = theme;
    s.palette = paletteFor(theme, s.systemDark);
    Q_EMIT ThemeNotifier::shared().changed();
    return true;
}

// The flag is stored under every theme, so a later switch to system finds the right palette. The
// return value reports a changed flag, even when another theme is active and no signal is sent.
bool setSystemAppearanceDark(bool dark) {
    auto &s = state();
    if (dark == s.systemDark) return false;
    s.systemDark = dark;
    if (s.theme == AppTheme::system) {
        s.palette = dark ? MarlunePalette::dark() : MarlunePalette::light();
        Q_EMIT ThemeNotifier::shared().changed();
    }
    return true;
}

// Tests for the shared design, not for brightness: dark counts, paper does not.
bool isDaylightLook() {
    const auto t = state().theme;
    return t == AppTheme::light || t == AppTheme::dark || t == AppTheme::system;
}

// The second part tells apart the two appearances of the system theme, "system-true" and
// "system-false", whose raw value is the same.
QString themeIdentity() {
    return themeRawValue(state().theme) + u'-' + (state().palette.isLight ? u"true" : u"false");
}

QString instrumentSansName(FontWeight weight) {
    if (isHeavy(weight)) return QStringLiteral("InstrumentSans-SemiBold");
    if (weight == FontWeight::medium) return QStringLiteral("InstrumentSans-Medium");
    return QStringLiteral("InstrumentSans-Regular");
}

// Headline and body share 17 points; themedFont tells them apart by weight.
double systemPointSize(TextStyle style) {
    switch (style) {
    case TextStyle::largeTitle:
        return 34;
    case TextStyle::title:
        return 28;
    case TextStyle::title2:
        return 22;
    case TextStyle::title3:
        return 20;
    case TextStyle::callout:
        return 16;
    case TextStyle::subheadline:
        return 15;
    case TextStyle::footnote:
        return 13;
    case TextStyle::caption:
        return 12;
    case TextStyle::caption2:
        return 11;
    case TextStyle::headline:
    case TextStyle::body:
        break;
    }
    return 17;
}

// Paper swaps the face but keeps the point sizes of the other looks. A headline without a weight
// becomes InstrumentSans-SemiBold at 17 points there, and the default font in DemiBold elsewhere.
QFont themedFont(TextStyle style, std::optional<FontWeight> weight) {
    if (state().theme == AppTheme::paper) {
        const FontWeight w =
            weight.value_or(style == TextStyle::headline ? FontWeight::semibold : FontWeight::regular);
        return bundledFont(instrumentSansName(w), systemPointSize(style));
    }
    QFont font;
    font.setPointSizeF(systemPointSize(style));
    // With no weight given, styles other than headline keep the weight of the application's
    // default font.
    if (weight)
        font.setWeight(qtWeight(*weight));
    else if (style == TextStyle::headline)
        font.setWeight(QFont::DemiBold);
    return font;
}

QFont titleFont(double pointSize, FontWeight weight) {
    if (state().theme == AppTheme::paper) {
        // Regular and medium share one face, as paper titles use only two Newsreader cuts.
        const bool medium = weight == FontWeight::medium || weight == FontWeight::regular;
        return bundledFont(
            medium ? QStringLiteral("Newsreader-Medium") : QStringLiteral("Newsreader-SemiBold"), pointSize);
    }
    QFont font;
    font.setPointSizeF(pointSize);
    font.setWeight(qtWeight(weight));
    return font;
}

int loadBundledFonts() {
    // Runs once, and its count is final: files that failed to load, or a first call that found
    // none, are not tried again.
    static int loaded = [] {
        int n = 0;
        QDirIterator it(QStringLiteral(":/marlune/fonts"), {QStringLiteral("*.ttf")});
        while (it.hasNext())
            if (QFontDatabase::addApplicationFont(it.next()) >= 0) ++n;
        return n;
    }();
    return loaded;
}

} // namespace marlune::app

#include "moc_Theme.cpp"
