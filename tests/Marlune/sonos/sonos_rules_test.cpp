// The speaker subsystem's rules that need no peer: room records and their order, the core's room and
// plan answers, the SOAP texts, reply parsing, the takeover decision and the cushion setting.
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/sonos/SonosDevice.h"
#include "Marlune/sonos/SonosManager.h"
#include "Marlune/sonos/SonosSoap.h"
#include "Marlune/sonos/SpeakerTakeover.h"

#include "FakeCore.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <limits>

using namespace marlune;
using namespace marlune::sonos;
using namespace marlune::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Checks the speaker rules with literal inputs and exact expected results, many of them in tables
// whose loops print the failing row. The data follows the path of a session: room records become
// devices, the core turns topology and room ids into a plan, SOAP texts are built and replies
// parsed, and the takeover rules decide what a polled state means. named() fills the fields that a
// test does not care about and uses the name as id when none is given. A FakeCore takes over the
// core's answers from the point where it is constructed, so tests place it after the checks that
// need real answers.
SonosDevice named(const QString &name, const QString &id = {}) {
    return SonosDevice{id.isEmpty() ? name : id, name, u"10.0.0.1"_s, std::nullopt, 1400, std::nullopt, {}};
}

// Keeps the list order, so one comparison checks both which devices are present and how they are
// sorted.
QStringList idsOf(const QList<SonosDevice> &devices) {
    QStringList ids;
    for (const SonosDevice &d : devices)
        ids.append(d.id);
    return ids;
}

// The three addresses share host and port and differ only in the service part of the path, which
// brings its own leading slash.
TEST(SonosDevice, ControlURLsJoinHostPortAndPathWithNothingBetween) {
    const SonosDevice device{
        u"RINCON_A"_s, u"Kitchen"_s, u"192.168.1.10"_s, std::nullopt, 1400, u"RINCON_A"_s, {}};
    EXPECT_EQ(device.renderingControlURL(),
              u"http://192.168.1.10:1400/MediaRenderer/RenderingControl/Control"_s);
    EXPECT_EQ(device.avTransportControlURL(),
              u"http://192.168.1.10:1400/MediaRenderer/AVTransport/Control"_s);
    EXPECT_EQ(device.groupRenderingControlURL(),
              u"http://192.168.1.10:1400/MediaRenderer/GroupRenderingControl/Control"_s);
}

TEST(SonosDevice, EqualityComparesEveryFieldAndTreatsTwoEmptyUuidsAsEqual) {
    SonosDevice a = named(u"Kitchen"_s);
    SonosDevice b = a;
    EXPECT_EQ(a, b);
    b.groupedWith = {u"Bath"_s};
    EXPECT_NE(a, b);
    // Resetting the copy removes the group difference, so the next inequality can come only from
    // the uuid.
    b = a;
    b.uuid = u"RINCON_A"_s;
    EXPECT_NE(a, b);
}

TEST(SonosDevice, RoomsBecomeDevicesKeyedByUuidAndBareRoomsByName) {
    // The coordinator differs from the room's own uuid on purpose: the device takes the room's
    // uuid for both its id and its uuid, and the coordinator does not appear in it. The unusual
    // port shows that the value is carried over and not replaced by 1400.
    const SonosRoomInfo room{u"RINCON_A"_s, u"Kitchen"_s, u"10.0.0.2"_s, 1443, u"RINCON_B"_s, {u"Bath"_s}};
    EXPECT_EQ(
        SonosDevice::fromRoom(room),
        (SonosDevice{
            u"RINCON_A"_s, u"Kitchen"_s, u"10.0.0.2"_s, std::nullopt, 1443, u"RINCON_A"_s, {u"Bath"_s}}));
    // A room known only by name and host has no uuid, so its name serves as the id and the port is
    // 1400.
    EXPECT_EQ(SonosDevice::bonjourOnly(u"Den"_s, u"10.0.0.3"_s),
              (SonosDevice{u"Den"_s, u"Den"_s, u"10.0.0.3"_s, std::nullopt, 1400, std::nullopt, {}}));
}

