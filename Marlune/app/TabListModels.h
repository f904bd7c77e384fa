#pragma once
// The channel list of every tab, kept current: each list is derived again (TabLists) when one of
// its inputs changes and handed to its row model only when its channels changed, so a feed tick,
// a guide update or a favourite toggle reaches the rows as updates of the rows it touches, not as a
// new list. The radio tab's rows come from the directory store as it is. Main thread only.

#include "Marlune/app/TabLists.h"
#include "Marlune/lists/ChannelListModel.h"
#include "Marlune/lists/RadioListBinding.h"
#include "Marlune/model/Records.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace marlune::app {

class ChannelStore;
class CustomStore;
class FavoritesStore;
class MusicChoiceStore;
class RadioBrowserStore;
class SXMLookaroundStore;
class WindowPreferences;
class WindowState;
class XMPlaylistStore;

class TabListModels : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the window controller's lists")
    Q_PROPERTY(marlune::lists::ChannelListModel *satelliteModel READ satelliteModel CONSTANT FINAL)
    Q_PROPERTY(marlune::lists::ChannelListModel *musicChoiceModel READ musicChoiceModel CONSTANT FINAL)
    Q_PROPERTY(marlune::lists::ChannelListModel *favoritesModel READ favoritesModel CONSTANT FINAL)
    Q_PROPERTY(marlune::lists::ChannelListModel *customModel READ customModel CONSTANT FINAL)
    Q_PROPERTY(marlune::lists::RadioListBinding *radio READ radio CONSTANT FINAL)
    // The radio search field's prompt: "Search stations" until the directory's station count is known.
    Q_PROPERTY(QString radioSearchPrompt READ radioSearchPrompt NOTIFY radioSearchPromptChanged FINAL)
public:
    struct Sources {
        ChannelStore &channels;
        MusicChoiceStore &musicChoice;
        CustomStore &custom;
        RadioBrowserStore &radio;
        FavoritesStore &favorites;
        XMPlaylistStore &xmStore;
        SXMLookaroundStore &lookaround;
        WindowPreferences &preferences;
        WindowState &state;
        std::function<QList<Channel>()> allChannels;
        std::function<bool()> daylightLook;
        bool tabLayout = false; // the tab layout's paper page narrows by its chips' genre
    };
    enum class List { satellite, musicChoice, favorites, custom };

    TabListModels(Sources sources, const QLocale &locale = QLocale(), QObject *parent = nullptr);

    // Satellite: searched, ordered and narrowed to the genre of the layout and look (the main list).
    const QList<Channel> &visibleSatelliteChannels() const { return visibleSatellite_; }
    // Satellite: searched and ordered, before the genre.
    const QList<Channel> &satelliteChannels() const { return satellite_; }
    const QList<Channel> &musicChoiceChannels() const { return musicChoice_; }
    const QList<Channel> &favoriteChannels() const { return favorites_; }
    const QList<Channel> &customChannels() const { return custom_; }
    bool favoritesMovable() const;

    lists::ChannelListModel *satelliteModel() { return &satelliteModel_; }
    lists::ChannelListModel *musicChoiceModel() { return &musicChoiceModel_; }
    lists::ChannelListModel *favoritesModel() { return &favoritesModel_; }
    lists::ChannelListModel *customModel() { return &customModel_; }
    lists::RadioListBinding *radio() { return &radio_; }
    QString radioSearchPrompt() const;

    // The channel that plays now, wherever it plays (its rows are highlighted).
    void setCurrentChannelId(const std::optional<QString> &channelId);

    // The look changed (Daylight or not): the genre applies or stops applying.
    void lookChanged();

Q_SIGNALS:
    // A list now holds other channels (or the same in another order).
    void listChanged(TabListModels::List list);
    void radioSearchPromptChanged();

private:
    FeedLookup feedLookup() const;
    SortOrder sortOrder() const;
    void updateSatellite();
    // Each answers whether its list changed.
    bool updateVisibleSatellite();
    void updateMusicChoice();
    void updateFavorites();
    void updateCustom();
    bool publish(List list, QList<Channel> &current, QList<Channel> next);
    void feedChanged();
    void connectRowInputs();
    // The models whose rows show the feed, the guide and the look-around (the provider-style rows).
    QList<lists::ChannelListModel *> channelRowModels();
    QList<lists::ChannelListModel *> allModels();
    lists::ChannelListModel &model(List list);

    Sources sources_;
    QLocale locale_;
    Collation collation_;
    QList<Channel> satellite_;
    QList<Channel> visibleSatellite_;
    QList<Channel> musicChoice_;
    QList<Channel> favorites_;
    QList<Channel> custom_;
    lists::ChannelListModel satelliteModel_;
    lists::ChannelListModel musicChoiceModel_;
    lists::ChannelListModel favoritesModel_;
    lists::ChannelListModel customModel_;
    lists::RadioListBinding radio_;
};

} // namespace marlune::app
