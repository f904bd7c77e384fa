#pragma once
// Filters a channel list by a typed text on every keystroke: a channel stays when its shown name
// contains the text, ignoring letter case (accents still count). Names are case-folded once when the
// list is set, so a keystroke costs one substring search per channel.

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace marlune::lists {

class ChannelSearch {
public:
    void setNames(const QStringList &names);
    // Rows whose name contains `query`, in order; every row for an empty query.
    QList<int> filter(const QString &query) const;

private:
    std::vector<QString> folded_;
};

} // namespace marlune::lists
