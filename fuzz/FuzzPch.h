// The app's shared headers and what the fuzz build's parsers read besides them (the network replies,
// JSON), compiled once for every target of the fuzz build that reads Qt.
#pragma once

#include "../Marlune/pch/AppPch.h"

#include <cstdint>
#include <string>

#include <QtCore/QMap>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <QCoro/QCoroNetworkReply>

#include <nlohmann/json.hpp>
