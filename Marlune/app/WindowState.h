/*
 * Holds the window's view state as plain fields, each with a getter, a setter and a change signal
 * for QML bindings. The setters go through assign(), which stores and signals only a value that
 * differs, so C++ and QML can both write without causing needless updates. The fields do not
 * influence each other: opening one sheet closes no other, and code that needs such a rule has to
 * set both. WindowControls, for example, listens to the tab and the satellite genre and writes the
 * sheet and settings flags.
 */
#pragma once
// The main window's view state: what every layout shows and the handlers change, living as long as
// the window and starting at these values at every launch. Only values; the rules that change them
// are the controller's units. An empty text stands for "none" where the value is optional (genres,
// channel ids and notices are never empty). Main thread only.

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace marlune::app {

// To add a value, add the property, getter, setter, signal and a field with its initial value
// together; the setter must pass the same signal that the property names in NOTIFY, or its
// bindings will not refresh.
class WindowState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the window controller's state")
    Q_PROPERTY(int activeTab READ activeTab WRITE setActiveTab NOTIFY activeTabChanged FINAL)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged FINAL)
    Q_PROPERTY(bool searchFieldFocused READ searchFieldFocused WRITE setSearchFieldFocused NOTIFY
                   searchFieldFocusedChanged FINAL)
    Q_PROPERTY(bool paperSearchOpen READ paperSearchOpen WRITE setPaperSearchOpen NOTIFY
                   paperSearchOpenChanged FINAL)
    Q_PROPERTY(QString macGenre READ macGenre WRITE setMacGenre NOTIFY macGenreChanged FINAL)
    Q_PROPERTY(QString paperGenre READ paperGenre WRITE setPaperGenre NOTIFY paperGenreChanged FINAL)
    Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY showSettingsChanged FINAL)
    Q_PROPERTY(bool settingsAtMarlune READ settingsAtMarlune WRITE setSettingsAtMarlune NOTIFY
                   settingsAtMarluneChanged FINAL)
    Q_PROPERTY(
        bool settingsAtPlex READ settingsAtPlex WRITE setSettingsAtPlex NOTIFY settingsAtPlexChanged FINAL)
    Q_PROPERTY(
        bool showOnboarding READ showOnboarding WRITE setShowOnboarding NOTIFY showOnboardingChanged FINAL)
    Q_PROPERTY(bool showSortSheet READ showSortSheet WRITE setShowSortSheet NOTIFY showSortSheetChanged FINAL)
    Q_PROPERTY(double sortSheetHeight READ sortSheetHeight WRITE setSortSheetHeight NOTIFY
                   sortSheetHeightChanged FINAL)
    Q_PROPERTY(bool showHeaderSonosPicker READ showHeaderSonosPicker WRITE setShowHeaderSonosPicker NOTIFY
                   showHeaderSonosPickerChanged FINAL)
    Q_PROPERTY(bool showMoreTabs READ showMoreTabs WRITE setShowMoreTabs NOTIFY showMoreTabsChanged FINAL)
    Q_PROPERTY(double bottomChromeHeight READ bottomChromeHeight WRITE setBottomChromeHeight NOTIFY
                   bottomChromeHeightChanged FINAL)
    Q_PROPERTY(
        QString resumeScrollId READ resumeScrollId WRITE setResumeScrollId NOTIFY resumeScrollIdChanged FINAL)
    Q_PROPERTY(QString friendToast READ friendToast WRITE setFriendToast NOTIFY friendToastChanged FINAL)
    // What went wrong with the settings files (a file kept aside, a save that failed); empty for none.
    Q_PROPERTY(
        QString settingsNotice READ settingsNotice WRITE setSettingsNotice NOTIFY settingsNoticeChanged FINAL)
    Q_PROPERTY(
        bool showFullPlayer READ showFullPlayer WRITE setShowFullPlayer NOTIFY showFullPlayerChanged FINAL)
    Q_PROPERTY(QColor listTint READ listTint WRITE setListTint NOTIFY listTintChanged FINAL)
