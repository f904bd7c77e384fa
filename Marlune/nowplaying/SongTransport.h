#pragma once
// The song transport of a personal-server song playing from the player's song queue: the scrub bar
// with elapsed and remaining times and Previous / Play-Pause / Next. Everything it shows derives from
// the player's published state and the drag in progress; a seek happens only when a drag ends, and
// only while the song's length is known. Main thread.
//
//   MrlSongTransport { player: presenter.player }           // QML; the view keeps a SongTransport

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace marlune::app {
class PlayerManager;
}

namespace marlune::nowplaying {

struct TransportInputs {
    bool isPlaying = false;
    int queueSize = 0;
    int queueIndex = 0;
    double elapsed = 0;
    double duration = 0;
    bool buffering = false;
    std::optional<double> scrub{}; // the drag's fraction of the song
};

struct TransportState {
    double shownPosition = 0; // seconds
    double fillFraction = 0;  // 0...1
    bool hasNext = false;
    bool loading = false;
    QString elapsedText;
    QString remainingText;
    QString accessibilityValue;
    QString centreLabel;
    QString centreSymbol;
    bool operator==(const TransportState &) const = default;
};

TransportState transportState(const TransportInputs &in);
// The drag's fraction for a pointer at `x` on a bar `width` wide; none while the duration is unknown.
std::optional<double> scrubFractionAt(double x, double width, double duration);

class SongTransport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *player READ player WRITE setPlayer NOTIFY playerChanged FINAL)
    Q_PROPERTY(bool scrubbing READ scrubbing NOTIFY changed FINAL)
    Q_PROPERTY(double fillFraction READ fillFraction NOTIFY changed FINAL)
    Q_PROPERTY(bool hasNext READ hasNext NOTIFY changed FINAL)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY changed FINAL)
    Q_PROPERTY(bool loading READ loading NOTIFY changed FINAL)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY changed FINAL)
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY changed FINAL)
    Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY changed FINAL)
    Q_PROPERTY(QString centreLabel READ centreLabel NOTIFY changed FINAL)
    Q_PROPERTY(QString centreSymbol READ centreSymbol NOTIFY changed FINAL)
    // The song queue is loaded and not playing (the "Paused" pill).
    Q_PROPERTY(bool showsPausedPill READ showsPausedPill NOTIFY changed FINAL)
public:
    explicit SongTransport(QObject *parent = nullptr);

    QObject *player() const;
    void setPlayer(QObject *player);

    bool scrubbing() const { return scrub_.has_value(); }
    double fillFraction() const { return state_.fillFraction; }
    bool hasNext() const { return state_.hasNext; }
    bool isPlaying() const;
    bool loading() const { return state_.loading; }
    QString elapsedText() const { return state_.elapsedText; }
    QString remainingText() const { return state_.remainingText; }
    QString accessibilityValue() const { return state_.accessibilityValue; }
    QString centreLabel() const { return state_.centreLabel; }
    QString centreSymbol() const { return state_.centreSymbol; }
    bool showsPausedPill() const;
    const TransportState &state() const { return state_; }

    // A drag on the bar moved (or a press landed) at `x` of `width`; ignored while the duration is 0.
    Q_INVOKABLE void scrubTo(double x, double width);
    // The drag ended: seek to it when the duration is known; the drag is over either way.
    Q_INVOKABLE void endScrub();
    Q_INVOKABLE void increment();
    Q_INVOKABLE void decrement();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void next();
    Q_INVOKABLE void playPause();

Q_SIGNALS:
    void playerChanged();
    void changed();

private:
    void recompute();

    QPointer<app::PlayerManager> player_;
    std::optional<double> scrub_;
    TransportState state_;
};

} // namespace marlune::nowplaying
