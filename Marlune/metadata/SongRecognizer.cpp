/*
 * Turns a backend's recognition reports into a single match for the object's own thread.
 * didFindMatch() does its comparing and tagging under sessionLock_, then queues the write of
 * match_ and its signal, so slots run without the lock held. The channel id, the last song, the
 * miss counter and the sink are shared between threads and are touched only under that lock.
 */
#include "Marlune/metadata/SongRecognizer.h"

#include <QLocale>
#include <QMetaObject>
#include <QPointer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace marlune::app {

SongRecognizer::SongRecognizer(Clock &clock, QObject *parent) : QObject(parent), clock_(clock) {}

SongRecognizer::~SongRecognizer() = default;

void SongRecognizer::setCurrentChannelId(const std::optional<QString> &channelId) {
    QMutexLocker lock(&sessionLock_);
    currentChannelId_ = channelId;
}

std::optional<QString> SongRecognizer::currentChannelId() const {
    QMutexLocker lock(&sessionLock_);
    return currentChannelId_;
}

void SongRecognizer::setDiagnosticSink(std::function<void(const QString &)> sink) {
    QMutexLocker lock(&sessionLock_);
    sink_ = std::move(sink);
}

// The caller must hold sessionLock_, since sink_ is read here. The mutex is not recursive, so a
// sink must not call this object's locking methods.
void SongRecognizer::print(const QString &line) {
    if (sink_) {
        sink_(line);
        return;
    }
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    // Flushed per line, because standard output is usually block-buffered when it goes to a pipe
    // or file.
    std::fflush(stdout);
}

void SongRecognizer::didFindMatch(const std::vector<MatchedMediaItem> &items) {
    // Only the first item is used; an empty list leaves no trace, not even a diagnostic line.
    if (items.empty()) return;
    const MatchedMediaItem &item = items.front();
    const QString offsetText =
        QString::number(item.predictedCurrentMatchOffset, 'g', QLocale::FloatingPointShortest);

    std::optional<TaggedMatch> tagged;
    {
        QMutexLocker lock(&sessionLock_);
        print(u"[ShazamRec] match: "_s + item.title.value_or(u"?"_s) + u" / "_s +
              item.artist.value_or(u"?"_s) + u" offset="_s + offsetText);
        // Comes after the print, so the match is logged but not remembered: the same song counts
        // as new once a channel is set.
        if (!currentChannelId_) return;
        const QString title = item.title.value_or(QString());
        const QString artist = item.artist.value_or(QString());
        const QDateTime now = clock_.now();
        // The same song on another channel is a new match: the listener switched channels.
        if (lastMatchedTitle_ == title && lastMatchedChannelId_ == currentChannelId_) {
            lastMatchedAt_ = now;
            return;
        }
        // Only the latest pair is kept: a song heard on A, then B, then A again gives three
        // matches. A missing title is stored as an empty text, which differs from the unset state
        // before the first match.
        lastMatchedTitle_ = title;
        lastMatchedChannelId_ = currentChannelId_;
        lastMatchedAt_ = now;
        tagged = TaggedMatch{*currentChannelId_, MCTrack{title, artist, item.artworkURL},
                             item.predictedCurrentMatchOffset, now};
    }
    const QPointer<SongRecognizer> self(this);
    // Runs later from the event loop of the object's thread, even if the backend calls from that
    // same thread. The match is copied into the lambda because the local is gone by then.
    QMetaObject::invokeMethod(
        this,
        [self, match = *tagged] {
            if (!self) return;
            self->match_ = match;
            Q_EMIT self->matchChanged();
        },
        Qt::QueuedConnection);
}

void SongRecognizer::didNotFindMatch(const std::optional<QString> &errorDescription) {
    QMutexLocker lock(&sessionLock_);
    if (errorDescription) {
        print(u"[ShazamRec] didNotFind ERROR: "_s + *errorDescription);
        return;
    }
    ++noMatchCount_;
    // Logs misses 1, 16, 31 and so on, as 16 % 15 is 1. Errors return above and are not counted.
    if (noMatchCount_ % 15 == 1) {
        print(u"[ShazamRec] no-match window #"_s + QString::number(noMatchCount_) +
              u" (no error - catalog miss or non-music)"_s);
    }
}

void SongRecognizer::setListening(bool listening) {
    if (listening == isListening_) return;
    isListening_ = listening;
    Q_EMIT isListeningChanged();
}

} // namespace marlune::app

#include "moc_SongRecognizer.cpp"
