#pragma once
// Every channel the app knows, as the crowd now-playing logic asks for it: the provider channels,
// the Music Choice channels, the radio directory stations, the favourite radio snapshots and the
// custom channels, in that order. A store that no longer exists contributes nothing.

#include "Marlune/model/Records.h"

#include <QList>
#include <QPointer>

#include <functional>

namespace marlune::app {

class ChannelStore;
class CustomStore;
class FavoritesStore;
class MusicChoiceStore;
class RadioBrowserStore;

std::function<QList<Channel>()> allChannelsProvider(QPointer<ChannelStore> channels,
                                                    QPointer<MusicChoiceStore> musicChoice,
                                                    QPointer<RadioBrowserStore> radio,
                                                    QPointer<FavoritesStore> favorites,
                                                    QPointer<CustomStore> custom);

} // namespace marlune::app
