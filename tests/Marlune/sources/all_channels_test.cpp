// The all-channels hook the crowd logic reads: every store's channels in order, gone stores skipped.
#include "Marlune/sources/AllChannels.h"

#include "Marlune/platform/RuntimeConfig.h"
#include "Marlune/sources/ChannelStore.h"
#include "Marlune/sources/CustomStore.h"
#include "Marlune/sources/FavoritesStore.h"
#include "Marlune/sources/MusicChoiceStore.h"
#include "Marlune/sources/RadioBrowserStore.h"
#include "SourcesFixture.h"

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;

// Fills five stores, builds the combined provider once and compares the ids it returns, first with
// every store alive and then with two destroyed. The same provider is called both times, so the
// second answer shows that it reads the stores at each call and not just when it is built.
class AllChannelsTest : public SourcesFixture {};

TEST_F(AllChannelsTest, ConcatenatesEveryStoreInOrderAndSkipsGoneOnes) {
    AppSettings s(base(u"/"_s), u"user"_s, u"pass"_s);
    s.customStations = {{u"7"_s, u"Mine"_s, u"http://mine.test"_s, QString()}};
    settings->save(s);
    RuntimeConfig config;
    auto channels = std::make_unique<ChannelStore>(*settings, *http, *defaults, clock);
    auto music = std::make_unique<MusicChoiceStore>(*settings, *http, clock, config);
    auto radio = std::make_unique<RadioBrowserStore>(*http, clock, base());
    auto favorites = std::make_unique<FavoritesStore>(*defaults, *cloud);
    auto custom = std::make_unique<CustomStore>(*settings, *http);
    runTask(channels->load());
    runTask(music->load());
    runTask(radio->loadTopVotes(1));
    favorites->toggle(Channel{u"rb-fav"_s, u"Fav"_s, QString(), QString(), u"http://fav.test"_s});
    runTask(custom->load());

    const auto all =
        allChannelsProvider(channels.get(), music.get(), radio.get(), favorites.get(), custom.get());
    QStringList ids;
    for (const Channel &c : all())
        ids.append(c.id);
    // Taken from the store itself, so the test does not depend on which stations the fixture
    // server lists.
    const QStringList radioIds = [&] {
        QStringList out;
        for (const Channel &c : radio->stations())
            out.append(c.id);
        return out;
    }();
    // With an empty list the comparison below would pass even if the provider left the radio store
    // out.
    ASSERT_FALSE(radioIds.isEmpty());
    // The channel store gives 101, 102, 401 and 101 again, the music store 201 and 203. The
    // repeated 101 must stay: the lists are joined without removing duplicates.
    EXPECT_EQ(ids, QStringList({u"101"_s, u"102"_s, u"401"_s, u"101"_s, u"201"_s, u"203"_s}) + radioIds +
                       QStringList({u"rb-fav"_s, u"cst-7"_s}));

    // The provider was given plain pointers to these two, so it has to notice that they are gone
    // before reading them.
    music.reset();
    radio.reset();
    ids.clear();
    for (const Channel &c : all())
        ids.append(c.id);
    EXPECT_EQ(ids, QStringList({u"101"_s, u"102"_s, u"401"_s, u"101"_s, u"rb-fav"_s, u"cst-7"_s}));
}
