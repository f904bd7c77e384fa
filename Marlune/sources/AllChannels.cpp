/*
 * Joins the channel lists of five stores into one, through a function that the caller keeps and
 * calls whenever it needs the list.
 */
#include "Marlune/sources/AllChannels.h"

#include "Marlune/sources/ChannelStore.h"
#include "Marlune/sources/CustomStore.h"
#include "Marlune/sources/FavoritesStore.h"
#include "Marlune/sources/MusicChoiceStore.h"
#include "Marlune/sources/RadioBrowserStore.h"

namespace marlune::app {

std::function<QList<Channel>()> allChannelsProvider(QPointer<ChannelStore> channels,
                                                    QPointer<MusicChoiceStore> musicChoice,
                                                    QPointer<RadioBrowserStore> radio,
                                                    QPointer<FavoritesStore> favorites,
                                                    QPointer<CustomStore> custom) {
    // The lambda copies the QPointers, not the lists, so each call reads what the stores hold at
    // that moment. Nothing is merged: a station found in two stores appears twice.
    return [=] {
        QList<Channel> all;
        if (channels) all += channels->channels();
        if (musicChoice) all += musicChoice->channels();
        if (radio) all += radio->stations();
        if (favorites) all += favorites->radioSnapshots();
        if (custom) all += custom->channels();
        return all;
    };
}

} // namespace marlune::app
