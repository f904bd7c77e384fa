/*
 * Hands row-display decisions from MrlRowTexts to QML as plain values, and steps a collage cell
 * through its image addresses. The cell reads tried_ at position_: setCandidates() rebuilds and
 * rewinds that list only on a restart, and failed() advances through it.
 */
#include "Marlune/library/MrlRules.h"

#include "Marlune/library/MrlRowTexts.h"

using namespace Qt::StringLiterals;

namespace marlune::app {

QVariantMap MrlRules::stateRow(bool isLoading, bool hasRows, int count, bool hasError, const QString &error,
                               bool isSearching) const {
    const MrlStateRow row =
        rowsListState(isLoading, hasRows, count, hasError ? std::optional(error) : std::nullopt, isSearching);
    // Indexed by the numeric value of row.kind, so this order must follow the enumerators.
    static const QString kinds[] = {u"none"_s, u"progress"_s, u"message"_s};
    return {{u"kind"_s, kinds[int(row.kind)]}, {u"message"_s, row.message}};
}

bool MrlRules::showsResultsHeader(const QString &resultsTitle, bool isSearching, int count) const {
    return app::showsResultsHeader(resultsTitle, isSearching, count);
}

bool MrlRules::showsPlayShuffle(const QString &kind, int count, bool isSearching) const {
    return app::showsPlayShuffle(kind, count, isSearching);
}

void MrlCoverCandidates::setCandidates(const QStringList &candidates) {
    if (candidates == candidates_) return;
    // With a non-empty tried_, going from [a, b] to [a, c] keeps the old list and position.
    const bool restart = candidates.value(0) != candidates_.value(0) || tried_.isEmpty();
    candidates_ = candidates;
    Q_EMIT candidatesChanged();
    if (!restart) return;
    const QString before = current();
    tried_ = coverCandidates(candidates_);
    position_ = 0;
    if (current() != before) Q_EMIT currentChanged();
}

// Only the failure of the address being tried moves on (a late failure of an older one does not).
void MrlCoverCandidates::failed(const QString &url) {
    if (url.isEmpty() || url != current()) return;
    // May step one past the end; current() is then empty and the guard above stops further steps.
    ++position_;
    Q_EMIT currentChanged();
}

} // namespace marlune::app

#include "moc_MrlRules.cpp"
