#pragma once

#include "Marlune/platform/AppIdentity.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace marlune::app {

class MprisPlayerAdaptor;
class PlayerManager;

// The engine on the session bus as an MPRIS 2 player ("org.mpris.MediaPlayer2.marlune"), so the
// desktop shows what plays and its media keys and applets control it. Reads the engine's
// now-playing info; commands go through PlayerManager::handleRemoteCommand.
class MprisService : public QObject {
    Q_OBJECT
public:
    static constexpr auto kServiceName = "org.mpris.MediaPlayer2.marlune";
    static constexpr auto kObjectPath = "/org/mpris/MediaPlayer2";

    // Registers on the session bus; nullptr (and a debug line) when there is no bus or the name is
    // taken, and the engine works without it.
    static MprisService *registerOnSessionBus(PlayerManager *engine);
    ~MprisService() override;

    PlayerManager *engine() const { return engine_; }
    QString playbackStatus() const;
    QVariantMap metadata() const;
    qlonglong position() const;
    bool canSeek() const;

Q_SIGNALS:
    // A media applet asked to bring the app's window forward (Raise).
    void raiseRequested();

private:
    explicit MprisService(PlayerManager *engine);
    void publishChanges();

    PlayerManager *engine_;
    MprisPlayerAdaptor *player_ = nullptr;
    QString sentStatus_;
    QVariantMap sentMetadata_;
    bool sentCanSeek_ = false;
    // Track ids are derived while reading metadata.
    mutable quint64 trackNumber_ = 0;
    mutable QString trackKey_;
};

class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(MprisService *service) : QDBusAbstractAdaptor(service), service_(service) {}
    bool canQuit() const { return false; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Marlune"); }
    // The base name of the app's desktop file, so the desktop shows its name and icon.
    QString desktopEntry() const { return QLatin1String(::marlune::app::identity::kApplicationId); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }
public Q_SLOTS:
    void Raise() { Q_EMIT service_->raiseRequested(); }
    void Quit() {}

private:
    MprisService *service_;
};

class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canControl)
    Q_PROPERTY(bool CanGoPrevious READ canControl)
    Q_PROPERTY(bool CanPlay READ canControl)
    Q_PROPERTY(bool CanPause READ canControl)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MprisPlayerAdaptor(MprisService *service) : QDBusAbstractAdaptor(service), service_(service) {}
    QString playbackStatus() const { return service_->playbackStatus(); }
    double rate() const { return 1.0; }
    void setRate(double) {}
    QVariantMap metadata() const { return service_->metadata(); }
    double volume() const { return 1.0; }
    void setVolume(double) {}
    qlonglong position() const { return service_->position(); }
    bool canControl() const { return true; }
    bool canSeek() const { return service_->canSeek(); }
public Q_SLOTS:
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath &trackId, qlonglong position);
    void OpenUri(const QString &) {}
Q_SIGNALS:
    // Sent after every jump in the song (a seek), so clients re-read the position.
    void Seeked(qlonglong position);

private:
    MprisService *service_;
};

} // namespace marlune::app
