/*
 * Carries sign-in, playlists, stations, favorites, Plex and the last channel over from another
 * store's JSON file, once. The file is read and parsed into one JSON object, then compared with
 * what the app already holds to form a plan, and only then is anything but the done mark written.
 * Planning touches no storage: each area is offered only where the app's own value is still empty.
 * Keyring calls are asynchronous and are waited for in a nested event loop with a time limit, so
 * the rest of the import cannot hang on them.
 */
#include "Marlune/system/DesktopImport.h"

#include "Marlune/model/SettingsStore.h"
#include "Marlune/platform/CloudKeyValueStore.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/platform/RuntimeConfig.h"
#include "Marlune/platform/SecretStore.h"
#include "Marlune/sources/FavoritesStore.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

#include <cmath>
#include <memory>

#include <pwd.h>
#include <unistd.h>

namespace marlune::app::DesktopImport {

namespace {

// These three come from the stores' own constants; the keys spelled out below must be kept equal
// to what their readers use.
const QString kSettingsKey = QLatin1String(SettingsStore::kKey);
const QString kFavoritesKey = QLatin1String(FavoritesStore::kFavoritesKey);
const QString kSnapshotsKey = QLatin1String(FavoritesStore::kRadioSnapshotsKey);
// Read by the Plex store and the main window when they are created.
const QString kPlexServerKey = QStringLiteral("plexServer");
// Spelled with "ID" here, while the imported file has "plexClientId".
const QString kPlexClientIDKey = QStringLiteral("plexClientID");
const QString kPlexEnabledKey = QStringLiteral("plexEnabled");
const QString kLastChannelKey = QStringLiteral("lastChannelId");

// The pointer leads into `object` and holds only while that JSON lives unchanged. A key whose
// value is JSON null still gives a pointer, so callers check the type as well.
const Json *member(const Json &object, const char *key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const Json *objectValue(const Json *value) {
    return value && value->is_object() ? value : nullptr;
}

// An array counts only when every element is an object; anything else is an empty list.
QList<const Json *> objectArray(const Json *value) {
    QList<const Json *> out;
    if (!value || !value->is_array()) return out;
    for (const Json &element : *value) {
        if (!element.is_object()) return {};
        out.append(&element);
    }
    return out;
}

// Numbers count as text too, so an id stored as 42 and one stored as "42" come out the same.
std::optional<QString> textOf(const Json &object, const char *key) {
    return stringValue(member(object, key));
}

// An empty text is treated like a missing one.
QString nonEmptyOr(const std::optional<QString> &text, const QString &fallback) {
    return text && !text->isEmpty() ? *text : fallback;
}

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Plurals only add an "s": 1 gives "1 custom station", 0 gives "0 custom stations".
QString counted(qsizetype count, const QString &noun) {
    return QString::number(count) + u' ' + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

// Callers have already checked id and name; the other fields may be missing and then stay empty.
Channel channelFrom(const Json &object, QString id, QString name) {
    return Channel{std::move(id), std::move(name), textOf(object, "logo").value_or(QString()),
                   textOf(object, "catName").value_or(QString()), textOf(object, "url").value_or(QString())};
}

struct PlexOffer {
    PlexServer server;
    QString token;
    std::optional<QString> clientID;
    bool enabled = true;
};

// The Plex sign-in of the store, when it has a complete one.
std::optional<PlexOffer> plexOffer(const Json &store) {
    const auto token = textOf(store, "plexToken");
    const Json *server = objectValue(member(store, "plexServer"));
    // All of this must be present before anything is offered: a token without a server address, or
    // the reverse, counts as no sign-in. The server's name must exist but may be empty.
    if (!token || token->isEmpty() || !server) return std::nullopt;
    const auto name = textOf(*server, "name");
    const auto uri = textOf(*server, "uri");
    if (!name || !uri || uri->isEmpty()) return std::nullopt;
    PlexOffer offer{PlexServer{*name, *uri}, *token, std::nullopt, true};
    if (const auto client = textOf(store, "plexClientId"); client && !client->isEmpty())
        offer.clientID = *client;
    // Only a real boolean changes the default of true. A "false" stored as text has already become
    // a boolean in parseStore.
    if (const Json *enabled = member(store, "plexEnabled"); enabled && enabled->is_boolean())
        offer.enabled = enabled->get<bool>();
    return offer;
}

// Copies the provider sign-in into `settings` and answers whether it did. Each `return false`
// comes before the first assignment, so a refused sign-in leaves `settings` as it was.
bool planSignIn(const Json &store, AppSettings &settings, QStringList &summary) {
    const Json *stored = objectValue(member(store, "settings"));
    if (!stored) return false;
    const auto server = textOf(*stored, "serverUrl");
    if (!server || server->isEmpty()) return false;
    settings.serverUrl = *server;
    // A missing user name or password is set to empty, so the new server is never paired with
    // credentials left from the current settings.
    settings.username = textOf(*stored, "username").value_or(QString());
    settings.password = textOf(*stored, "password").value_or(QString());
    const QString secondary = textOf(*stored, "secondaryServerUrl").value_or(QString());
    // Without a second server the secondary fields and `useSecondary` keep their current values.
    if (secondary.isEmpty()) {
        summary << QStringLiteral("provider sign-in");
        return true;
    }
    settings.secondaryServerUrl = secondary;
    settings.secondaryUsername = textOf(*stored, "secondaryUsername").value_or(QString());
    settings.secondaryPassword = textOf(*stored, "secondaryPassword").value_or(QString());
    settings.useSecondary = true;
    summary << QStringLiteral("provider sign-in (primary and secondary)");
    return true;
}

// The items `make` makes of the store's list `key`, into `target` when it is still empty; one summary
// line. Answers whether it took any.
template <class Item, class Make>
bool takeList(const Json &store, const char *key, Make make, const QString &noun, QList<Item> &target,
              QStringList &summary) {
    // A list the user already has wins as a whole; the two are not merged.
    if (!target.isEmpty()) return false;
    QList<Item> items;
    for (const Json *object : objectArray(member(store, key)))
        if (auto item = make(*object)) items.append(std::move(*item));
    if (items.isEmpty()) return false;
    // Counted before the move below empties `items`.
    summary << counted(items.size(), noun);
    target = std::move(items);
    return true;
}

// Turns the file's favorites and saved radio stations into favorite keys. A favorite is stored as
// a bare id, but channelFavoriteKey needs the whole channel, so ids are first looked up in the
// file's own channel cache.
void planFavorites(const Json &store, Plan &plan) {
    QHash<QString, Channel> cache;
    if (const Json *channelCache = objectValue(member(store, "channel_cache"))) {
        for (const Json *object : objectArray(member(*channelCache, "channels"))) {
            const auto id = textOf(*object, "id");
            const auto name = textOf(*object, "name");
            // When an id occurs twice, the later entry replaces the earlier one.
            if (id && name) cache.insert(*id, channelFrom(*object, *id, *name));
        }
    }
    QStringList keys;
    QSet<QString> seen;
    // Keeps the order of first appearance and drops empty and repeated keys, across favorites and
    // radio stations alike.
    const auto addKey = [&](const QString &key) {
        if (key.isEmpty() || seen.contains(key)) return;
        seen.insert(key);
        keys.append(key);
    };
    qsizetype missing = 0;
    if (const Json *favorites = member(store, "favorites"); favorites && favorites->is_array()) {
        for (const Json &element : *favorites) {
            if (!element.is_string() && !element.is_number()) continue;
            // stringValue has a result for every string and number, so this dereference relies on
            // the type check above.
            const QString id = *stringValue(&element);
            const auto it = cache.constFind(id);
            if (it == cache.constEnd()) {
                // Without its cached channel no key can be built; the favorite is left out and
                // only counted for the summary.
                ++missing;
                continue;
            }
            addKey(channelFavoriteKey(*it));
        }
    }
    // Taken before the radio stations add their keys, so that the summary can count the two
    // separately.
    const qsizetype fromFavorites = keys.size();

    QList<Channel> snapshots;
    for (const Json *object : objectArray(member(store, "radioSaved"))) {
        const auto id = textOf(*object, "id");
        const auto name = textOf(*object, "name");
        if (!id || !name || !textOf(*object, "url")) continue;
        const Channel channel = channelFrom(*object, *id, *name);
        addKey(channelFavoriteKey(channel));
        // Every saved station with a key becomes a favorite, but a snapshot of the channel itself
        // is kept only for ids with one of these two prefixes.
        if (channel.id.startsWith(u"rb-") || channel.id.startsWith(u"mrl-")) snapshots.append(channel);
    }

    if (!keys.isEmpty()) {
        // Two favorites found, one not found and one "rb-" station give "2 favorite channels and 1
        // saved radio station (1 no longer in the channel list)".
        QString line = counted(fromFavorites, QStringLiteral("favorite channel"));
        if (!snapshots.isEmpty())
            line += u" and " + counted(snapshots.size(), QStringLiteral("saved radio station"));
        if (missing > 0) line += u" (" + QString::number(missing) + u" no longer in the channel list)";
        plan.favorites = keys;
        plan.summary << line;
    }
    if (!snapshots.isEmpty()) plan.radioSnapshots = snapshots;
}

// Waits for `task` with the event loop running, at most `limit`; nullopt when it did not finish.
template <class T> struct Delivery {
    bool done = false;
    // Stays empty when the task threw, so a failure and a timeout look alike to the caller.
    std::optional<T> result;
    // Set only while waitWithin blocks; the loop lives on that function's stack.
    QEventLoop *loop = nullptr;
};

// Takes the shared pointer by value, so the coroutine keeps the delivery alive after waitWithin
// has given up.
template <class T> QCoro::Task<> deliver(QCoro::Task<T> task, std::shared_ptr<Delivery<T>> delivery) {
    try {
        delivery->result.emplace(co_await std::move(task));
    } catch (...) {
        // Counted as not finished.
    }
    delivery->done = true;
    if (delivery->loop) delivery->loop->quit();
}

template <class T> std::optional<T> waitWithin(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    auto delivery = std::make_shared<Delivery<T>>();
    // Left running when the time is up; it then finishes into `delivery` alone.
    auto running = deliver(std::move(task), delivery);
    // A task that finished without suspending is done already. Its quit() had no loop to reach, so
    // entering one now would wait out the whole limit.
    if (!delivery->done) {
        QEventLoop loop;
        delivery->loop = &loop;
        // The loop is the timer's context object: if the task finishes first, the pending shot is
        // dropped with the loop.
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
        // A task that finishes late must find no pointer to the loop about to be destroyed.
        delivery->loop = nullptr;
    }
    return std::move(delivery->result);
}

void storeBoth(const Environment &env, const QString &key, const QByteArray &bytes) {
    env.defaults.setData(key, bytes);
    env.cloud.setData(key, bytes);
}

// A JSON array of texts; empty for anything else.
QStringList decodeKeys(const QByteArray &bytes) {
    const auto parsed = json::parse(bytes);
    if (!parsed || !parsed->is_array()) return {};
    QStringList keys;
    for (const Json &key : *parsed) {
        if (!key.is_string()) return {};
        keys.append(key.get<QString>());
    }
    return keys;
}

// The cloud copy wins; the local one is used only when the cloud has nothing under the key.
std::optional<QByteArray> storedBytes(const Environment &env, const QString &key) {
    if (auto bytes = env.cloud.data(key)) return bytes;
    return env.defaults.data(key);
}

} // namespace

// Asks the system's user database, not the HOME variable, so a changed environment does not move
// the result. Empty when the user has no entry.
QString userHomeFolder() {
    const struct passwd *entry = ::getpwuid(::getuid());
    if (!entry || !entry->pw_dir) return {};
    return QFile::decodeName(entry->pw_dir);
}

// A configured path is taken relative to the home folder: "a/b.json" with home "/home/u" gives
// "/home/u/a/b.json". With no home folder known the result is empty, which readStore treats as no
// file.
QString storePath(const RuntimeConfig &config, const QString &homeFolder) {
    const QString relative = config.value(QLatin1String(kPathKey));
    if (relative.isEmpty())
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
               QLatin1String(kDefaultStorePath);
    const QString home = homeFolder.isEmpty() ? userHomeFolder() : homeFolder;
    if (home.isEmpty()) return {};
    return QDir(home).filePath(relative);
}

std::optional<QByteArray> readStore(const QString &path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll returns what it got before an error, so a partly read file is refused here.
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

// Parses without exceptions and answers none unless the top level is an object. Values that are
// themselves JSON text are unpacked one level: "[1,2]" as text becomes an array, while plain text
// such as "abc" fails to parse and stays as it is.
std::optional<Json> parseStore(const QByteArray &bytes) {
    Json store = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (store.is_discarded() || !store.is_object()) return std::nullopt;
    for (auto &[key, value] : store.items()) {
        if (!value.is_string()) continue;
        const std::string &text = value.get_ref<const std::string &>();
        Json inner = Json::parse(text, nullptr, false);
        // `text` refers into `value`, so the inner document is parsed completely before it
        // replaces it.
        if (!inner.is_discarded()) value = std::move(inner);
    }
    return store;
}

// Text form of a string or number; none for null, booleans, arrays and objects. Unpacking in
// parseStore can turn a numeric text into a number, and this turns it back: 42 becomes "42".
std::optional<QString> stringValue(const Json *value) {
    if (!value) return std::nullopt;
    if (value->is_string()) return value->get<QString>();
    // Must come before the integer test, which also accepts unsigned numbers; those above the
    // signed 64-bit maximum would come out wrong there.
    if (value->is_number_unsigned()) return QString::number(value->get<std::uint64_t>());
    if (value->is_number_integer()) return QString::number(value->get<std::int64_t>());
    if (!value->is_number_float()) return std::nullopt;
    const double number = value->get<double>();
    // Fractions keep their shortest exact form, 1.5 as "1.5"; a whole 42.0 goes on and ends as
    // "42".
    if (number != std::round(number)) return QString::number(number, 'g', QLocale::FloatingPointShortest);
    // A whole number beyond 64 bits keeps its decimal text rather than failing the conversion.
    if (number >= -9223372036854775808.0 && number < 9223372036854775808.0)
        return QString::number(std::int64_t(number));
    // For example 1e20 gives "100000000000000000000", without an exponent.
    return QString::number(number, 'f', 0);
}

// Only the address is required; a missing or empty id is replaced by a fresh one.
std::optional<CustomPlaylist> makePlaylist(const Json &object) {
    const auto url = textOf(object, "url");
    if (!url || url->isEmpty()) return std::nullopt;
    return CustomPlaylist{nonEmptyOr(textOf(object, "id"), newId()),
                          nonEmptyOr(textOf(object, "name"), QStringLiteral("Playlist")), *url};
}

std::optional<CustomStation> makeStation(const Json &object) {
    const auto url = textOf(object, "url");
    if (!url || url->isEmpty()) return std::nullopt;
    return CustomStation{nonEmptyOr(textOf(object, "id"), newId()),
                         nonEmptyOr(textOf(object, "name"), QStringLiteral("Station")), *url,
                         textOf(object, "logo").value_or(QString())};
}

// Works out what to import without writing anything. Each area is judged by itself, so a user with
// a provider but no favorites still gets the favorites.
Plan makePlan(const Json &store, const Current &current) {
    Plan plan;
    // Starts from the current settings because the plan holds the whole object; fields the import
    // does not touch must survive the write.
    AppSettings settings = current.settings;
    bool tookSettings = false;

    if (current.settings.serverUrl.isEmpty() && !store.empty())
        tookSettings = planSignIn(store, settings, plan.summary);

    // `|=` does not short-circuit, so the list is tried even when the sign-in was already taken.
    tookSettings |= takeList(store, "customPlaylists", makePlaylist, QStringLiteral("custom playlist"),
                             settings.customPlaylists, plan.summary);
    tookSettings |= takeList(store, "customStations", makeStation, QStringLiteral("custom station"),
                             settings.customStations, plan.summary);

    // Left unset when nothing was taken, so runIfNeeded does not rewrite unchanged settings.
    if (tookSettings) plan.settings = std::move(settings);

    if (current.favorites.isEmpty()) planFavorites(store, plan);

    if (current.plexToken.isEmpty()) {
        if (auto offer = plexOffer(store)) {
            plan.plexServer = offer->server;
            plan.plexToken = offer->token;
            plan.plexClientID = offer->clientID;
            plan.plexEnabled = offer->enabled;
            plan.summary << QStringLiteral("Plex");
        }
    }

    if (current.lastChannelId.isEmpty()) {
        if (const auto last = textOf(store, "lastChannelId"); last && !last->isEmpty())
            plan.lastChannelId = *last;
    }
    return plan;
}

// The functions hold `secrets` by reference, so it must outlive the storage; the name is copied
// into each.
TokenStorage TokenStorage::of(SecretStore &secrets) {
    const QString name = QLatin1String(SettingsStore::kPlexTokenSecret);
    return TokenStorage{[&secrets, name] { return secrets.read(name); },
                        [&secrets, name](QString token) { return secrets.write(name, std::move(token)); }};
}

void runIfNeeded(const Environment &env) {
    const QString doneKey = QLatin1String(kDoneKey);
    // Only a stored boolean true counts as done.
    if (const auto done = env.defaults.value(doneKey); done && done->is_boolean() && done->get<bool>())
        return;
    // Set before the file is looked for: whatever happens below, the import is never tried again.
    env.defaults.setValue(doneKey, true);

    const auto bytes = readStore(env.storePath);
    if (!bytes) return;
    const auto store = parseStore(*bytes);
    if (!store) return;

    Current current;
    // Missing or undecodable settings count as default ones.
    if (const auto settingsBytes = storedBytes(env, kSettingsKey))
        current.settings = decode<AppSettings>(*settingsBytes).value_or(AppSettings());
    if (const auto favoriteBytes = storedBytes(env, kFavoritesKey))
        current.favorites = decodeKeys(*favoriteBytes);
    if (const auto last = env.defaults.value(kLastChannelKey); last && last->is_string())
        current.lastChannelId = last->get<QString>();
    // The keyring is asked only when the file has a Plex sign-in to offer: asking may show an unlock
    // prompt. A keyring that does not answer in time imports no Plex sign-in, so that a token it
    // holds is never replaced.
    bool plexUnknown = false;
    if (plexOffer(*store)) {
        // An empty outer result means no answer in time or an exception. An answer without a token
        // becomes empty text, which lets makePlan offer the file's sign-in.
        if (const auto token = waitWithin(env.token.read(), env.keyringTimeLimit))
            current.plexToken = token->value_or(QString());
        else
            plexUnknown = true;
    }

    Plan plan = makePlan(*store, current);
    // With no answer current.plexToken is still empty, so makePlan has offered Plex; every part of
    // that offer is taken out again. The summary text must match the one makePlan adds.
    if (plexUnknown) {
        plan.plexServer.reset();
        plan.plexToken.reset();
        plan.plexClientID.reset();
        plan.plexEnabled.reset();
        plan.summary.removeAll(QStringLiteral("Plex"));
    }

    if (plan.settings) storeBoth(env, kSettingsKey, encode(*plan.settings));
    if (plan.favorites) {
        Json keys = Json::array();
        for (const QString &key : std::as_const(*plan.favorites))
            keys.push_back(key);
        storeBoth(env, kFavoritesKey, json::dump(keys));
    }
    if (plan.radioSnapshots) {
        Json channels = Json::array();
        for (const Channel &channel : std::as_const(*plan.radioSnapshots))
            channels.push_back(channel);
        storeBoth(env, kSnapshotsKey, json::dump(channels));
    }
    if (plan.plexServer) env.defaults.setData(kPlexServerKey, encode(*plan.plexServer));
    // Waits so that the write can finish during startup, but no longer than the limit.
    if (plan.plexToken) waitWithin(env.token.write(*plan.plexToken), env.keyringTimeLimit);
    if (plan.plexClientID) env.defaults.setValue(kPlexClientIDKey, *plan.plexClientID);
    if (plan.plexEnabled) env.defaults.setValue(kPlexEnabledKey, *plan.plexEnabled);
    if (plan.lastChannelId) env.defaults.setValue(kLastChannelKey, *plan.lastChannelId);
    // After all cloud writes above, so that one call covers them.
    env.cloud.synchronize();

    // Stored even when nothing was taken, then as an empty array; without a readable store the
    // function has returned before this.
    Json summary = Json::array();
    for (const QString &line : std::as_const(plan.summary))
        summary.push_back(line);
    env.defaults.setValue(QLatin1String(kSummaryKey), summary);
}

// Has to run before the objects that read these keys at creation. When the file offers a Plex
// sign-in it may spin a nested event loop, so the application object must already exist.
void runAtStartup() {
    runIfNeeded(Environment{UserDefaults::standard(), CloudKeyValueStore::defaultStore(),
                            TokenStorage::of(SecretStore::shared()), storePath(RuntimeConfig::shared())});
}

} // namespace marlune::app::DesktopImport
