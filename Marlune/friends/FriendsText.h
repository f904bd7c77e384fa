#pragma once
// Text rules of the friends feature. Lengths count user-perceived characters (grapheme clusters),
// so an emoji or a letter with its accents counts once.

#include <QString>

namespace marlune::app::friends {

qsizetype graphemeCount(const QString &text);
// The first `count` user-perceived characters of `text`.
QString firstGraphemes(const QString &text, qsizetype count);
// Spaces (any Unicode space separator) and tabs removed from both ends; line breaks stay.
QString trimmedSpacesAndTabs(const QString &text);

// User-perceived characters in a share code.
inline constexpr qsizetype kShareCodeLength = 6;

// A share code as typed, made ready to send: upper-cased, then trimmed of spaces and tabs.
QString normalizedShareCode(const QString &typed);
bool isValidShareCode(const QString &normalized);
// Report details as sent: trimmed of white space and line breaks, at most 500 characters.
QString reportDetails(const QString &typed);

} // namespace marlune::app::friends
