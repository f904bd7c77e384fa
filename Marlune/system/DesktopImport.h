#pragma once
// The one-time import of the earlier desktop app's store ("localstore.json"). At the first start,
// before any store exists, runIfNeeded() sets "desktopImportV1Done", reads the file, plans what the
// installation does not have yet (provider sign-in, custom playlists and stations, favourites and
// saved radio stations, the Plex sign-in, the last channel) and writes it where the stores find it:
// the user defaults, the synchronised store and the Plex token storage. The summary lines go to
// "desktopImportSummary". Nothing is shown or logged; a missing or unreadable file imports nothing.
//
// The file is at the runtime setting "desktopImportPath" (relative to the home folder) when set,
// else "marlune-desktop/localstore.json" in the XDG config folder.

#include "Marlune/model/AppSettings.h"
#include "Marlune/model/Records.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace marlune::app {

class CloudKeyValueStore;
class KeyValueFile;
class RuntimeConfig;
class SecretStore;

namespace DesktopImport {

inline constexpr auto kDoneKey = "desktopImportV1Done";
inline constexpr auto kSummaryKey = "desktopImportSummary";
inline constexpr auto kPathKey = "desktopImportPath";
inline constexpr auto kDefaultStorePath = "marlune-desktop/localstore.json";
// How long start-up waits for the keyring (it may be showing an unlock prompt).
inline constexpr std::chrono::milliseconds kKeyringTimeLimit{15000};

// What the installation has at the moment of the import.
struct Current {
    AppSettings settings;
    QStringList favorites;
    QString plexToken;
    QString lastChannelId;
};

// What the import will write; an absent field leaves the stored value alone.
struct Plan {
    std::optional<AppSettings> settings;
    std::optional<QStringList> favorites;
    std::optional<QList<Channel>> radioSnapshots;
    std::optional<PlexServer> plexServer;
    std::optional<QString> plexToken;
    std::optional<QString> plexClientID;
    std::optional<bool> plexEnabled;
    std::optional<QString> lastChannelId;
    QStringList summary; // one line per imported group
};

// The store file's path (see above). `homeFolder` empty: the current user's.
QString storePath(const RuntimeConfig &config, const QString &homeFolder = {});
// The home folder the user database records for this user id (not $HOME); empty when none.
QString userHomeFolder();

// The file's whole contents; nullopt when it is missing or unreadable.
std::optional<QByteArray> readStore(const QString &path);
// The top-level object, each text member that holds JSON replaced by that JSON; nullopt when the
// bytes are not JSON or not an object.
std::optional<Json> parseStore(const QByteArray &bytes);
// Decides what to carry over; changes neither input.
Plan makePlan(const Json &store, const Current &current);

// The text form of a store value (nullptr = missing): a text as it is, a number as its decimal
// text (42, 2.5), anything else nullopt.
std::optional<QString> stringValue(const Json *value);
std::optional<CustomPlaylist> makePlaylist(const Json &object);
std::optional<CustomStation> makeStation(const Json &object);

// The Plex token storage as the import uses it (the SecretStore in the app).
struct TokenStorage {
    std::function<QCoro::Task<std::optional<QString>>()> read;
    std::function<QCoro::Task<bool>(QString)> write;
    static TokenStorage of(SecretStore &secrets);
};

struct Environment {
    KeyValueFile &defaults;    // the standard user defaults
    CloudKeyValueStore &cloud; // the synchronised store
    TokenStorage token;
    QString storePath;
    std::chrono::milliseconds keyringTimeLimit = kKeyringTimeLimit;
};

// Runs the import once per user account. Blocks; needs the application object (a keyring call
// runs the event loop, at most keyringTimeLimit per call).
void runIfNeeded(const Environment &environment);
// runIfNeeded with the app's stores, secret store and settings: what main() calls first.
void runAtStartup();

} // namespace DesktopImport

} // namespace marlune::app
