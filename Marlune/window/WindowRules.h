#pragma once
// The main window's layout rules, for the views and their tests: which layout shows for the look and
// the command line, the columns' widths and the window's minimum size, the split layouts' search
// prompt, the notice banners, the empty states' texts and which list takes a scroll target. Pure
// functions; `WindowRules` hands them to QML.

#include <QObject>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace marlune::window {

enum class Layout { threeColumn, twoColumn, tab };

// The split layouts unless the tab layout was asked for; three columns in the Daylight looks, two in
// paper and classic.
Layout chooseLayout(bool tabLayoutRequested, bool daylightLook);
QString layoutName(Layout layout);

struct ColumnWidth {
    double min = 0;
    double ideal = 0;
    double max = 0;
};
// The split layouts' sidebar and list columns (the list column of the two-column layout is its sidebar).
ColumnWidth sidebarWidth(Layout layout);
ColumnWidth contentWidth(Layout layout);
QSize minimumWindowSize(Layout layout);

// The search field of the split layouts: its prompt for a tab, none on tabs without one.
std::optional<QString> splitSearchPrompt(int tab, const QString &shortTitle, const QString &radioPrompt);

enum class Banner { player, speaker, friendNotice, settings };
struct BannerItem {
    Banner source;
    QString text;
};
// The notices in their order from the top: player error, speaker error, friend notice, settings
// files. A present text shows a banner, an empty one too.
QList<BannerItem> noticeBanners(const std::optional<QString> &playerError,
                                const std::optional<QString> &speakerError,
                                const std::optional<QString> &friendNotice,
                                const std::optional<QString> &settingsNotice = std::nullopt);

QString favoritesEmptyDescription(bool daylightLook);

// Whether a tab layout page is drawn on black with the list tint: the pages of channel lists
// (satellite, music, favourites, radio, custom) outside the paper look, in a dark palette (the dark
// text of a light palette would vanish on black).
bool tabPageTinted(int tab, bool paperLook, bool lightPalette);

// A text shown as a menu item, with every "&" doubled so that it is drawn and not read as the mark of
// a keyboard mnemonic ("Jazz & Classical").
QString menuText(const QString &text);

// The line over a searched channel list (the satellite and custom tabs) that the search left empty:
// "No matches."; empty without a search text, on other tabs or while rows show.
QString searchMissLine(int tab, const QString &searchText, int shownRows);

// What the audio-output sheet says instead of the speaker picker: the way to switch speaker output on,
// when there is a channel to send but no picker is offered; empty otherwise.
QString outputSheetHint(bool hasChannel, bool pickerOffered);

// The channel a list scrolls back to: the resume target on the list's own tab, outside the Daylight
// looks; none otherwise.
std::optional<QString> restoreScrollTarget(const QString &resumeScrollId, int activeTab, int listTab,
                                           bool daylightLook);

// The bottom tab bar: the tabs shown (at most `maxVisible`, "More" included) and the overflow behind
// "More". An active tab in the overflow takes the last ordinary place.
struct TabBarSplit {
    QList<int> shown;
    QList<int> overflow;
};
TabBarSplit splitTabBar(const QList<int> &tabs, int activeTag, int maxVisible);

// The paper look's page header of a tab: the spaced-out eyebrow over the title.
struct PageHeader {
    QString eyebrow;
    QString title;
};
PageHeader pageHeader(int tab, const QString &shortTitle);

// The mini player's two lines for a channel: a library song shows its name over its album; a live
// channel its known song over "station · artist", else the station alone. `displayName` is the
// station's display name (the channel's name when it has none of its own).
struct MiniPlayerTexts {
    QString title;
    std::optional<QString> subtitle;
};
MiniPlayerTexts miniPlayerTexts(const QString &channelId, const QString &channelName, const QString &catName,
                                const QString &displayName, const QString &trackTitle,
                                const QString &trackArtist);

class WindowRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // "threeColumn", "twoColumn" or "tab".
    Q_INVOKABLE QString layoutFor(bool tabLayoutRequested, bool daylightLook) const;
    // {min, ideal, max} of the named layout's sidebar / list column.
    Q_INVOKABLE QVariantMap sidebarWidth(const QString &layout) const;
    Q_INVOKABLE QVariantMap contentWidth(const QString &layout) const;
    Q_INVOKABLE QSize minimumWindowSize(const QString &layout) const;
    // The prompt, or undefined when the tab has no search field.
    Q_INVOKABLE QVariant splitSearchPrompt(int tab, const QString &shortTitle,
                                           const QString &radioPrompt) const;
    // [{source: "player" | "speaker" | "friend" | "settings", text}]; an undefined or null value is
    // no notice.
    Q_INVOKABLE QVariantList noticeBanners(const QVariant &playerError, const QVariant &speakerError,
                                           const QVariant &friendNotice,
                                           const QVariant &settingsNotice = {}) const;
    Q_INVOKABLE QString favoritesEmptyDescription(bool daylightLook) const {
        return window::favoritesEmptyDescription(daylightLook);
    }
    Q_INVOKABLE QString menuText(const QString &text) const { return window::menuText(text); }
    Q_INVOKABLE bool tabPageTinted(int tab, bool paperLook, bool lightPalette) const {
        return window::tabPageTinted(tab, paperLook, lightPalette);
    }
    Q_INVOKABLE QString searchMissLine(int tab, const QString &searchText, int shownRows) const {
        return window::searchMissLine(tab, searchText, shownRows);
    }
    // `channel` is the sheet's channel record {id, ...}, or undefined.
    Q_INVOKABLE QString outputSheetHint(const QVariant &channel, bool pickerOffered) const {
        return window::outputSheetHint(!channel.toMap().value(QStringLiteral("id")).toString().isEmpty(),
                                       pickerOffered);
    }
    // The channel id, or undefined.
    Q_INVOKABLE QVariant restoreScrollTarget(const QString &resumeScrollId, int activeTab, int listTab,
                                             bool daylightLook) const;
    // {shown: [tags], more: bool}.
    Q_INVOKABLE QVariantMap tabBarSplit(const QList<int> &tags, int activeTag, int maxVisible) const;
    // The tab layout's floating search bar: whether it shows on a tab, and its prompt.
    Q_INVOKABLE bool tabLayoutSearchVisible(int tab, bool paperLook, bool paperSearchOpen,
                                            bool searchTextEmpty, bool hasCustomChannels) const;
    Q_INVOKABLE QString tabLayoutSearchPrompt(int tab, const QString &radioPrompt) const;
    // Whether a tab offers the search (the paper header's search button shows there).
    Q_INVOKABLE bool tabSupportsSearch(int tab, bool hasCustomChannels, bool hasLibraryServer) const;
    // {eyebrow, title}.
    Q_INVOKABLE QVariantMap pageHeader(int tab, const QString &shortTitle) const;
    // {title, subtitle (undefined when none)} for a channel record {id, name, catName} and the song
    // the now-playing view knows for it.
    Q_INVOKABLE QVariantMap miniPlayerTexts(const QVariantMap &channel, const QString &trackTitle,
                                            const QString &trackArtist) const;

private:
    static Layout parse(const QString &layout);
};

} // namespace marlune::window
