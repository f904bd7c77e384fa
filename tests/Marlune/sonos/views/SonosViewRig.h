// A real SonosManager for the view tests, with no network: a fake clock, requests answered by a
// stand-in speaker (every action 200, volumes and the topology from the script below), a stream server
// that starts at once and a service browser driven by the test. Rooms listed with setRooms() are what
// discovery found; playOn() plays a channel on some of them as the manager does for the picker.
#pragma once

#include "Marlune/platform/FakeClock.h"
#include "Marlune/platform/FakeHttpClient.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/playback/DisconnectLog.h"
#include "Marlune/sonos/SonosManager.h"

#include "SonosTestDoubles.h"
#include "TestEnvironment.h"

#include <QMap>
#include <QObject>
#include <QStringList>

#include <memory>

namespace marlune::test {

class SonosViewRig : public QObject {
    Q_OBJECT
public:
    SonosViewRig();
    ~SonosViewRig() override;

    sonos::SonosManager &manager() { return *manager_; }
    app::FakeClock &clock() { return clock_; }
    app::FakeHttpClient &http() { return http_; }
    SoapResponder &speaker() { return speaker_; }
    FakeServiceBrowser &browser() { return browser_; }

    // Kitchen, Bath and Den (ids RINCON_K, RINCON_B, RINCON_D); `grouped` notes rooms' groupedWith.
    static QList<sonos::SonosRoomInfo> household();
    Q_INVOKABLE QObject *managerObject() { return manager_.get(); }
    // Lists these rooms of the household, as a discovery would (names, or all when empty).
    Q_INVOKABLE void setRooms(const QStringList &names = {});
    Q_INVOKABLE void setGroupedWith(const QString &name, const QStringList &others);
    // Plays a channel on the named rooms and answers the speakers until the play is over.
    Q_INVOKABLE void playOn(const QStringList &names);
    Q_INVOKABLE void stopSpeakers();
    Q_INVOKABLE int answerAll() { return speaker_.answerAll(); }
    Q_INVOKABLE void advance(int ms) { clock_.advance(std::chrono::milliseconds(ms)); }
    // Plays on the named rooms while the speakers refuse Play: the manager publishes its error.
    Q_INVOKABLE void playRefused(const QStringList &names);
    // The SOAP actions the speakers received, and how many of one.
    Q_INVOKABLE QStringList actions() const { return speaker_.actions(); }
    Q_INVOKABLE int count(const QString &action) const { return int(speaker_.actions().count(action)); }
    Q_INVOKABLE void clearActions() { speaker_.calls.clear(); }
    Q_INVOKABLE bool browsing() const { return browser_.browsing(); }
    // The group volume and every room volume the speakers report.
    QString reportedVolume = QStringLiteral("30");
    // Actions answered with HTTP 500.
    QStringList failing;

    static app::Channel channel();
    Q_INVOKABLE QVariantMap channelItem() const;

private:
    app::HttpResult answer(const SoapCall &call);

    TempXdgDirs dirs_;
    app::FakeClock clock_;
    app::FakeHttpClient http_;
    SoapResponder speaker_{http_};
    FakeStreamServer server_{clock_};
    FakeServiceBrowser browser_;
    std::unique_ptr<app::KeyValueFile> defaults_;
    std::unique_ptr<app::DisconnectLog> disconnects_;
    std::unique_ptr<sonos::SonosManager> manager_;
    QMap<QString, QStringList> groupedWith_;
};

} // namespace marlune::test
