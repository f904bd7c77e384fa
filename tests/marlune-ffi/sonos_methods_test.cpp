// Sonos topology, group plans, the transport watchdog's decision and XML escaping.
#include "method_table.h"

#include <gtest/gtest.h>

using namespace marlune::testing;

namespace {

std::string room_json(const std::string &uuid, const std::string &name, const std::string &coordinator,
                      const std::string &grouped_with = "[]", const std::string &host = "h",
                      int port = 1400) {
    return R"({"coordinator":")" + coordinator + R"(","groupedWith":)" + grouped_with + R"(,"host":")" +
           host + R"(","name":")" + name + R"(","port":)" + std::to_string(port) + R"(,"uuid":")" + uuid +
           "\"}";
}

Case rooms(const std::string &body, const std::vector<std::string> &expected) {
    return {"sonos.rooms", R"({"body":)" + json_text(body) + "}", 0, json_array(expected)};
}

std::string member(const std::string &uuid, const std::string &location, const std::string &extra = "") {
    return R"(<ZoneGroupMember UUID=")" + uuid + R"(" Location=")" + location + "\"" + extra + "/>";
}

std::string group(const std::string &coordinator, const std::string &members) {
    return R"(<ZoneGroup Coordinator=")" + coordinator + R"(" ID="x">)" + members + "</ZoneGroup>";
}

Case plan(const std::vector<std::string> &room_list, const std::string &picked, const std::string &answer) {
    std::string list = "[";
    for (const auto &r : room_list)
        list += (list.size() > 1 ? "," : "") + r;
    return {"sonos.groupPlan", R"({"rooms":)" + list + R"(],"picked":)" + picked + "}", 0, answer};
}

Case takeover(const std::string &params, const std::string &decision) {
    return {"sonos.takeover", params, 0, "\"" + decision + "\""};
}

} // namespace

TEST(SonosMethods, TopologyFixturePlainAndSoapEscapedGiveTheSameRooms) {
    const std::vector<std::string> expected = {
        room_json("RINCON_B01400", "bathroom", "RINCON_A01400", R"(["Kitchen"])", "192.168.1.11"),
        room_json("RINCON_D01400", "Bedroom & Study", "RINCON_D01400", R"(["nas.local"])", "192.168.1.13"),
        room_json("RINCON_A01400", "Kitchen", "RINCON_A01400", R"(["bathroom"])", "192.168.1.10"),
        room_json("RINCON_F01400", "nas.local", "RINCON_D01400", R"(["Bedroom & Study"])", "nas.local", 8443),
    };
    expect_answers({
        rooms(fixture("sonos/topology.xml"), expected),
        rooms(fixture("sonos/topology_soap.xml"), expected),
    });
}