TEST(SonosDevice, SortIsCaseInsensitiveAndKeepsTheOrderOfEqualNames) {
    QList<SonosDevice> devices{named(u"living room"_s), named(u"Bedroom"_s), named(u"kitchen"_s)};
    sortDevices(devices);
    EXPECT_EQ(idsOf(devices), (QStringList{u"Bedroom"_s, u"kitchen"_s, u"living room"_s}));

    // Both orders are tried because a case-sensitive sort puts the capital first each time: it
    // would pass with "Office" leading and fail with "office" leading.
    for (const auto &[first, second] :
         {std::pair{u"Office"_s, u"office"_s}, std::pair{u"office"_s, u"Office"_s}}) {
        // The two names count as equal, so the ids 1 and 2 reveal whether they were swapped.
        // "Attic" stands between them and has to move to the front, so the sort cannot pass by
        // leaving the list alone.
        QList<SonosDevice> twins{named(first, u"1"_s), named(u"Attic"_s), named(second, u"2"_s)};
        sortDevices(twins);
        EXPECT_EQ(idsOf(twins), (QStringList{u"Attic"_s, u"1"_s, u"2"_s})) << first.toStdString();
    }
}

TEST(SonosRoomInfo, DecodingFailsWhenAnyKeyIsMissing) {
    const app::Json full = {{"uuid", "RINCON_A"},        {"name", "Kitchen"},
                            {"host", "10.0.0.2"},        {"port", 1400},
                            {"coordinator", "RINCON_A"}, {"groupedWith", app::Json::array()}};
    // The complete record has to decode first; otherwise the failures below could have a cause
    // other than the erased key.
    EXPECT_NO_THROW(full.get<SonosRoomInfo>());
    for (const char *key : {"uuid", "name", "host", "port", "coordinator", "groupedWith"}) {
        // A fresh copy in each round keeps exactly one key missing.
        app::Json partial = full;
        partial.erase(key);
        EXPECT_ANY_THROW(partial.get<SonosRoomInfo>()) << key;
    }
    app::Json textPort = full;
    // A port given as text is refused and not converted, although all keys are present.
    textPort["port"] = "1400";
    EXPECT_ANY_THROW(textPort.get<SonosRoomInfo>());
}

