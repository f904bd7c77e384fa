#pragma once
// The theme as QML sees it: the singleton `Theme` over the current look and palette of
// Marlune/model/Theme.h. Every property shares one NOTIFY signal, emitted once per change of look or
// system appearance, whoever made it. Font helpers answer fonts whose sizes are the look's points
// used as logical pixels.
//
//   import Marlune.Ui
//   Rectangle { color: Theme.ground; radius: Theme.cardRadius }
//   Text { font: Theme.themedFont("footnote"); color: Theme.dim }

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace marlune::ui {

class ThemeBridge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(QString theme READ theme NOTIFY changed FINAL)
    Q_PROPERTY(QString themeIdentity READ themeIdentity NOTIFY changed FINAL)
    Q_PROPERTY(bool isDaylightLook READ isDaylightLook NOTIFY changed FINAL)
    Q_PROPERTY(bool isPaper READ isPaper NOTIFY changed FINAL)
    Q_PROPERTY(bool isClassic READ isClassic NOTIFY changed FINAL)
    Q_PROPERTY(bool isLight READ isLight NOTIFY changed FINAL)
    Q_PROPERTY(QColor ground READ ground NOTIFY changed FINAL)
    Q_PROPERTY(QColor ground2 READ ground2 NOTIFY changed FINAL)
    Q_PROPERTY(QColor card READ card NOTIFY changed FINAL)
    Q_PROPERTY(QColor cardHi READ cardHi NOTIFY changed FINAL)
    Q_PROPERTY(QColor line READ line NOTIFY changed FINAL)
    Q_PROPERTY(QColor ink READ ink NOTIFY changed FINAL)
    Q_PROPERTY(QColor dim READ dim NOTIFY changed FINAL)
    Q_PROPERTY(QColor faint READ faint NOTIFY changed FINAL)
    Q_PROPERTY(QColor bright READ bright NOTIFY changed FINAL)
    Q_PROPERTY(QColor tile READ tile NOTIFY changed FINAL)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed FINAL)
    Q_PROPERTY(QColor accentDeep READ accentDeep NOTIFY changed FINAL)
    Q_PROPERTY(QColor onAccent READ onAccent NOTIFY changed FINAL)
    Q_PROPERTY(QColor cyan READ cyan NOTIFY changed FINAL)
    Q_PROPERTY(QColor coral READ coral NOTIFY changed FINAL)
    Q_PROPERTY(QColor barLine READ barLine NOTIFY changed FINAL)
    Q_PROPERTY(QColor barBg READ barBg NOTIFY changed FINAL)
    // [position, colour, position, colour, ...] of the signature gradient, leading to trailing.
    Q_PROPERTY(QVariantList signature READ signature NOTIFY changed FINAL)
    Q_PROPERTY(double cardRadius READ cardRadius NOTIFY changed FINAL)
    Q_PROPERTY(double artRadius READ artRadius NOTIFY changed FINAL)
    Q_PROPERTY(double miniRadius READ miniRadius NOTIFY changed FINAL)
    Q_PROPERTY(double tileRadius READ tileRadius NOTIFY changed FINAL)
public:
    explicit ThemeBridge(QObject *parent = nullptr);
    static ThemeBridge *create(QQmlEngine *, QJSEngine *);

    QString theme() const;
    QString themeIdentity() const;
    bool isDaylightLook() const;
    bool isPaper() const;
    bool isClassic() const;
    bool isLight() const;
    QColor ground() const;
    QColor ground2() const;
    QColor card() const;
    QColor cardHi() const;
    QColor line() const;
    QColor ink() const;
    QColor dim() const;
    QColor faint() const;
    QColor bright() const;
    QColor tile() const;
    QColor accent() const;
    QColor accentDeep() const;
    QColor onAccent() const;
    QColor cyan() const;
    QColor coral() const;
    QColor barLine() const;
    QColor barBg() const;
    QVariantList signature() const;
    double cardRadius() const;
    double artRadius() const;
    double miniRadius() const;
    double tileRadius() const;

    // style: "largeTitle", "title", "title2", "title3", "headline", "body", "callout", "subheadline",
    // "footnote", "caption", "caption2"; weight: "" (the style's own), "regular", "medium", "semibold", ...
    Q_INVOKABLE QFont themedFont(const QString &style, const QString &weight = {}) const;
    Q_INVOKABLE QFont titleFont(double size, const QString &weight) const;
    // "Paper sans N W": the InstrumentSans face at a fixed size in the paper look, else the system
    // font at that size and weight.
    Q_INVOKABLE QFont paperSans(double size, const QString &weight) const;
    // The system font at a size and weight, whatever the look (the Daylight rows' own fonts).
    Q_INVOKABLE QFont systemFont(double size, const QString &weight = {}) const;
    Q_INVOKABLE QString instrumentSansName(const QString &weight) const;

    // Raw stored texts ("light", "dark", "system", "paper", "default"); an unknown text changes nothing.
    Q_INVOKABLE void applyTheme(const QString &raw);
    Q_INVOKABLE void setSystemAppearanceDark(bool dark);

Q_SIGNALS:
    void changed();
};

} // namespace marlune::ui