TEST(SonosMethods, MembersNeedAWebLocationWithAUsablePort) {
    const auto one = [](const std::string &location) {
        return group("U", member("U", location, R"( ZoneName="R")"));
    };
    expect_answers({
        rooms(one("http://10.0.0.5:1400/xml"), {room_json("U", "R", "U", "[]", "10.0.0.5")}),
        rooms(one("https://10.0.0.5"), {room_json("U", "R", "U", "[]", "10.0.0.5")}),
        rooms(one("http://10.0.0.5:+0/x"), {room_json("U", "R", "U", "[]", "10.0.0.5", 0)}),
        rooms(one("http://10.0.0.5:65535/x"), {room_json("U", "R", "U", "[]", "10.0.0.5", 65535)}),
        rooms(one("http://[fe80::1]:1443/x"), {room_json("U", "R", "U", "[]", "[fe80::1]", 1443)}),
        rooms(one("http://10.0.0.5:65536/x"), {}),
        rooms(one("http://10.0.0.5:14a0/x"), {}),
        rooms(one("http://10.0.0.5:/x"), {}),
        rooms(one("http://10.0.0.5:+/x"), {}),
        rooms(one("http://10.0.0.5:-1/x"), {}),
        rooms(one("http:///x"), {}),
        rooms(one("HTTP://10.0.0.5/x"), {}),
        // The host ends where a URL's authority ends, and only a plain host is taken: control
        // addresses are built from it as text, so anything else would send them to another host.
        rooms(one("http://10.0.0.5?x:1400/x"), {room_json("U", "R", "U", "[]", "10.0.0.5")}),
        rooms(one("http://10.0.0.5#x/x"), {room_json("U", "R", "U", "[]", "10.0.0.5")}),
        rooms(one("http://192.1?8.1.11:1400/x"), {room_json("U", "R", "U", "[]", "192.1")}),
        rooms(one("http://me@10.0.0.5:1400/x"), {}),
        rooms(one("http://evil.test#@10.0.0.5:1400/x"), {room_json("U", "R", "U", "[]", "evil.test")}),
        rooms(one("http://10.0.0.5%2F:1400/x"), {}),
        rooms(one("http://10.0 .0.5:1400/x"), {}),
        rooms(one("http://[fe80::1]x:1400/x"), {}),
        rooms(one("http://[]:1400/x"), {}),
        rooms(group("U", R"(<ZoneGroupMember UUID="U" ZoneName="R"/>)"), {}),
        rooms(group("U", R"(<ZoneGroupMember Location="http://h/" ZoneName="R"/>)"), {}),
        rooms(group("U", member("U", "http://h/", R"( Invisible="true")")), {room_json("U", "h", "U")}),
        rooms(group("U", member("U", "http://h/", R"( IsZoneBridge="1")")), {}),
    });
}

TEST(SonosMethods, ElementAndAttributeScanningIsByteExact) {
    expect_answers({
        // An attribute name must start the text or follow white space, and be followed by =".
        rooms(group("U", R"(<ZoneGroupMember XUUID="V" UUID="U" Location="http://h/" OtherZoneName="x"/>)"),
              {room_json("U", "h", "U")}),
        rooms(group("U", "<ZoneGroupMember \tUUID=\"U\"\nLocation=\"http://h/\"\rZoneName=\"R\"/>"),
              {room_json("U", "R", "U")}),
        // The tag name is followed by exactly one space.
        rooms(group("U", "<ZoneGroupMember\tUUID=\"U\" Location=\"http://h/\"/>"), {}),
        rooms(group("U", R"(<ZoneGroupMember UUID = "U" Location="http://h/"/>)"), {}),
        // An unterminated value reads as absent.
        rooms(group("U", R"(<ZoneGroupMember Location="http://h/" UUID="U>)"), {}),
        // A group without a Coordinator contributes no rooms; its members do not fall to the group before.
        rooms(group("U", member("U", "http://h/")) + R"(<ZoneGroup ID="y">)" + member("V", "http://v/") +
                  "</ZoneGroup>",
              {room_json("U", "h", "U")}),
        // A start tag without a closing bracket ends the scan.
        rooms(group("U", member("U", "http://h/")) + R"(<ZoneGroup Coordinator="V")",
              {room_json("U", "h", "U")}),
        rooms("", {}),
        rooms("<ZoneGroups><ZoneGroup></ZoneGroup></ZoneGroups>", {}),
        // Plain text is decoded once per attribute: &amp;lt; stays &lt;.
        rooms(group("U", member("U", "http://h/", R"( ZoneName="A &amp;lt; B")")),
              {room_json("U", "A &lt; B", "U")}),
    });
}

TEST(SonosMethods, RoomsSortByLowerCasedNameThenUuid) {
    const std::string body = group("K", member("K", "http://k/", R"( ZoneName="kitchen")") +
                                            member("B2", "http://b2/", R"( ZoneName="Bedroom")") +
                                            member("A", "http://a/", R"( ZoneName="bathroom")") +
                                            member("B1", "http://b1/", R"( ZoneName="bedroom")"));
    expect_answers(
        {rooms(body, {room_json("A", "bathroom", "K", R"(["Bedroom","bedroom","kitchen"])", "a"),
                      room_json("B1", "bedroom", "K", R"(["bathroom","Bedroom","kitchen"])", "b1"),
                      room_json("B2", "Bedroom", "K", R"(["bathroom","bedroom","kitchen"])", "b2"),
                      room_json("K", "kitchen", "K", R"(["bathroom","Bedroom","bedroom"])", "k")})});
}

TEST(SonosMethods, GroupPlanKeepsAnExistingGroupOrFormsANewOne) {
    const std::string a = room_json("A", "Living", "A");
    const std::string b = room_json("B", "Bath", "A");
    const std::string d = room_json("D", "Den", "A");
    const std::string e = room_json("E", "Office", "E");
    expect_answers({
        plan({a, b}, R"(["B","A"])",
             R"({"coordinator":)" + a + R"(,"join":[],"label":"Living + 1","rooms":[)" + a + "," + b +
                 R"(],"standaloneFirst":false})"),
        plan({a, b, d}, R"(["B","A"])",
             R"({"coordinator":)" + b + R"(,"join":[)" + a + R"(],"label":"Bath + 1","rooms":[)" + b + "," +
                 a + R"(],"standaloneFirst":true})"),
        // A kept group that must take in another room: the one with the shorter join list wins.
        plan({a, b, e}, R"(["E","A","B"])",
             R"({"coordinator":)" + a + R"(,"join":[)" + e + R"(],"label":"Living + 2","rooms":[)" + a + "," +
                 e + "," + b + R"(],"standaloneFirst":false})"),
        plan({a, b}, R"(["A","A","Z"])",
             R"({"coordinator":)" + a + R"(,"join":[],"label":"Living","rooms":[)" + a +
                 R"(],"standaloneFirst":true})"),
        plan({e}, R"(["E"])",
             R"({"coordinator":)" + e + R"(,"join":[],"label":"Office","rooms":[)" + e +
                 R"(],"standaloneFirst":false})"),
        plan({a, b}, R"(["Z"])", "null"),
        plan({a, b}, "[]", "null"),
        {"sonos.groupPlan", R"({"rooms":[{"port":70000}]})", -32001,
         shape_error("invalid value: integer `70000`, expected u16")},
        {"sonos.groupPlan", R"({"rooms":[7]})", -32001,
         shape_error("invalid type: integer `7`, expected struct SonosRoom")},
    });
}

TEST(SonosMethods, TakeoverDecisionTable) {
    expect_answers({
        takeover("{}", "none"),
        takeover(R"({"trackIsOurs":false,"state":"PLAYING"})", "letGo"),
        takeover(R"({"trackIsOurs":null,"state":"PLAYING"})", "none"),
        takeover(R"({"trackIsOurs":false})", "letGo"),
        takeover(R"({"state":"NO_MEDIA_PRESENT"})", "letGo"),
        takeover(R"({"state":"PAUSED_PLAYBACK"})", "letGo"),
        takeover(R"({"state":"STOPPED","stoppedForMs":2999})", "none"),
        takeover(R"({"state":"STOPPED","stoppedForMs":3000})", "letGo"),
        takeover(R"({"state":"STOPPED","sinceTroubleMs":29999,"recentRecoveries":2,"stoppedForMs":99999})",
                 "recover"),
        takeover(R"({"state":"STOPPED","sinceTroubleMs":29999,"recentRecoveries":3})", "letGo"),
        takeover(R"({"state":"STOPPED","sinceTroubleMs":30000})", "none"),
        takeover(R"({"state":"STOPPED","transportError":true})", "recover"),
        takeover(R"({"state":"PLAYING","stuckPolls":2})", "none"),
        takeover(R"({"state":"PLAYING","stuckPolls":3})", "recover"),
        takeover(R"({"state":"PLAYING","stuckPolls":3,"recentRecoveries":3})", "letGo"),
        takeover(R"({"state":"playing","stuckPolls":3})", "none"),
        takeover(R"({"state":"TRANSITIONING","transportError":true})", "none"),
        takeover(R"(["STOPPED",true])", "recover"),
        {"sonos.takeover", R"({"stuckPolls":-1})", -32001,
         shape_error("invalid value: integer `-1`, expected u32")},
        {"sonos.takeover", "true", -32001,
         shape_error("invalid type: boolean `true`, expected struct TakeoverInput")},
    });
}

TEST(SonosMethods, XmlEscapeCoversTheFourMarkupCharacters) {
    expect_answers({
        {"xml.escape", R"({"s":"Rock & Roll <Live> \"1\" it's"})", 0,
         R"("Rock &amp; Roll &lt;Live&gt; &quot;1&quot; it's")"},
        {"xml.escape", R"({"s":"&amp;"})", 0, R"("&amp;amp;")"},
        {"xml.escape", "{}", 0, R"("")"},
    });
}
