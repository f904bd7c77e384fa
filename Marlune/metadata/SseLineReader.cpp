#include "Marlune/metadata/SseLineReader.h"

namespace marlune::app {

namespace {

QByteArrayView trimSpacesAndTabs(QByteArrayView v) {
    while (!v.isEmpty() && (v.front() == ' ' || v.front() == '\t'))
        v = v.sliced(1);
    while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\t'))
        v.chop(1);
    return v;
}

} // namespace

std::optional<SseEvent> SseEventReader::line(QByteArrayView line) {
    if (line.isEmpty()) {
        std::optional<SseEvent> event;
        if (name_) event = SseEvent{*name_, data_};
        // Data without an event name is dropped with the blank line.
        name_.reset();
        data_.clear();
        dataBytes_ = 0;
        return event;
    }
    if (line.startsWith("event:")) {
        name_ = QString::fromUtf8(trimSpacesAndTabs(line.sliced(6)));
    } else if (line.startsWith("data:")) {
        const QByteArrayView value = trimSpacesAndTabs(line.sliced(5));
        // Many data lines without the empty line that ends the event add up like one long line.
        dataBytes_ += value.size() + 1;
        if (dataBytes_ > maxData_) {
            tooLong_ = true;
            return std::nullopt;
        }
        if (!data_.isEmpty()) data_.append(u'\n');
        data_.append(QString::fromUtf8(value));
    }
    return std::nullopt;
}

void SseEventReader::reset() {
    splitter_.reset();
    tooLong_ = false;
    name_.reset();
    data_.clear();
    dataBytes_ = 0;
}

} // namespace marlune::app
