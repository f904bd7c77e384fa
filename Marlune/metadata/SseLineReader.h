#pragma once
// Server-sent-event framing: bytes in, complete events out. Lines end at LF, CR or CRLF (also a
// CRLF split across two reads); "event:" names the event, "data:" lines are joined with "\n", an
// empty line ends the event. Each byte is copied at most once, so long streams stay linear.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <utility>

namespace marlune::app {

class SseLineSplitter {
public:
    // Calls onLine(QByteArrayView) for every complete line in the bytes seen so far, without its end.
    template <typename OnLine> void feed(QByteArrayView chunk, OnLine &&onLine) {
        qsizetype start = 0;
        const qsizetype size = chunk.size();
        if (skipLeadingLf_ && size > 0) {
            skipLeadingLf_ = false;
            if (chunk[0] == '\n') start = 1;
        }
        for (qsizetype i = start; i < size; ++i) {
            const char c = chunk[i];
            if (c != '\n' && c != '\r') continue;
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
        if (start < size) pending_.append(chunk.sliced(start));
    }

    void reset() {
        pending_.clear();
        skipLeadingLf_ = false;
    }

private:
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
    // One line (without its end); answers the event an empty line completes.
    std::optional<SseEvent> line(QByteArrayView line);

    template <typename OnEvent> void feed(QByteArrayView chunk, OnEvent &&onEvent) {
        splitter_.feed(chunk, [&](QByteArrayView l) {
            if (auto event = line(l)) onEvent(std::move(*event));
        });
    }

    void reset();

private:
    SseLineSplitter splitter_;
    std::optional<QString> name_;
    QString data_;
};

} // namespace marlune::app
