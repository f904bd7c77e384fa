/*
 * Holds case-folded names and scans them for each query; the returned rows are positions in the
 * last setNames list, so set the names again whenever the list changes.
 */
#include "Marlune/lists/ChannelSearch.h"

namespace marlune::lists {

void ChannelSearch::setNames(const QStringList &names) {
    folded_.clear();
    folded_.reserve(std::size_t(names.size()));
    for (const QString &name : names)
        folded_.push_back(name.toCaseFolded());
}

QList<int> ChannelSearch::filter(const QString &query) const {
    QList<int> rows;
    if (query.isEmpty()) {
        rows.reserve(qsizetype(folded_.size()));
        for (std::size_t i = 0; i < folded_.size(); ++i)
            rows.append(int(i));
        return rows;
    }
    // Folded like the stored names, since contains itself compares case-sensitively.
    const QString folded = query.toCaseFolded();
    for (std::size_t i = 0; i < folded_.size(); ++i)
        if (folded_[i].contains(folded)) rows.append(int(i));
    return rows;
}

} // namespace marlune::lists
