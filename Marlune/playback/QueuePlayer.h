#pragma once

#include "MediaPlayer.h"

#include <QList>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

namespace marlune::app {

// A list of songs played one after another through one media player at a time: the item at the
// front is current; when it ends (or fails) it is dropped and the next one starts. Listeners read
// the player's state when told of a change, so a burst of list edits needs no ordering care.
class QueuePlayer : public QObject {
    Q_OBJECT
public:
    using ItemId = quint64;
    enum class Status { Paused, WaitingToPlay, Playing };
    Q_ENUM(Status)
    enum class ItemStatus { Unknown, ReadyToPlay, Failed };

    static constexpr int kTickIntervalMs = 500;

    explicit QueuePlayer(MediaPlayerFactory &factory, QObject *parent = nullptr);
    ~QueuePlayer() override;

    // Appends an item at the end and answers its identity (never reused within one player).
    ItemId append(const QUrl &url);
    void removeAll();
    // Drops every item but the current one.
    void removeAllButCurrent();
    QList<ItemId> items() const;
    std::optional<ItemId> currentItem() const;

    void play();
    void pause();
    // Seconds into the current item; remembered until the item can seek.
    void seek(double seconds);

    Status status() const { return status_; }
    ItemStatus currentItemStatus() const { return itemStatus_; }
    // Seconds; NaN while unknown.
    double currentTime() const;
    double currentDuration() const;

    // Per-media options of every song.
    static QStringList mediaOptions();

Q_SIGNALS:
    void currentItemChanged();
    void statusChanged(QueuePlayer::Status status);
    // Every half second while there is a current item, with its time in seconds (NaN if unknown).
    void tick(double seconds);

private:
    struct Item {
        ItemId id;
        QUrl url;
    };
    void startCurrent();
    void onState(MediaPlayer::State state);
    void advance();
    void updateStatus();

    MediaPlayerFactory &factory_;
    QList<Item> items_;
    std::unique_ptr<MediaPlayer> player_;
    quint64 playerGeneration_ = 0; // tells late reports of a released player from the current one's
    ItemId nextId_ = 1;
    bool wantsToPlay_ = false;
    Status status_ = Status::Paused;
    ItemStatus itemStatus_ = ItemStatus::Unknown;
    std::optional<qint64> pendingSeekMs_;
    QTimer ticker_;
};

} // namespace marlune::app
