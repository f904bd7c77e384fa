// The channel cache's own file: texts survive the binary form, a torn or damaged file reads as no
// cache (and the store then fetches), and a cache left in the user defaults by earlier versions is
// moved into the file once, publishing the same channels in the same order as before.
#include "Marlune/sources/ChannelCacheFile.h"
#include "Marlune/sources/ChannelStore.h"

#include "SourcesFixture.h"

#include <QFile>

using namespace marlune::app;
using namespace marlune::test;
using namespace Qt::StringLiterals;

namespace {

// Covers the cache at two levels: first the encoding and the file functions alone, then a channel
// store loading on top of them. The sample built here feeds the encoding tests, which expect
// either an equal cache back or no value at all. The store tests prepare the user defaults or the
// file, let a new store load, and then look at its channels, at what is left on disk and at the
// requests the fixture server counted, which tell a cache hit from a fetch.
ChannelCache sampleCache() {
    // Each entry strains something: a time with a fraction, a character outside the 16-bit range,
    // quotes and a backslash, empty texts, a line break with a tab, and an id used twice, which a
    // format keyed by id would lose.
    return ChannelCache{
        1'700'000'123.25,
        u"http://provider.test:8080/"_s,
        {
            Channel{u"m3u-0"_s, u"Caf\u00e9 \U0001F3B5 \"quoted\" \\ back"_s, QString(), u"Jazz"_s,
                    u"http://a/0"_s},
            Channel{u"m3u-1"_s, u"Second"_s, u"http://logo/1.png"_s, u"Jazz"_s, u"http://a/1"_s},
            Channel{u"m3u-1"_s, u"Same id again"_s, u"http://logo/1.png"_s, u"Rock"_s, u"http://a/1"_s},
            Channel{u"m3u-3"_s, QString(), QString(), QString(), u"line\nbreak\ttab"_s},
        }};
}

} // namespace

TEST(ChannelCacheFileTest, EveryTextAndTheOrderSurviveTheFile) {
    TempXdgDirs dirs;
    const QString path = dirs.root() + u"/channel-cache.bin"_s;
    const ChannelCache cache = sampleCache();
    ASSERT_TRUE(channelcache::writeFile(path, cache));
    // The mask holds the read and write bits of group and others, so a result of 0 means that
    // neither can read or change the file.
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    EXPECT_EQ(QFile::permissions(path) & others, 0) << "owner-only";
    const auto read = channelcache::readFile(path);
    ASSERT_TRUE(read);
    // Exact comparison is fine because .25 has an exact binary form; a time stored in whole
    // seconds would fail.
    EXPECT_EQ(read->ts, cache.ts);
    EXPECT_EQ(read->serverUrl, cache.serverUrl);
    EXPECT_EQ(read->channels, cache.channels);

    // An empty list is still a valid cache and must come back as a value, unlike the absent file
    // below, which gives none.
    const auto empty = channelcache::decode(channelcache::encode(ChannelCache{1, QString(), {}}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->channels.isEmpty());
    EXPECT_FALSE(channelcache::readFile(dirs.root() + u"/absent.bin"_s));
}

TEST(ChannelCacheFileTest, TornOrDamagedBytesReadAsNoCache) {
    const QByteArray good = channelcache::encode(sampleCache());
    // Without this, a decoder that refuses everything would pass the rest of the test.
    ASSERT_TRUE(channelcache::decode(good));
    QList<std::pair<const char *, QByteArray>> damaged;
    damaged.append({"empty", QByteArray()});
    damaged.append({"only the header", good.left(8)});
    damaged.append({"the JSON form", QByteArray(R"({"ts":1,"serverUrl":"x","channels":[]})")});
    // Data after a complete cache is refused too, so the decoder must account for the full length
    // and not stop at the last channel.
    damaged.append({"one byte more", good + 'x'});
    for (const qsizetype keep : {9, 20, 60, int(good.size()) / 2, int(good.size()) - 9, int(good.size()) - 1})
        damaged.append({"cut short", good.left(keep)});
    // XOR with 0x40 flips one bit, so the byte is sure to differ. A flip inside a text leaves the
    // lengths as they were, so checking lengths alone would let it through.
    for (const qsizetype at : {0, 7, 8, 17, int(good.size()) / 2, int(good.size()) - 1}) {
        QByteArray flipped = good;
        flipped[at] = char(flipped[at] ^ 0x40);
        damaged.append({"a byte changed", flipped});
    }
    for (const auto &[what, bytes] : damaged)
        EXPECT_FALSE(channelcache::decode(bytes)) << what << " (" << bytes.size() << " bytes)";
}

TEST(ChannelCacheFileTest, TheSettingsFormIsReadAsStrictlyAsBefore) {
    // Unknown keys, nested ("x") or inside a channel ("more"), are skipped and do not spoil the
    // rest.
    const auto ok = channelcache::decodeSettingsForm(
        R"({"ts":5,"serverUrl":"s","x":{"y":[1]},"channels":[{"id":"1","name":"N","logo":"","catName":"C","url":"u","more":null}]})");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->channels, (QList<Channel>{Channel{u"1"_s, u"N"_s, QString(), u"C"_s, u"u"_s}}));
    // In turn: no channel list, a time given as text, a channel lacking fields, a root that is not
    // an object, and JSON that breaks off. One bad channel rejects the whole cache.
    for (const char *bad : {R"({"ts":5,"serverUrl":"s"})", R"({"ts":"5","serverUrl":"s","channels":[]})",
                            R"({"ts":5,"serverUrl":"s","channels":[{"id":"1"}]})", R"([])", "{"})
        EXPECT_FALSE(channelcache::decodeSettingsForm(bad)) << bad;
}

