// The cast state holder publishes each change once.
#include "Marlune/streamserver/CastManager.h"

#include <gtest/gtest.h>

#include <QVariant>

using namespace marlune;
using namespace marlune::streamserver;
using namespace Qt::Literals::StringLiterals;

TEST(CastManager, StartsAsIfNothingWereCast) {
    const CastManager cast;
    EXPECT_FALSE(cast.isConnected());
    EXPECT_FALSE(cast.deviceName());
    EXPECT_FALSE(cast.activeChannel());
    EXPECT_FALSE(cast.error());
    // Through the property system an unset name reads as an empty string, while the C++ getter
    // marks it as unset by testing false.
    EXPECT_EQ(cast.property("deviceName").toString(), QString());
}

TEST(CastManager, PublishesEveryChangeOnce) {
    CastManager cast;
    int connected = 0, name = 0, channel = 0, error = 0;
    // These handlers run inside the setter call itself, since the connections name no receiver
    // object to queue for. The counters are therefore final when a setter returns, without an
    // event loop.
    QObject::connect(&cast, &CastManager::isConnectedChanged, [&] { ++connected; });
    QObject::connect(&cast, &CastManager::deviceNameChanged, [&] { ++name; });
    QObject::connect(&cast, &CastManager::activeChannelChanged, [&] { ++channel; });
    QObject::connect(&cast, &CastManager::errorChanged, [&] { ++error; });

    cast.setConnected(true);
    cast.setConnected(true);
    cast.setDeviceName(u"Living Room TV"_s);
    cast.setDeviceName(u"Living Room TV"_s);
    const app::Channel channelOne{u"42"_s, u"Jazz"_s, {}, u"Music"_s, u"http://h/42.m3u8"_s};
    cast.setActiveChannel(channelOne);
    cast.setActiveChannel(channelOne);
    cast.setError(u"Cast failed"_s);
    cast.setActiveChannel(std::nullopt);

    EXPECT_EQ(connected, 1);
    EXPECT_EQ(name, 1);
    // Three calls make two changes: nothing to Jazz, then Jazz back to nothing. The repeated Jazz
    // equals the current channel and stays silent.
    EXPECT_EQ(channel, 2);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(cast.property("isConnected").toBool(), true);
    EXPECT_EQ(cast.property("deviceName").toString(), u"Living Room TV"_s);
    EXPECT_FALSE(cast.activeChannel());
}
