#pragma once
// The five looks and their palettes, radii and fonts. The current theme and palette belong to the
// main thread (views read them on every redraw); the four palettes are built once, from any thread.
//
//   applyTheme(AppTheme::dark);  currentPalette().accent;  themedFont(TextStyle::body);
// The paper look's bundled faces are registered when it first asks for a font (a QGuiApplication must
// exist by then).

#include <QColor>
#include <QFont>
#include <QGradientStops>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

namespace marlune::app {

enum class AppTheme { light, dark, system, paper, classic };
inline constexpr std::array<AppTheme, 5> kAllThemes{AppTheme::light, AppTheme::dark, AppTheme::system,
                                                    AppTheme::paper, AppTheme::classic};
QString themeRawValue(AppTheme theme);                         // "light" ... "default" for classic
std::optional<AppTheme> themeFromRawValue(const QString &raw); // exact, case-sensitive
QString themeBlurb(AppTheme theme);

struct MarlunePalette {
    QColor ground, ground2, card, cardHi, line, ink, dim, faint, bright, tile, accent, accentDeep, onAccent,
        cyan, coral, barLine, barBg;
    bool isLight = false;
    QGradientStops signature; // leading -> trailing edge
    double cardRadius = 0, artRadius = 0, miniRadius = 0, tileRadius = 0;

    bool operator==(const MarlunePalette &) const = default;

    static const MarlunePalette &classic();
    static const MarlunePalette &paper();
    static const MarlunePalette &light();
    static const MarlunePalette &dark();
};

enum class TextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption,
    caption2
};
enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

// Main-thread state.
AppTheme currentTheme();
bool systemIsDark();
const MarlunePalette &currentPalette();
// Returns whether anything changed (no copy is made when nothing does).
bool applyTheme(AppTheme theme);
bool setSystemAppearanceDark(bool dark);

// Emits changed() once for every applyTheme / setSystemAppearanceDark that changed something, so the
// views' theme object follows changes made by any caller (the settings store, the main window).
class ThemeNotifier : public QObject {
    Q_OBJECT
public:
    static ThemeNotifier &shared();
Q_SIGNALS:
    void changed();
};
bool isDaylightLook();
QString themeIdentity(); // e.g. "light-true", "default-false"

QString instrumentSansName(FontWeight weight);
QFont themedFont(TextStyle style, std::optional<FontWeight> weight = std::nullopt);
QFont titleFont(double pointSize, FontWeight weight);
// Point size of a text style in the system look (the paper look has its own sizes).
double systemPointSize(TextStyle style);

// Registers the bundled InstrumentSans and Newsreader faces once; returns how many loaded.
int loadBundledFonts();

} // namespace marlune::app
