#pragma once
// Server-sent-event framing: bytes in, complete events out. Lines end at LF, CR or CRLF (also a
// CRLF split across two reads); "event:" names the event, "data:" lines are joined with "\n", an
// empty line ends the event. Each byte is copied at most once, so long streams stay linear.
// A line, or an event's data, longer than kMaxSseLineBytes stops the reader for good (feed()
// answers false from then on): a stream without line ends would otherwise be kept whole.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <utility>

namespace marlune::app {

inline constexpr qsizetype kMaxSseLineBytes = qsizetype(1) << 20;

class SseLineSplitter {
public:
    explicit SseLineSplitter(qsizetype maxLine = kMaxSseLineBytes) : maxLine_(maxLine) {}

    // Calls onLine(QByteArrayView) for every complete line in the bytes seen so far, without its
    // end; false (and no more lines) once a line grew past the limit.
    template <typename OnLine> bool feed(QByteArrayView chunk, OnLine &&onLine) {
        if (tooLong_) return false;
        qsizetype start = 0;
        const qsizetype size = chunk.size();
        if (skipLeadingLf_ && size > 0) {
            skipLeadingLf_ = false;
            if (chunk[0] == '\n') start = 1;
        }
        for (qsizetype i = start; i < size; ++i) {
            const char c = chunk[i];
            if (c != '\n' && c != '\r') continue;
            if (pending_.size() + (i - start) > maxLine_) return fail();
            if (pending_.isEmpty()) {
                onLine(chunk.sliced(start, i - start));
            } else {
                pending_.append(chunk.sliced(start, i - start));
                onLine(QByteArrayView(pending_));
                pending_.clear();
            }
            if (c == '\r') {
                if (i + 1 < size) {
                    if (chunk[i + 1] == '\n') ++i;
                } else {
                    skipLeadingLf_ = true;
                }
            }
            start = i + 1;
        }
        if (pending_.size() + (size - start) > maxLine_) return fail();
        if (start < size) pending_.append(chunk.sliced(start));
        return true;
    }

    bool tooLong() const { return tooLong_; }

    void reset() {
        pending_.clear();
        skipLeadingLf_ = false;
        tooLong_ = false;
    }

private:
    bool fail() {
        tooLong_ = true;
        pending_ = QByteArray();
        return false;
    }

    qsizetype maxLine_;
    bool tooLong_ = false;
    QByteArray pending_;
    // The last chunk ended in CR: an LF at the start of the next one belongs to that line end.
    bool skipLeadingLf_ = false;
};

struct SseEvent {
    QString name;
    QString data;
};

class SseEventReader {
public:
    explicit SseEventReader(qsizetype maxLine = kMaxSseLineBytes) : splitter_(maxLine), maxData_(maxLine) {}

    // One line (without its end); answers the event an empty line completes.
    std::optional<SseEvent> line(QByteArrayView line);

    // Calls onEvent(SseEvent) for every event completed so far; false (and no more events) once a
    // line or an event's data grew past the limit.
    template <typename OnEvent> bool feed(QByteArrayView chunk, OnEvent &&onEvent) {
        if (tooLong_) return false;
        const bool fits = splitter_.feed(chunk, [&](QByteArrayView l) {
            if (tooLong_) return;
            if (auto event = line(l)) onEvent(std::move(*event));
        });
        if (!fits) tooLong_ = true;
        if (tooLong_) {
            name_.reset();
            data_ = QString();
        }
        return !tooLong_;
    }

    bool tooLong() const { return tooLong_; }

    void reset();

private:
    SseLineSplitter splitter_;
    qsizetype maxData_;
    bool tooLong_ = false;
    std::optional<QString> name_;
    QString data_;
    qsizetype dataBytes_ = 0;
};

} // namespace marlune::app
