/*
 * Converts the settings record to and from a JSON object, with small helpers for the source type
 * and the theme. to_json writes the members one by one; from_json reads them through helpers that
 * leave a field alone when its member is absent. The member names are spelled out in both
 * directions, so a new or renamed setting must be changed in both, or its saved value is lost on
 * the next load.
 */
#include "Marlune/model/AppSettings.h"

namespace marlune::app {

QString sourceTypeText(SourceType type) {
    return type == SourceType::m3u ? QStringLiteral("m3u") : QStringLiteral("xc");
}

std::optional<SourceType> sourceTypeFromText(const QString &text) {
    // The match is exact: "M3U" gives nothing, and readSourceType then fails the whole decoding.
    if (text == u"xc") return SourceType::xtreamCodes;
    if (text == u"m3u") return SourceType::m3u;
    return std::nullopt;
}

AppSettings::AppSettings(QString serverUrl, QString username, QString password)
    : serverUrl(std::move(serverUrl)), username(std::move(username)), password(std::move(password)) {}

bool isPlaylistSource(const AppSettings &settings) {
    // The address counts too: a playlist address answers true even when the type is xtreamCodes.
    return settings.primarySourceType == SourceType::m3u || isPlaylistURL(settings.serverUrl);
}

QString migrateLegacyTheme(const std::optional<QString> &theme) {
    if (theme && (*theme == u"default" || *theme == u"light" || *theme == u"dark" || *theme == u"system"))
        return *theme;
    return QStringLiteral("light");
}

void to_json(Json &j, const AppSettings &v) {
    // Starting from array() makes an empty list encode as [] and not as null.
    Json playlists = Json::array();
    for (const auto &p : v.customPlaylists)
        playlists.push_back(p);
    Json stations = Json::array();
    for (const auto &s : v.customStations)
        stations.push_back(s);
    j = Json::object();
    j["serverUrl"] = v.serverUrl;
    j["username"] = v.username;
    j["password"] = v.password;
    j["primarySourceType"] = sourceTypeText(v.primarySourceType);
    j["secondaryServerUrl"] = v.secondaryServerUrl;
    j["secondaryUsername"] = v.secondaryUsername;
    j["secondaryPassword"] = v.secondaryPassword;
    j["useSecondary"] = v.useSecondary;
    j["secondarySourceType"] = sourceTypeText(v.secondarySourceType);
    j["customPlaylists"] = std::move(playlists);
    j["customStations"] = std::move(stations);
    j["autoPlayChannelId"] = v.autoPlayChannelId;
    j["marluneServerUrl"] = v.marluneServerUrl;
    j["marluneServerUser"] = v.marluneServerUser;
    j["marluneServerPass"] = v.marluneServerPass;
    j["marluneStripTrackNumbers"] = v.marluneStripTrackNumbers;
    j["marluneSimplifyGenres"] = v.marluneSimplifyGenres;
    j["appTheme"] = v.appTheme;
    // Unset writes no member at all, so a later load falls back to appTheme and its migration.
    if (v.appThemeV3) j["appThemeV3"] = *v.appThemeV3;
}

namespace {

void readText(const Json &j, const char *key, QString &field) {
    if (auto value = json::optionalString(j, key)) field = std::move(*value);
}

void readBool(const Json &j, const char *key, bool &field) {
    const auto it = j.find(key);
    // Missing and null both keep what the field already holds, which in from_json is the default.
    if (it == j.end() || it->is_null()) return;
    if (!it->is_boolean()) throw DecodingError(std::string("member \"") + key + "\" is not a boolean");
    field = it->get<bool>();
}

void readSourceType(const Json &j, const char *key, SourceType &field) {
    const auto text = json::optionalString(j, key);
    if (!text) return;
    const auto type = sourceTypeFromText(*text);
    if (!type) throw DecodingError(std::string("member \"") + key + "\" is not a source type");
    field = *type;
}

template <class T> void readList(const Json &j, const char *key, QList<T> &field) {
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    if (!it->is_array()) throw DecodingError(std::string("member \"") + key + "\" is not an array");
    // Filled apart, so the field keeps its old list when an element fails to decode.
    QList<T> out;
    for (const Json &element : *it)
        out << element.get<T>();
    field = std::move(out);
}

} // namespace

void from_json(const Json &j, AppSettings &v) {
    json::expectObject(j, "settings");
    // Decoded into a fresh record and moved to v only at the end: v stays untouched when a member
    // fails, and nothing of its earlier content survives a success.
    AppSettings s;
    readText(j, "serverUrl", s.serverUrl);
    readText(j, "username", s.username);
    readText(j, "password", s.password);
    readSourceType(j, "primarySourceType", s.primarySourceType);
    readText(j, "secondaryServerUrl", s.secondaryServerUrl);
    readText(j, "secondaryUsername", s.secondaryUsername);
    readText(j, "secondaryPassword", s.secondaryPassword);
    readBool(j, "useSecondary", s.useSecondary);
    readSourceType(j, "secondarySourceType", s.secondarySourceType);
    readList(j, "customPlaylists", s.customPlaylists);
    readList(j, "customStations", s.customStations);
    readText(j, "autoPlayChannelId", s.autoPlayChannelId);
    readText(j, "marluneServerUrl", s.marluneServerUrl);
    readText(j, "marluneServerUser", s.marluneServerUser);
    readText(j, "marluneServerPass", s.marluneServerPass);
    readBool(j, "marluneStripTrackNumbers", s.marluneStripTrackNumbers);
    readBool(j, "marluneSimplifyGenres", s.marluneSimplifyGenres);
    const auto v3 = json::optionalString(j, "appThemeV3");
    const auto legacy = json::optionalString(j, "appTheme");
    // appThemeV3 is taken as it stands, while the legacy text is filtered. With only appTheme
    // "sepia" both fields become "light"; with appThemeV3 "sepia" both become "sepia".
    const QString theme = v3 ? *v3 : migrateLegacyTheme(legacy);
    s.appTheme = theme;
    s.appThemeV3 = theme;
    v = std::move(s);
}

} // namespace marlune::app
