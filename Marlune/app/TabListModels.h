#pragma once
// The channel list of every tab, kept current: each list is derived again (TabLists) when one of
// its inputs changes and published only when its channels changed, so a feed tick or a favourite
// toggle reaches the rows as row updates, not as a new list. Main thread only.

#include "Marlune/app/TabLists.h"
#include "Marlune/model/Records.h"

#include <QList>
#include <QObject>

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
    };
    enum class List { satellite, musicChoice, favorites, custom };

    TabListModels(Sources sources, const QLocale &locale = QLocale(), QObject *parent = nullptr);

    // Satellite: searched, ordered and narrowed to the Daylight genre (the main list).
    const QList<Channel> &visibleSatelliteChannels() const { return visibleSatellite_; }
    // Satellite: searched and ordered, before the genre.
    const QList<Channel> &satelliteChannels() const { return satellite_; }
    const QList<Channel> &musicChoiceChannels() const { return musicChoice_; }
    const QList<Channel> &favoriteChannels() const { return favorites_; }
    const QList<Channel> &customChannels() const { return custom_; }
    bool favoritesMovable() const;

    // The look changed (Daylight or not): the genre applies or stops applying.
    void lookChanged();

Q_SIGNALS:
    // A list now holds other channels (or the same in another order).
    void listChanged(TabListModels::List list);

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

    Sources sources_;
    Collation collation_;
    QList<Channel> satellite_;
    QList<Channel> visibleSatellite_;
    QList<Channel> musicChoice_;
    QList<Channel> favorites_;
    QList<Channel> custom_;
};

} // namespace marlune::app
