// A list model base for rows that carry an id: a new list with other ids (or another order) replaces
// the rows, the same ids change only the rows whose values differ. Row needs `QString key() const`
// and operator==.
#pragma once

#include <QAbstractListModel>
#include <QList>

namespace marlune::sonos::views {

template <class Row> class KeyedRowsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }

protected:
    void replaceRows(QList<Row> next) {
        bool sameKeys = next.size() == rows_.size();
        for (qsizetype i = 0; sameKeys && i < next.size(); ++i)
            sameKeys = next.at(i).key() == rows_.at(i).key();
        if (!sameKeys) {
            beginResetModel();
            rows_ = std::move(next);
            endResetModel();
            return;
        }
        for (qsizetype i = 0; i < next.size(); ++i) {
            if (next.at(i) == rows_.at(i)) continue;
            rows_[i] = next.at(i);
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
        }
    }

    // The row of a valid index of this model, else null.
    const Row *rowAt(const QModelIndex &index) const {
        using Check = QAbstractItemModel::CheckIndexOption;
        if (!checkIndex(index, Check::IndexIsValid | Check::ParentIsInvalid)) return nullptr;
        return &rows_.at(index.row());
    }

    QList<Row> rows_;
};

} // namespace marlune::sonos::views
