#pragma once
// Every user setting in one value, stored as the JSON text under "appSettings". Decoding gives
// each missing or null member its default, fails as a whole on a member of the wrong type, and
// migrates the theme: appThemeV3 wins when present, else the legacy appTheme passes only when it
// is "default", "light", "dark" or "system". After decoding appTheme == appThemeV3.

#include "Marlune/model/Records.h"

#include <QList>
#include <QString>

#include <optional>

namespace marlune::app {

enum class SourceType { xtreamCodes, m3u };
QString sourceTypeText(SourceType type); // "xc" / "m3u"
std::optional<SourceType> sourceTypeFromText(const QString &text);

struct AppSettings {
    QString serverUrl;
    QString username;
    QString password;
    SourceType primarySourceType = SourceType::xtreamCodes;
    QString secondaryServerUrl;
    QString secondaryUsername;
    QString secondaryPassword;
    bool useSecondary = false;
    SourceType secondarySourceType = SourceType::xtreamCodes;
    QList<CustomPlaylist> customPlaylists;
    QList<CustomStation> customStations;
    QString autoPlayChannelId;
    QString marluneServerUrl;
    QString marluneServerUser;
    QString marluneServerPass;
    bool marluneStripTrackNumbers = true;
    bool marluneSimplifyGenres = true;
    QString appTheme = QStringLiteral("light");
    std::optional<QString> appThemeV3;

    AppSettings() = default;
    // The record a provider test or first launch starts from: the three texts, every other default.
    AppSettings(QString serverUrl, QString username, QString password);

    // Field-by-field comparison (tests and change detection).
    bool operator==(const AppSettings &) const = default;
};

// Whether the primary source is an M3U playlist (by its type or by a playlist address) rather than
// a provider API.
bool isPlaylistSource(const AppSettings &settings);

QString migrateLegacyTheme(const std::optional<QString> &theme);

void to_json(Json &j, const AppSettings &v);
void from_json(const Json &j, AppSettings &v);

} // namespace marlune::app
