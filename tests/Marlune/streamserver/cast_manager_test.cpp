// The cast state holder publishes each change once.
#include "Marlune/streamserver/CastManager.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace marlune;
using namespace marlune::streamserver;
using namespace Qt::Literals::StringLiterals;

TEST(CastManager, StartsAsIfNothingWereCast) {
    const CastManager cast;
    EXPECT_FALSE(cast.isConnected());
    EXPECT_FALSE(cast.deviceName());
    EXPECT_FALSE(cast.activeChannel());
    EXPECT_FALSE(cast.error());
    EXPECT_EQ(cast.property("deviceName").toString(), QString());
}

TEST(CastManager, PublishesEveryChangeOnce) {
    CastManager cast;
    QSignalSpy connected(&cast, &CastManager::isConnectedChanged);
    QSignalSpy name(&cast, &CastManager::deviceNameChanged);
    QSignalSpy channel(&cast, &CastManager::activeChannelChanged);
    QSignalSpy error(&cast, &CastManager::errorChanged);

    cast.setConnected(true);
    cast.setConnected(true);
    cast.setDeviceName(u"Living Room TV"_s);
    cast.setDeviceName(u"Living Room TV"_s);
    const app::Channel channelOne{u"42"_s, u"Jazz"_s, {}, u"Music"_s, u"http://h/42.m3u8"_s};
    cast.setActiveChannel(channelOne);
    cast.setActiveChannel(channelOne);
    cast.setError(u"Cast failed"_s);
    cast.setActiveChannel(std::nullopt);

    EXPECT_EQ(connected.count(), 1);
    EXPECT_EQ(name.count(), 1);
    EXPECT_EQ(channel.count(), 2);
    EXPECT_EQ(error.count(), 1);
    EXPECT_EQ(cast.property("isConnected").toBool(), true);
    EXPECT_EQ(cast.property("deviceName").toString(), u"Living Room TV"_s);
    EXPECT_FALSE(cast.activeChannel());
}