TEST(SonosCore, RoomsOfAnEscapedTopologyReply) {
    QFile file(QStringLiteral(MARLUNE_FIXTURES_DIR "/sonos/topology_soap.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto rooms = SonosCore::rooms(QString::fromUtf8(file.readAll()));
    ASSERT_TRUE(rooms.has_value());
    // The room is looked up by name, so the test does not depend on the order in which the rooms
    // are returned.
    const auto kitchen =
        std::find_if(rooms->begin(), rooms->end(), [](const auto &r) { return r.name == u"Kitchen"; });
    ASSERT_NE(kitchen, rooms->end());
    EXPECT_EQ(kitchen->uuid, u"RINCON_A01400"_s);
    EXPECT_EQ(kitchen->host, u"192.168.1.10"_s);
    EXPECT_EQ(kitchen->port, 1400);
    // The list holds the names of the other rooms in the group; the room itself is not in it.
    EXPECT_EQ(kitchen->groupedWith, QStringList{u"bathroom"_s});
}

TEST(SonosCore, GroupPlanOfUnknownRoomsIsNoPlanAndACoreFailureToo) {
    const QList<SonosRoomInfo> rooms{{u"A"_s, u"Kitchen"_s, u"10.0.0.2"_s, 1400, u"A"_s, {}},
                                     {u"B"_s, u"Bath"_s, u"10.0.0.3"_s, 1400, u"B"_s, {}}};
    EXPECT_EQ(SonosCore::groupPlan(rooms, {u"Z"_s}), std::nullopt);

    // Both rooms stand alone at first. The plan makes the first one coordinator, labels the group
    // with its name plus the number of others, and lists only the second as having to join.
    const auto plan = SonosCore::groupPlan(rooms, {u"A"_s, u"B"_s});
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->coordinator.uuid, u"A"_s);
    EXPECT_EQ(plan->label, u"Kitchen + 1"_s);
    ASSERT_EQ(plan->join.size(), 1);
    EXPECT_EQ(plan->join.first().uuid, u"B"_s);

    FakeCore broken([](const std::string &, const std::string &) {
        return FakeAnswer{false, -32063, R"({"message":"x","code":-32063,"variant":"Panic"})"};
    });
    // Room A is known, so the missing plan comes from the failing core alone. Callers get the same
    // empty result as for an unknown room and cannot tell the two apart.
    EXPECT_EQ(SonosCore::groupPlan(rooms, {u"A"_s}), std::nullopt);
    EXPECT_EQ(SonosCore::rooms(u"<ZoneGroupState/>"_s), std::nullopt);
}

TEST(SoapTexts, LongEnvelopeHasItsLineFeedsAndIndents) {
    // The comparison is exact down to the whitespace. The action name stands in both the opening
    // and the closing element, and the arguments are inserted as they are, on a line of their own.
    EXPECT_EQ(soap::soapEnvelope(u"Stop"_s, u"<InstanceID>0</InstanceID>"_s),
              u"<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
              "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\n"
              "  <s:Body>\n"
              "    <u:Stop xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">\n"
              "      <InstanceID>0</InstanceID>\n"
              "    </u:Stop>\n"
              "  </s:Body>\n"
              "</s:Envelope>"_s);
    // Only the line with the action is compared here: it shows that this envelope names the
    // rendering service where the one above names the transport service.
    EXPECT_TRUE(
        soap::renderingEnvelope(u"GetVolume"_s, {})
            .contains(u"<u:GetVolume xmlns:u=\"urn:schemas-upnp-org:service:RenderingControl:1\">\n"_s));
}

TEST(SoapTexts, GroupEnvelopeIsCompactAndTopologyRequestFixed) {
    EXPECT_EQ(soap::groupEnvelope(u"SetGroupVolume"_s,
                                  u"<InstanceID>0</InstanceID><DesiredVolume>38</DesiredVolume>"_s),
              u"<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
              "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:SetGroupVolume "
              "xmlns:u=\"urn:schemas-upnp-org:service:GroupRenderingControl:1\"><InstanceID>0</InstanceID>"
              "<DesiredVolume>38</DesiredVolume></u:SetGroupVolume></s:Body></s:Envelope>"_s);
    // This request takes no arguments, so its action element closes itself. It also goes without
    // the encoding attribute that the other envelopes carry.
    const QByteArray topology = soap::topologyEnvelope();
    EXPECT_EQ(topology,
              QByteArray("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                         "<u:GetZoneGroupState xmlns:u=\"urn:schemas-upnp-org:service:ZoneGroupTopology:1\"/>"
                         "</s:Body></s:Envelope>"));
    EXPECT_EQ(topology.size(), 175);
    // The double quotes belong to the header value itself, as SOAP 1.1 expects, so callers must
    // not add their own.
    EXPECT_EQ(soap::soapAction(soap::kAVTransport, u"Stop"_s),
              QByteArray("\"urn:schemas-upnp-org:service:AVTransport:1#Stop\""));
}

TEST(SoapTexts, EscapingReplacesFourCharactersAndSurvivesAFailingCore) {
    // The sample holds all four replaced characters and an apostrophe, which stays as it is. The
    // ampersands that the replacements bring in must not be escaped a second time.
    const QString raw = u"Rock & \"Roll\" <Live> it's"_s;
    const QString escaped = u"Rock &amp; &quot;Roll&quot; &lt;Live&gt; it's"_s;
    EXPECT_EQ(soap::xmlEscape(raw), escaped);
    // A failing core must not let raw markup into a request.
    FakeCore broken([](const std::string &, const std::string &) { return FakeAnswer{true, 0, {}}; });
    // The fake reports success with an empty answer, so the success flag alone must not be enough
    // to accept a result. The expected text is the same as with a working core.
    EXPECT_EQ(soap::xmlEscape(raw), escaped);
}

TEST(SoapTexts, StreamMetadataNamesTheWavStreamAsABroadcast) {
    // The title is passed in already escaped and must appear unchanged. Escaping it again here
    // would make the speaker show the entity's text in place of the ampersand.
    EXPECT_EQ(
        soap::streamMetadata(u"http://10.0.0.5:8765/stream"_s, u"Jazz &amp; Blues"_s),
        u"<DIDL-Lite xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        u"xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" "
        "xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\"><item id=\"1\" parentID=\"0\" "
        "restricted=\"false\">"
        "<dc:title>Jazz &amp; Blues</dc:title><upnp:class>object.item.audioItem.audioBroadcast</upnp:class>"
        "<res protocolInfo=\"http-get:*:audio/wav:*\">http://10.0.0.5:8765/stream</res></item></DIDL-Lite>"_s);
}

TEST(SoapReplies, SnippetDropsTagsTrimsAndCutsAt120) {
    // In the first row the line feed between the elements survives, which keeps the two values
    // apart. The second has only whitespace left after the tags go, so trimming empties it. 130
    // characters are cut to 120, and bytes that are not UTF-8 give a fixed text in place of
    // garbled characters.
    const struct {
        QByteArray body;
        QString snippet;
    } cases[] = {
        {"<s:Fault><faultcode>s:Client</faultcode>\n<errorCode>701</errorCode></s:Fault>",
         u"s:Client\n701"_s},
        {"  <a/>\r\n <b></b>  ", u""_s},
        {QByteArray(130, 'x'), QString(120, u'x')},
        {"\xff\xfe not text", u"(non-UTF8)"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(soap::replySnippet(c.body), c.snippet) << c.body.toStdString();
}

TEST(SoapReplies, TransportValuesTakeTheFirstElementAsItStands) {
    // The second RelTime is ignored and the first keeps its leading space, so callers must trim
    // where it matters. An element that is present but empty gives an empty string, not a missing
    // value.
    const TransportStatus status = soap::parseTransport(
        u"<TrackURI></TrackURI><RelTime> 0:01:07</RelTime><RelTime>0:09:00</RelTime>"_s,
        u"<CurrentTransportState>PLAYING</CurrentTransportState><CurrentTransportStatus>OK</CurrentTransportStatus>"_s);
    EXPECT_EQ(status.trackURI, u""_s);
    EXPECT_EQ(status.relTime, u" 0:01:07"_s);
    EXPECT_EQ(status.state, u"PLAYING"_s);
    EXPECT_EQ(status.status, u"OK"_s);

    // The time is looked for in the first reply only. A RelTime in the second reply is therefore
    // not picked up, and a fault leaves every value unset.
    const TransportStatus fault = soap::parseTransport(u"<s:Fault>no</s:Fault>"_s, u"<RelTime></RelTime>"_s);
    EXPECT_EQ(fault, TransportStatus{});
}

TEST(SoapReplies, VolumeIsTheNumberInCurrentVolume) {
    // Fractions are kept and the first element wins, so 12.5 is returned and 99 ignored. The text
    // "nan" needs its own row because number parsers commonly accept it. An element without its
    // closing tag, or with another name, gives no volume.
    const struct {
        QString body;
        std::optional<double> volume;
    } cases[] = {
        {u"<CurrentVolume>37</CurrentVolume>"_s, 37},
        {u"<x><CurrentVolume>12.5</CurrentVolume><CurrentVolume>99</CurrentVolume>"_s, 12.5},
        {u"<CurrentVolume>loud</CurrentVolume>"_s, std::nullopt},
        {u"<CurrentVolume>nan</CurrentVolume>"_s, std::nullopt},
        {u"<CurrentVolume>37"_s, std::nullopt},
        {u"<Volume>37</Volume>"_s, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(soap::parseVolume(c.body), c.volume) << c.body.toStdString();
}

TEST(SoapReplies, WholeVolumeRoundsHalvesAwayFromZero) {
    // Of the halves, only -2.5 tells this rule from rounding to even, which also gives 50 and 38
    // but would give -2. A small negative value must not come out as "-0", and 1e300 must be
    // written in full although it fits no integer type.
    const std::pair<double, QString> cases[] = {{49.5, u"50"_s},
                                                {0.4, u"0"_s},
                                                {37.5, u"38"_s},
                                                {100, u"100"_s},
                                                {-0.4, u"0"_s},
                                                {-2.5, u"-3"_s},
                                                {1e300, QString::number(1e300, 'f', 0)}};
    for (const auto &[value, text] : cases)
        EXPECT_EQ(soap::wholeVolume(value), text) << value;
}

TEST(SpeakerTakeover, OurStreamIsTheTrackUriWithOurPortAndStream) {
    // There are three answers. A missing, blank or NOT_IMPLEMENTED address says nothing about the
    // owner and gives no value. Otherwise surrounding whitespace is ignored and either scheme is
    // accepted, but port and path must match exactly: 8766 or a path in capitals is not ours.
    const struct {
        std::optional<QString> uri;
        std::optional<bool> ours;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {u" \t"_s, std::nullopt},
        {u"NOT_IMPLEMENTED"_s, std::nullopt},
        {u"\tx-rincon-mp3radio://10.0.0.5:8765/stream "_s, true},
        {u"http://10.0.0.5:8765/stream"_s, true},
        {u"http://10.0.0.5:8766/stream"_s, false},
        {u"http://10.0.0.5:8765/STREAM"_s, false},
        {u"x-sonos-spotify:spotify%3atrack%3a1"_s, false},
        {u"\nhttp://10.0.0.5:8765/stream"_s, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SpeakerTakeover::isOurStream(c.uri, 8765), c.ours)
            << c.uri.value_or(u"<none>"_s).toStdString();
}

// The rows sit on both sides of each limit. Trouble 29.9 seconds ago is recent and 30 is old; a
// stop of 2.9 seconds is tolerated and one of 3.0 lets go; two stuck polls are ignored and the
// third triggers a recovery. After three recoveries the answer is to let go. A foreign track is
// decided before the state is looked at, while an unknown owner does not count as foreign.
TEST(SpeakerTakeover, DecisionTable) {
    using A = SpeakerTakeover::Action;
    // Infinity stands for no trouble at all, since it lies beyond any limit for recent trouble.
    constexpr double never = std::numeric_limits<double>::infinity();
    // Inputs is filled by position: state, whether the track is ours, stuck polls, seconds
    // stopped, seconds since trouble, transport error, recoveries so far. Values left out at the
    // end take their defaults, so a new field in the middle would silently shift these rows.
    const struct {
        const char *row;
        SpeakerTakeover::Inputs in;
        A action;
    } cases[] = {
        {"foreign track lets go whatever the state", {u"PLAYING"_s, false}, A::LetGo},
        {"foreign track without a state", {std::nullopt, false}, A::LetGo},
        {"no state", {std::nullopt, true, 9}, A::None},
        {"paused", {u"PAUSED_PLAYBACK"_s, std::nullopt}, A::LetGo},
        {"no media", {u"NO_MEDIA_PRESENT"_s, true}, A::LetGo},
        {"stopped after our recent trouble", {u"STOPPED"_s, true, 0, 0, 29.9}, A::Recover},
        {"stopped after old trouble, in grace", {u"STOPPED"_s, true, 0, 2.9, 30}, A::None},
        {"stopped with a transport error", {u"STOPPED"_s, true, 0, 0, never, true}, A::Recover},
        {"stopped with trouble, three recoveries", {u"STOPPED"_s, true, 0, 0, 1, false, 3}, A::LetGo},
        {"stopped for three seconds", {u"STOPPED"_s, true, 0, 3.0, never}, A::LetGo},
        {"playing, two stuck polls", {u"PLAYING"_s, true, 2}, A::None},
        {"playing, three stuck polls", {u"PLAYING"_s, std::nullopt, 3}, A::Recover},
        {"playing stuck, three recoveries", {u"PLAYING"_s, true, 3, 0, never, false, 3}, A::LetGo},
        {"transitioning", {u"TRANSITIONING"_s, true, 7}, A::None},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SpeakerTakeover::decide(c.in), c.action) << c.row;
}

// A foreign track decides the reason even while the state is PLAYING. An unknown owner does not,
// so STOPPED without one is still a stop on the speaker. PLAYING with our own track leaves only
// the dropped stream, which fits the decision to let go after three recoveries.
TEST(SpeakerTakeover, LetGoReasons) {
    EXPECT_EQ(SpeakerTakeover::letGoReason(u"PLAYING"_s, false), u"the speaker switched to something else"_s);
    EXPECT_EQ(SpeakerTakeover::letGoReason(u"PAUSED_PLAYBACK"_s, true), u"paused on the speaker"_s);
    EXPECT_EQ(SpeakerTakeover::letGoReason(u"STOPPED"_s, std::nullopt), u"stopped on the speaker"_s);
    EXPECT_EQ(SpeakerTakeover::letGoReason(u"NO_MEDIA_PRESENT"_s, true), u"stopped on the speaker"_s);
    EXPECT_EQ(SpeakerTakeover::letGoReason(u"PLAYING"_s, true), u"the speaker kept dropping the stream"_s);
}

TEST(SonosBuffer, StoredChoiceGivesTheCushionSeconds) {
    TempXdgDirs dirs;
    app::KeyValueFile defaults(dirs.configHome() + u"/settings.json"_s);
    // Nothing is stored yet, so this is the default.
    EXPECT_EQ(sonosBufferSeconds(defaults), 20);
    // The stored word is matched exactly: "High" and the unknown "fast" both fall back to the
    // default of 20 seconds.
    const std::pair<const char *, int> cases[] = {{"normal", 20}, {"high", 25}, {"max", 30},
                                                  {"boost", 35},  {"High", 20}, {"fast", 20}};
    for (const auto &[stored, seconds] : cases) {
        // Each round overwrites the same key, so the setting must be read anew on every call.
        defaults.setValue(SonosManager::kBufferKey, stored);
        EXPECT_EQ(sonosBufferSeconds(defaults), seconds) << stored;
    }
}

} // namespace
