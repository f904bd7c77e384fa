/*
 * Puts the application's theme functions in front of QML as properties and font helpers. The
 * bridge stores no theme state: getters read the current look or palette when asked, and the
 * constructor passes ThemeNotifier's signal on so that bindings read them again. Font requests
 * arrive as texts, which are turned into enums here, with a fallback for unknown ones, and leave
 * with their sizes converted for QML. Changes go the other way, through applyTheme() and
 * setSystemAppearanceDark(), and come back to the views by way of the notifier.
 */
#include "Marlune/ui/ThemeBridge.h"

#include "Marlune/model/Theme.h"

#include <QQmlEngine>

namespace marlune::ui {

using namespace marlune::app;

namespace {

// Fetched anew on each use rather than kept, so a getter called after a change of look sees the
// new palette.
const MarlunePalette &p() {
    return currentPalette();
}

// Gives nullopt for an empty or unknown text, leaving the fallback to the caller: titleFont()
// takes semibold, paperSans() regular, and themedFont() passes the nullopt on.
std::optional<FontWeight> weightFrom(const QString &name) {
    static const std::pair<const char *, FontWeight> kWeights[] = {{"ultraLight", FontWeight::ultraLight},
                                                                   {"thin", FontWeight::thin},
                                                                   {"light", FontWeight::light},
                                                                   {"regular", FontWeight::regular},
                                                                   {"medium", FontWeight::medium},
                                                                   {"semibold", FontWeight::semibold},
                                                                   {"bold", FontWeight::bold},
                                                                   {"heavy", FontWeight::heavy},
                                                                   {"black", FontWeight::black}};
    for (const auto &[text, weight] : kWeights)
        if (name == QLatin1String(text)) return weight;
    return std::nullopt;
}

// "body" is missing from the list on purpose of the fallback: it reaches the last line like any
// unknown text and gets the body style.
TextStyle styleFrom(const QString &name) {
    static const std::pair<const char *, TextStyle> kStyles[] = {
        {"largeTitle", TextStyle::largeTitle},   {"title", TextStyle::title},
        {"title2", TextStyle::title2},           {"title3", TextStyle::title3},
        {"headline", TextStyle::headline},       {"callout", TextStyle::callout},
        {"subheadline", TextStyle::subheadline}, {"footnote", TextStyle::footnote},
        {"caption", TextStyle::caption},         {"caption2", TextStyle::caption2}};
    for (const auto &[text, style] : kStyles)
        if (name == QLatin1String(text)) return style;
    return TextStyle::body;
}

QFont::Weight qtWeight(FontWeight w) {
    // Indexed by the enum's number, so the entries must stay in the order in which FontWeight
    // declares its values, starting at 0; a weight added there needs an entry here, or the index
    // runs past the end.
    static const QFont::Weight kWeights[] = {QFont::ExtraLight, QFont::Thin,      QFont::Light,
                                             QFont::Normal,     QFont::Medium,    QFont::DemiBold,
                                             QFont::Bold,       QFont::ExtraBold, QFont::Black};
    return kWeights[int(w)];
}

// The look's sizes are points used as logical pixels; QML scales point sizes by 96/72.
QFont asLogicalPixels(QFont font) {
    // A size of 17 becomes 12.75 points, which QML shows as 12.75 * 96 / 72 = 17 logical pixels.
    // The font must be sized in points: pointSizeF() is -1 for one sized in pixels.
    font.setPointSizeF(font.pointSizeF() * 0.75);
    return font;
}

} // namespace

ThemeBridge::ThemeBridge(QObject *parent) : QObject(parent) {
    connect(&ThemeNotifier::shared(), &ThemeNotifier::changed, this, &ThemeBridge::changed);
}

ThemeBridge *ThemeBridge::create(QQmlEngine *, QJSEngine *) {
    // Called by the QML engine for its singleton; the engine takes ownership, so the object gets
    // no parent.
    return new ThemeBridge;
}

QString ThemeBridge::theme() const {
    return themeRawValue(currentTheme());
}
QString ThemeBridge::themeIdentity() const {
    // The app:: prefix is needed: inside the class the plain name finds this method first, and the
    // call would recurse.
    return app::themeIdentity();
}
bool ThemeBridge::isDaylightLook() const {
    return app::isDaylightLook();
}
bool ThemeBridge::isPaper() const {
    return currentTheme() == AppTheme::paper;
}
bool ThemeBridge::isClassic() const {
    return currentTheme() == AppTheme::classic;
}
bool ThemeBridge::isLight() const {
    return p().isLight;
}
QColor ThemeBridge::ground() const {
    return p().ground;
}
QColor ThemeBridge::ground2() const {
    return p().ground2;
}
QColor ThemeBridge::card() const {
    return p().card;
}
QColor ThemeBridge::cardHi() const {
    return p().cardHi;
}
QColor ThemeBridge::line() const {
    return p().line;
}
QColor ThemeBridge::ink() const {
    return p().ink;
}
QColor ThemeBridge::dim() const {
    return p().dim;
}
QColor ThemeBridge::faint() const {
    return p().faint;
}
QColor ThemeBridge::bright() const {
    return p().bright;
}
QColor ThemeBridge::tile() const {
    return p().tile;
}
QColor ThemeBridge::accent() const {
    return p().accent;
}
QColor ThemeBridge::accentDeep() const {
    return p().accentDeep;
}
QColor ThemeBridge::onAccent() const {
    return p().onAccent;
}
QColor ThemeBridge::cyan() const {
    return p().cyan;
}
QColor ThemeBridge::coral() const {
    return p().coral;
}
QColor ThemeBridge::barLine() const {
    return p().barLine;
}
QColor ThemeBridge::barBg() const {
    return p().barBg;
}
QVariantList ThemeBridge::signature() const {
    QVariantList out;
    // Flattens the pairs into one list, so two gradient stops give four entries and QML reads them
    // in steps of two.
    for (const auto &[position, colour] : p().signature)
        out << position << colour;
    return out;
}
double ThemeBridge::cardRadius() const {
    return p().cardRadius;
}
double ThemeBridge::artRadius() const {
    return p().artRadius;
}
double ThemeBridge::miniRadius() const {
    return p().miniRadius;
}
double ThemeBridge::tileRadius() const {
    return p().tileRadius;
}

QFont ThemeBridge::themedFont(const QString &style, const QString &weight) const {
    return asLogicalPixels(app::themedFont(styleFrom(style), weightFrom(weight)));
}

QFont ThemeBridge::titleFont(double size, const QString &weight) const {
    return asLogicalPixels(app::titleFont(size, weightFrom(weight).value_or(FontWeight::semibold)));
}

QFont ThemeBridge::paperSans(double size, const QString &weight) const {
    const FontWeight w = weightFrom(weight).value_or(FontWeight::regular);
    // The other looks have no paper face, so they get the system font; the original text is passed
    // on, and an unknown weight there leaves the default font's weight rather than regular.
    if (currentTheme() != AppTheme::paper) return systemFont(size, weight);
    // The paper body face at body size, then resized: the face is what matters, the size is fixed.
    QFont font = app::themedFont(TextStyle::body, w);
    // Replaces the body size instead of scaling it, so asLogicalPixels() does not fit here; the
    // same 0.75 is applied to the requested size.
    font.setPointSizeF(size * 0.75);
    return font;
}

QFont ThemeBridge::systemFont(double size, const QString &weight) const {
    QFont font;
    font.setPointSizeF(size * 0.75);
    if (const auto w = weightFrom(weight)) font.setWeight(qtWeight(*w));
    return font;
}

QString ThemeBridge::instrumentSansName(const QString &weight) const {
    return app::instrumentSansName(weightFrom(weight).value_or(FontWeight::regular));
}

void ThemeBridge::applyTheme(const QString &raw) {
    // Emits nothing itself; the views hear of a change through the notifier connected in the
    // constructor.
    if (const auto theme = themeFromRawValue(raw)) app::applyTheme(*theme);
}

void ThemeBridge::setSystemAppearanceDark(bool dark) {
    app::setSystemAppearanceDark(dark);
}

} // namespace marlune::ui

#include "moc_ThemeBridge.cpp"
