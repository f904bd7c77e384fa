#pragma once
// The window's tab set: the visible tabs in order, their titles and symbols, and the item lists of
// the two tab bars, recomputed from the stored preferences and two store facts (Music Choice has
// started loading, Plex is on). `visibleTabsChanged` fires only when the list (or a title) really
// changes. Main thread only.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace marlune::app {

class WindowPreferences;

class TabModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the window controller's tabs")
    Q_PROPERTY(QList<int> visibleTabs READ visibleTabs NOTIFY visibleTabsChanged FINAL)
    // [{tag, label}] for the top tab bar.
    Q_PROPERTY(QVariantList tabItems READ tabItems NOTIFY visibleTabsChanged FINAL)
    // [{tag, shortTitle, systemImage}] for the bottom tab bar and the More list.
    Q_PROPERTY(QVariantList tabIcons READ tabIcons NOTIFY visibleTabsChanged FINAL)
    // Every tab's title by tab number, for bindings that follow a renamed section at once.
    Q_PROPERTY(QStringList shortTitles READ shortTitles NOTIFY visibleTabsChanged FINAL)
public:
    explicit TabModel(WindowPreferences &preferences, QObject *parent = nullptr);

    const QList<int> &visibleTabs() const { return visible_; }
    QVariantList tabItems() const;
    QVariantList tabIcons() const;
    QStringList shortTitles() const;

    // The title the window shows for a tab (its own stored section names).
    Q_INVOKABLE QString tabShortTitle(int tab) const;
    Q_INVOKABLE QString tabSystemImage(int tab) const;
    // The stored default tab when visible, else the first visible tab, else 0.
    Q_INVOKABLE int initialTab() const;

    void setMusicChoiceStarted(bool started);
    void setPlexEnabled(bool enabled);

Q_SIGNALS:
    void visibleTabsChanged();

private:
    void recompute();

    WindowPreferences &preferences_;
    bool musicChoiceStarted_ = false;
    bool plexEnabled_ = false;
    QList<int> visible_;
    QString satelliteTitle_;
    QString musicTitle_;
};

} // namespace marlune::app