class ChannelCacheMoveTest : public SourcesFixture {
protected:
    // Each call stands for a new start of the program: a store with empty memory over the same
    // settings, user defaults and clock.
    std::unique_ptr<ChannelStore> makeStore() {
        return std::make_unique<ChannelStore>(*settings, *http, *defaults, clock);
    }
};

TEST_F(ChannelCacheMoveTest, ACacheInTheUserDefaultsMovesToItsFileWithNothingLost) {
    useProvider();
    // As earlier versions wrote it: the settings' JSON form, fresh, for this server.
    const std::string server = base(u"/"_s).toStdString();
    // The time equals the fixture clock's, so the cache has no age, and the address is the one
    // useProvider() saved. It is put together at run time because the server's port changes. Id 7
    // appears twice, to show that the move keeps duplicates and their order.
    const QByteArray old = QByteArray::fromStdString(
        R"({"ts":1700000000,"serverUrl":")" + server +
        R"(","channels":[{"id":"7","name":"Caf\u00e9 \ud83c\udfb5","logo":"","catName":"SiriusXM | Hits","url":"http://s/7"},)"
        R"({"id":"2","name":"B \"two\"","logo":"http://l/2","catName":"SiriusXM | Hits","url":"http://s/2"},)"
        R"({"id":"7","name":"Seven again","logo":"","catName":"Sirius Talk","url":"http://s/7b"}]})");
    // The expected channels come from decoding the old form, and the size check makes sure that
    // two empty lists are not compared.
    const auto before = channelcache::decodeSettingsForm(old);
    ASSERT_TRUE(before);
    ASSERT_EQ(before->channels.size(), 3);
    defaults->setData(u"channelCache"_s, old);

    // Counts since the server started, so 0 after the second load covers both. The filter leaves
    // out the helper's own request for the log.
    const auto listRequests = [&] { return targets().filter(u"get_live_"_s).size(); };
    auto store = makeStore();
    runTask(store->load());
    EXPECT_EQ(store->channels(), before->channels) << "the same channels, in the same order";
    EXPECT_EQ(listRequests(), 0) << "a fresh moved cache fetches nothing";
    EXPECT_FALSE(defaults->contains(u"channelCache"_s)) << "the settings no longer carry the list";
    const auto file = channelcache::readFile(store->channelCachePath());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->channels, before->channels);
    EXPECT_EQ(file->serverUrl, before->serverUrl);
    EXPECT_EQ(file->ts, before->ts);

    // The next start reads the file alone, with the same result.
    auto next = makeStore();
    runTask(next->load());
    EXPECT_EQ(next->channels(), before->channels);
    EXPECT_EQ(listRequests(), 0);
}

TEST_F(ChannelCacheMoveTest, AnUnreadableCacheFetchesAndIsReplaced) {
    useProvider();
    auto first = makeStore();
    // This first load fetches from the server and writes the file that is damaged below; its
    // channels are the expected result for each later load.
    runTask(first->load());
    const QList<Channel> fetched = first->channels();
    ASSERT_EQ(fetched.size(), 4);
    const QString path = first->channelCachePath();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();

    const QByteArray damaged[] = {good.left(good.size() / 2), QByteArray("garbage"), QByteArray()};
    for (const QByteArray &bytes : damaged) {
        SCOPED_TRACE(bytes.size());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        // The server's log keeps growing, so the length before the load marks where this pass's
        // requests begin. Exactly one category request after it means one fetch, without a repeat.
        const qsizetype before = targets().size();
        auto store = makeStore();
        runTask(store->load());
        EXPECT_EQ(store->channels(), fetched);
        // A damaged cache is not reported as an error as long as the fetch succeeds.
        EXPECT_FALSE(store->hasError());
        EXPECT_EQ(targets().mid(before).filter(u"get_live_categories"_s).size(), 1);
        // Each pass leaves a readable file again, which the next one overwrites with its own
        // damage.
        const auto rewritten = channelcache::readFile(path);
        ASSERT_TRUE(rewritten) << "the fetched list is cached again";
        EXPECT_EQ(rewritten->channels, fetched);
    }

    // An old settings cache that cannot be read is dropped, and the list fetched.
    defaults->setData(u"channelCache"_s, QByteArray(R"({"ts":1700000000,"serverUrl":)"));
    const qsizetype before = targets().size();
    auto store = makeStore();
    runTask(store->load());
    EXPECT_EQ(store->channels(), fetched);
    EXPECT_EQ(targets().mid(before).filter(u"get_live_categories"_s).size(), 1);
    EXPECT_FALSE(defaults->contains(u"channelCache"_s));
}
