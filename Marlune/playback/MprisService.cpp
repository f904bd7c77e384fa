/*
 * Puts the playback engine on the D-Bus session bus as a media player. Two adaptors, children of
 * the service, receive calls and property reads; the service works out status, metadata, position
 * and seekability from the engine's state. Each nowPlayingChanged from the engine leads to
 * publishChanges, which compares fresh values with those last sent and signals only the
 * differences. Commands go the other way into handleRemoteCommand, which queues them, so a D-Bus
 * call returns before the engine has acted.
 */
#include "MprisService.h"

#include "Marlune/playback/PlayerManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcMpris, "marlune.playback.mpris")

namespace marlune::app {

namespace {
// Must equal the "D-Bus Interface" class info of MprisPlayerAdaptor, or clients would file the
// changed properties under another interface.
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
} // namespace

MprisService *MprisService::registerOnSessionBus(PlayerManager *engine) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCDebug(lcMpris) << "no session bus; media keys and the desktop's now-playing display are off";
        return nullptr;
    }
    // The engine becomes the parent and deletes the service with itself, unless a failed
    // registration below deletes it first.
    auto *service = new MprisService(engine);
    // The object goes up before the name, so a client that sees the name appear finds the object
    // already there. ExportAdaptors exports the adaptors' members only, not those of the service
    // itself.
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), service, QDBusConnection::ExportAdaptors) ||
        !bus.registerService(QString::fromLatin1(kServiceName))) {
        qCDebug(lcMpris) << "could not register on the session bus:" << bus.lastError().message();
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        delete service;
        return nullptr;
    }
    return service;
}

MprisService::MprisService(PlayerManager *engine) : QObject(engine), engine_(engine) {
    new MprisRootAdaptor(this);
    player_ = new MprisPlayerAdaptor(this);
    // The present values count as already sent, so the first signal carries only what has changed
    // since construction.
    sentStatus_ = playbackStatus();
    sentMetadata_ = metadata();
    sentCanSeek_ = canSeek();
    connect(engine, &PlayerManager::nowPlayingChanged, this, &MprisService::publishChanges);
    // After the property changes of the same step, so a client that re-reads finds them.
    connect(engine, &PlayerManager::queueSeeked, this, [this](double seconds) {
        publishChanges();
        // Seconds become microseconds: 12.5 goes out as 12500000.
        Q_EMIT player_->Seeked(qlonglong(seconds * 1e6));
    });
}

MprisService::~MprisService() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
    bus.unregisterService(QString::fromLatin1(kServiceName));
}

QString MprisService::playbackStatus() const {
    if (engine_->isPlaying()) return QStringLiteral("Playing");
    // Live channels cannot pause: without a song queue a halted player is stopped.
    if (engine_->queuePlayer()) return QStringLiteral("Paused");
    return QStringLiteral("Stopped");
}

QVariantMap MprisService::metadata() const {
    // With nothing to show, the only entry is the path MPRIS reserves for "no track". Key and
    // number stay untouched, so the same item returning after a gap keeps its id.
    const auto &info = engine_->nowPlayingInfo();
    if (!info)
        return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QStringLiteral(
                                                      "/org/mpris/MediaPlayer2/TrackList/NoTrack")))}};
    // A new track id whenever a different item shows, so clients reset their progress.
    const QString key = info->title.value_or(QString()) + u'\n' + info->artist.value_or(QString()) + u'\n' +
                        info->albumTitle.value_or(QString());
    // The number rises before use, so the first item is /org/marlune/track/1. Artwork or a
    // duration arriving later is not part of the key and keeps the id.
    if (key != trackKey_) {
        trackKey_ = key;
        ++trackNumber_;
    }
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"),
               QVariant::fromValue(QDBusObjectPath(u"/org/marlune/track/" + QString::number(trackNumber_))));
    if (info->title) map.insert(QStringLiteral("xesam:title"), *info->title);
    // MPRIS defines the artist as a list of strings, hence a list of one.
    if (info->artist) map.insert(QStringLiteral("xesam:artist"), QStringList{*info->artist});
    if (info->albumTitle) map.insert(QStringLiteral("xesam:album"), *info->albumTitle);
    if (info->duration && *info->duration > 0)
        map.insert(QStringLiteral("mpris:length"), qlonglong(*info->duration * 1e6));
    if (info->artworkFile)
        map.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(*info->artworkFile).toString());
    return map;
}

qlonglong MprisService::position() const {
    // Clients have to ask for this: publishChanges does not announce the running position, and
    // jumps are told through Seeked.
    return engine_->queuePlayer() ? qlonglong(engine_->queueElapsed() * 1e6) : 0;
}

bool MprisService::canSeek() const {
    return engine_->changePlaybackPositionEnabled();
}

// Sends at most one signal for all differences together. Each sent value is updated in the same
// expression that adds it to the map, so the next call compares with what clients know.
void MprisService::publishChanges() {
    QVariantMap changed;
    const QString status = playbackStatus();
    if (status != sentStatus_) changed.insert(QStringLiteral("PlaybackStatus"), sentStatus_ = status);
    const QVariantMap meta = metadata();
    if (meta != sentMetadata_) changed.insert(QStringLiteral("Metadata"), sentMetadata_ = meta);
    const bool seekable = canSeek();
    if (seekable != sentCanSeek_) changed.insert(QStringLiteral("CanSeek"), sentCanSeek_ = seekable);
    if (changed.isEmpty()) return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The arguments are the interface, the new values and the names of properties that are invalid
    // without a value; the last list is empty because the values travel along.
    signal << kPlayerInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

void MprisPlayerAdaptor::Play() {
    service_->engine()->handleRemoteCommand(PlayerManager::RemoteCommand::Play);
}
void MprisPlayerAdaptor::Pause() {
    service_->engine()->handleRemoteCommand(PlayerManager::RemoteCommand::Pause);
}
void MprisPlayerAdaptor::PlayPause() {
    service_->engine()->handleRemoteCommand(PlayerManager::RemoteCommand::TogglePlayPause);
}
void MprisPlayerAdaptor::Stop() {
    service_->engine()->handleRemoteCommand(PlayerManager::RemoteCommand::Stop);
}
void MprisPlayerAdaptor::Next() {
    service_->engine()->handleRemoteCommand(PlayerManager::RemoteCommand::NextTrack);
}
void MprisPlayerAdaptor::Previous() {
    service_->engine()->handleRemoteCommand(PlayerManager::RemoteCommand::PreviousTrack);
}

// Relative seeking (skip forward and back) is not offered; only absolute positions in a song.
void MprisPlayerAdaptor::Seek(qlonglong) {}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &trackId, qlonglong position) {
    // A position meant for another track is stale.
    const auto current = service_->metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
    if (!service_->canSeek() || trackId.path() != current.path()) return;
    // Microseconds become seconds: 90500000 is passed on as 90.5. Positions below zero or past the
    // end are not filtered here; seekQueue clamps them.
    service_->engine()->handleRemoteCommand(PlayerManager::RemoteCommand::ChangePlaybackPosition,
                                            double(position) / 1e6);
}

} // namespace marlune::app

#include "moc_MprisService.cpp"