public:
    // The tint behind the tab pages until the playing channel's artwork gives one.
    static QColor defaultListTint() { return QColor::fromRgbF(0, 122.0f / 255, 1, 0.7f); }
    // Stands in for the sheet's height until a positive one has been set.
    static constexpr double kInitialSortSheetHeight = 220;

    using QObject::QObject;

    // Uses the tab numbers of TabModel; WindowControls compares it with tabs::kSatellite to decide
    // about the genre menu.
    int activeTab() const { return activeTab_; }
    QString searchText() const { return searchText_; }
    bool searchFieldFocused() const { return searchFieldFocused_; }
    bool paperSearchOpen() const { return paperSearchOpen_; }
    // Empty means no filter; WindowControls::genreTitle() then shows "All genres".
    QString macGenre() const { return macGenre_; }
    QString paperGenre() const { return paperGenre_; }
    bool showSettings() const { return showSettings_; }
    bool settingsAtMarlune() const { return settingsAtMarlune_; }
    bool settingsAtPlex() const { return settingsAtPlex_; }
    bool showOnboarding() const { return showOnboarding_; }
    bool showSortSheet() const { return showSortSheet_; }
    // Stays above 0: it starts at 220 and the setter refuses anything else.
    double sortSheetHeight() const { return sortSheetHeight_; }
    bool showHeaderSonosPicker() const { return showHeaderSonosPicker_; }
    bool showMoreTabs() const { return showMoreTabs_; }
    double bottomChromeHeight() const { return bottomChromeHeight_; }
    QString resumeScrollId() const { return resumeScrollId_; }
    QString friendToast() const { return friendToast_; }
    QString settingsNotice() const { return settingsNotice_; }
    bool showFullPlayer() const { return showFullPlayer_; }
    QColor listTint() const { return listTint_; }

    // Stores the number without checking its range or whether the tab is visible, so that is up to
    // the caller.
    void setActiveTab(int value) { assign(activeTab_, value, &WindowState::activeTabChanged); }
    void setSearchText(const QString &value) { assign(searchText_, value, &WindowState::searchTextChanged); }
    void setSearchFieldFocused(bool value) {
        assign(searchFieldFocused_, value, &WindowState::searchFieldFocusedChanged);
    }
    void setPaperSearchOpen(bool value) {
        assign(paperSearchOpen_, value, &WindowState::paperSearchOpenChanged);
    }
    // WindowControls forwards this change as its own `changed`, so the genre title follows. The
    // value is not compared with the genres on offer.
    void setMacGenre(const QString &value) { assign(macGenre_, value, &WindowState::macGenreChanged); }
    void setPaperGenre(const QString &value) { assign(paperGenre_, value, &WindowState::paperGenreChanged); }
    void setShowSettings(bool value) { assign(showSettings_, value, &WindowState::showSettingsChanged); }
    // Only marks where the settings should open and does not show them.
    // WindowControls::openServerSettings() sets it first and showSettings second.
    void setSettingsAtMarlune(bool value) {
        assign(settingsAtMarlune_, value, &WindowState::settingsAtMarluneChanged);
    }
    // Independent of settingsAtMarlune: setting one does not clear the other.
    void setSettingsAtPlex(bool value) {
        assign(settingsAtPlex_, value, &WindowState::settingsAtPlexChanged);
    }
    void setShowOnboarding(bool value) {
        assign(showOnboarding_, value, &WindowState::showOnboardingChanged);
    }
    // Raised by WindowControls::openSortSheet() and lowered again when a valid row is picked, even
    // if that row is the current order.
    void setShowSortSheet(bool value) { assign(showSortSheet_, value, &WindowState::showSortSheetChanged); }
    // A measured height of 0 or less keeps the previous one.
    void setSortSheetHeight(double value) {
        // With 220 stored, 0 leaves 220 and emits nothing, while 300 is stored and signalled. The
        // comparison is also false for NaN, which is therefore ignored too.
        if (value > 0) assign(sortSheetHeight_, value, &WindowState::sortSheetHeightChanged);
    }
    void setShowHeaderSonosPicker(bool value) {
        assign(showHeaderSonosPicker_, value, &WindowState::showHeaderSonosPickerChanged);
    }
    void setShowMoreTabs(bool value) { assign(showMoreTabs_, value, &WindowState::showMoreTabsChanged); }
    // Unlike the sheet's height, 0 is accepted here, so the height can go back to its initial
    // value.
    void setBottomChromeHeight(double value) {
        assign(bottomChromeHeight_, value, &WindowState::bottomChromeHeightChanged);
    }
    // Setting the id that is already stored does not signal; to ask for the same id again, clear
    // it to the empty text first.
    void setResumeScrollId(const QString &value) {
        assign(resumeScrollId_, value, &WindowState::resumeScrollIdChanged);
    }
    // The same text twice in a row signals once. A repeated message is announced again only if the
    // text was cleared in between.
    void setFriendToast(const QString &value) {
        assign(friendToast_, value, &WindowState::friendToastChanged);
    }
    // A new notice replaces the previous one; nothing is queued or joined.
    void setSettingsNotice(const QString &value) {
        assign(settingsNotice_, value, &WindowState::settingsNoticeChanged);
    }
    void setShowFullPlayer(bool value) {
        assign(showFullPlayer_, value, &WindowState::showFullPlayerChanged);
    }
    // QColor's equality also looks at the colour model, so the same shade given once as RGB and
    // once as HSV counts as a change.
    void setListTint(const QColor &value) { assign(listTint_, value, &WindowState::listTintChanged); }

