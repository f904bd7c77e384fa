/*
 * Turns typed text into share codes and report details. A code is normalized before it is
 * measured, since upper-casing can change its length; report details are trimmed before they are
 * cut.
 */
#include "Marlune/friends/FriendsText.h"

#include <QTextBoundaryFinder>

namespace marlune::app::friends {

namespace {

constexpr qsizetype kReportDetailsLimit = 500;

// A tab is a control character, not a space separator, so it needs its own test.
bool isSpaceOrTab(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

qsizetype graphemeCount(const QString &text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString firstGraphemes(const QString &text, qsizetype count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // With count 0 the result is empty; text with fewer than count clusters runs into -1 and is
    // returned whole.
    qsizetype end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1) return text;
        end = next;
    }
    return text.left(end);
}

QString trimmedSpacesAndTabs(const QString &text) {
    qsizetype start = 0, end = text.size();
    while (start < end && isSpaceOrTab(text[start]))
        ++start;
    while (end > start && isSpaceOrTab(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

QString normalizedShareCode(const QString &typed) {
    return trimmedSpacesAndTabs(typed.toUpper());
}

// Checks the length alone: "abcdeß" is normalized to "ABCDESS", seven clusters, and is refused.
bool isValidShareCode(const QString &normalized) {
    return graphemeCount(normalized) == kShareCodeLength;
}

QString reportDetails(const QString &typed) {
    // QString::trimmed() drops every Unicode white space, line and paragraph separators included.
    return firstGraphemes(typed.trimmed(), kReportDetailsLimit);
}

} // namespace marlune::app::friends
