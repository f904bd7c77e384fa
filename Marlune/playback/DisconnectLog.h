#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace marlune::app {

class Clock;
class KeyValueFile;

// Why playback stopped when the user did not stop it: the ten newest events, kept in the user
// defaults across launches, plus a marker that exists exactly while something plays so the next
// launch can tell that the previous run ended while playing. Main thread only.
class DisconnectLog : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY eventsChanged FINAL)
public:
    enum class Kind {
        RouteLost,
        FocusLost,
        FocusTransient,
        NetworkLost,
        StreamFailed,
        SonosDropped,
        CastDropped,
        CastFailed,
        CarDisconnected,
        SleepTimer,
        AppKilled,
    };
    Q_ENUM(Kind)

    struct Event {
        double ts = 0; // seconds since 1970 UTC
        QString type;
        std::optional<QString> station;
        std::optional<QString> detail;
        bool operator==(const Event &) const = default;
        QString id() const;
    };

    static constexpr int kCapacity = 10;
    static constexpr double kSameKindWindowSeconds = 10.0;
    static inline const QString key = QStringLiteral("disconnect_log");
    static inline const QString markerKey = QStringLiteral("disconnect_playing_marker");

    // Reads the saved events and turns a marker left by the previous run into an "app_killed" event.
    DisconnectLog(KeyValueFile &defaults, Clock &clock, QObject *parent = nullptr);
    // The instance of the process, over the standard user defaults and the system clock.
    static DisconnectLog &shared();

    const QList<Event> &events() const { return events_; }
    int count() const { return int(events_.size()); }

    void record(Kind kind, const std::optional<QString> &station, const std::optional<QString> &detail);
    void setMarker(const std::optional<QString> &station);
    void clearMarker();
    Q_INVOKABLE void clear();
    void save();

    static QString kindString(Kind kind);
    // The description of a kind string; any other text unchanged.
    static QString describe(const QString &type);

Q_SIGNALS:
    void eventsChanged();

private:
    KeyValueFile &defaults_;
    Clock &clock_;
    QList<Event> events_;
};

// Encodes events as the saved JSON array (absent optionals leave their key out).
QByteArray encodeDisconnectEvents(const QList<DisconnectLog::Event> &events);
// Decodes a saved array; nullopt when the bytes are not such an array.
std::optional<QList<DisconnectLog::Event>> decodeDisconnectEvents(const QByteArray &bytes);

} // namespace marlune::app