Q_SIGNALS:
    // The signals carry no value; a receiver reads the getter, which already returns the new one.
    void activeTabChanged();
    void searchTextChanged();
    void searchFieldFocusedChanged();
    void paperSearchOpenChanged();
    void macGenreChanged();
    void paperGenreChanged();
    void showSettingsChanged();
    void settingsAtMarluneChanged();
    void settingsAtPlexChanged();
    void showOnboardingChanged();
    void showSortSheetChanged();
    void sortSheetHeightChanged();
    void showHeaderSonosPickerChanged();
    void showMoreTabsChanged();
    void bottomChromeHeightChanged();
    void resumeScrollIdChanged();
    void friendToastChanged();
    void settingsNoticeChanged();
    void showFullPlayerChanged();
    void listTintChanged();

private:
    // The one path by which the setters change a field. Both parameters share T, so a setter has
    // to take exactly its field's type. The equality test is exact: for heights, 220 and 220.5 are
    // different values.
    template <class T> void assign(T &field, const T &value, void (WindowState::*changed)()) {
        // Also stops binding loops: a receiver that sets the same value again during the signal
        // gets no further than this line.
        if (field == value) return;
        field = value;
        // Emitted last, after the field is stored, so a receiver may call any setter, even the
        // same one, without a later step here undoing it.
        Q_EMIT(this->*changed)();
    }

    // The inherited QObject constructors set none of these fields, so each number and flag needs
    // its initial value here, or it would start indeterminate. Tab 0 is also the last resort of
    // TabModel::initialTab().
    int activeTab_ = 0;
    QString searchText_;
    bool searchFieldFocused_ = false;
    bool paperSearchOpen_ = false;
    // Two separate genre choices: setting one leaves the other as it was.
    QString macGenre_;
    QString paperGenre_;
    bool showSettings_ = false;
    bool settingsAtMarlune_ = false;
    bool settingsAtPlex_ = false;
    bool showOnboarding_ = false;
    bool showSortSheet_ = false;
    // Starts from the constant and not from 0, which the setter would not accept either.
    double sortSheetHeight_ = kInitialSortSheetHeight;
    bool showHeaderSonosPicker_ = false;
    bool showMoreTabs_ = false;
    double bottomChromeHeight_ = 0;
    QString resumeScrollId_;
    QString friendToast_;
    QString settingsNotice_;
    bool showFullPlayer_ = false;
    // Starts as a blue with alpha 0.7, so whatever lies behind it shows through; its green part is
    // 122 / 255, about 0.48.
    QColor listTint_ = defaultListTint();
};

} // namespace marlune::app
