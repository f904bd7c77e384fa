#pragma once
// Song recognition: a backend (none ships on this platform) listens to the playing channel and
// reports each listening window through didFindMatch() / didNotFindMatch(), from any thread. The
// recogniser tags a match with the channel it was heard on and publishes it as `match` on the main
// thread; the same song reported again on the same channel keeps the first match (and its time).
// Diagnostics are "[ShazamRec] ..." lines on standard output.

#include "Marlune/model/TaggedMatch.h"
#include "Marlune/model/Records.h"
#include "Marlune/platform/Clock.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace marlune::app {

// One song a recognition window matched.
struct MatchedMediaItem {
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QUrl> artworkURL;
    double predictedCurrentMatchOffset = 0; // seconds into the song
};

class SongRecognizer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isListening READ isListening NOTIFY isListeningChanged FINAL)
public:
    explicit SongRecognizer(Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~SongRecognizer() override;

    // Starts listening to the channel's audio (a backend's job); `channelId` tags later matches.
    virtual void startListening(const QString &channelId) = 0;
    virtual void stopListening() = 0;

    const std::optional<TaggedMatch> &match() const { return match_; }
    bool isListening() const { return isListening_; }

    // Any thread. Matches are dropped while no channel is set.
    void setCurrentChannelId(const std::optional<QString> &channelId);
    std::optional<QString> currentChannelId() const;

    // Recognition callbacks, called by the backend on its own thread.
    void didFindMatch(const std::vector<MatchedMediaItem> &items);
    void didNotFindMatch(const std::optional<QString> &errorDescription);

    // Where diagnostic lines go (standard output by default); each line without its line end.
    void setDiagnosticSink(std::function<void(const QString &)> sink);

Q_SIGNALS:
    void matchChanged();
    void isListeningChanged();

protected:
    void setListening(bool listening);

private:
    void print(const QString &line);

    Clock &clock_;
    std::optional<TaggedMatch> match_;
    bool isListening_ = false;
    // Guards everything the recognition thread reads or writes.
    mutable QMutex sessionLock_;
    std::optional<QString> currentChannelId_;
    std::optional<QDateTime> lastMatchedAt_;
    std::optional<QString> lastMatchedTitle_;
    std::optional<QString> lastMatchedChannelId_;
    std::int64_t noMatchCount_ = 0;
    std::function<void(const QString &)> sink_;
};

} // namespace marlune::app
