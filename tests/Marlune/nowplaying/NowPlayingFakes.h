#pragma once
// Stand-ins for the now-playing views' peers that are not built here: a speaker manager with the
// properties and commands the views use (the room's name, starting, the published volume, one volume
// command per commit), and a playback engine over fake media players and a fake clock.
#include "FakeMediaPlayer.h"

#include "Marlune/platform/FakeClock.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/playback/DisconnectLog.h"
#include "Marlune/playback/PlayerManager.h"

#include <QCoreApplication>
#include <QObject>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace marlune::test {

class FakeSonosManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant activeDevice READ activeDevice NOTIFY activeDeviceChanged)
    Q_PROPERTY(bool starting READ starting NOTIFY startingChanged)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
public:
    using QObject::QObject;
    QVariant activeDevice() const { return device_; }
    void setActiveDevice(const QString &name) {
        device_ = name.isNull() ? QVariant() : QVariant(QVariantMap{{QStringLiteral("name"), name}});
        Q_EMIT activeDeviceChanged();
    }
    bool starting() const { return starting_; }
    void setStarting(bool starting) {
        starting_ = starting;
        Q_EMIT startingChanged();
    }
    double volume() const { return volume_; }
    void setVolume(double volume) {
        if (volume == volume_) return;
        volume_ = volume;
        ++volumeWrites;
        Q_EMIT volumeChanged();
    }
    // What the speakers were sent, one entry per command.
    Q_INVOKABLE void commitVolume(double value) { commits.append(value); }
    QList<double> commits;
    int volumeWrites = 0;

Q_SIGNALS:
    void activeDeviceChanged();
    void startingChanged();
    void volumeChanged();

private:
    QVariant device_;
    bool starting_ = false;
    double volume_ = 30;
};

// A real playback engine over fake media players.
struct PlayerRig {
    explicit PlayerRig(const QString &configDir)
        : defaults(configDir + QStringLiteral("/settings.json")), log(defaults, clock),
          engine(app::PlayerManager::Dependencies{players, clock, log, {}, /*publishOnSessionBus=*/false}) {}
    void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    app::FakeClock clock;
    FakePlayerFactory players;
    app::KeyValueFile defaults;
    app::DisconnectLog log;
    app::PlayerManager engine;
};

inline app::Channel librarySong(int n) {
    const QString id = QString::number(n);
    return app::Channel{QStringLiteral("mrl-") + id,
                        QStringLiteral("Song ") + id,
                        {},
                        QStringLiteral("Artist \u00B7 Album"),
                        QStringLiteral("http://127.0.0.1:9/song/") + id};
}

} // namespace marlune::test
