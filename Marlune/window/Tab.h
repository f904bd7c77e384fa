#pragma once
// The tabs by name for the window's views (`Tab.Satellite` ... `Tab.Library` in QML), with the numbers
// of the tab rules.

#include "Marlune/model/TabRules.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace marlune::window::tab {
Q_NAMESPACE
QML_NAMED_ELEMENT(Tab)

enum Value {
    Satellite = app::tabs::kSatellite,
    Music = app::tabs::kMusic,
    Favorites = app::tabs::kFavorites,
    Plex = app::tabs::kPlex,
    Radio = app::tabs::kRadio,
    Custom = app::tabs::kCustom,
    Friends = app::tabs::kFriends,
    Library = app::tabs::kLibrary,
};
Q_ENUM_NS(Value)

} // namespace marlune::window::tab
