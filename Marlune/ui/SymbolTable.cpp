#include "Marlune/ui/SymbolTable.h"

#include <QHash>

namespace marlune::ui::SymbolTable {

namespace {

// Symbol name -> file under icons/. A name a view uses and this table lacks fails the symbol test.
const QHash<QString, QString> &table() {
    static const QHash<QString, QString> kTable{
        {QStringLiteral("star"), QStringLiteral("star.svg")},
        {QStringLiteral("star.fill"), QStringLiteral("star-fill.svg")},
        {QStringLiteral("star.slash"), QStringLiteral("star-slash.svg")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("copy.svg")},
        {QStringLiteral("arrow.up"), QStringLiteral("arrow-up.svg")},
        {QStringLiteral("arrow.down"), QStringLiteral("arrow-down.svg")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("magnifying-glass.svg")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("x-circle-fill.svg")},
        {QStringLiteral("ellipsis"), QStringLiteral("dots-three-bold.svg")},
        {QStringLiteral("play.fill"), QStringLiteral("play-fill.svg")},
        {QStringLiteral("radio"), QStringLiteral("radio.svg")},
    };
    return kTable;
}

} // namespace

std::optional<QString> path(const QString &name) {
    const auto it = table().constFind(name);
    if (it == table().cend()) return std::nullopt;
    return QStringLiteral(":/Marlune/Ui/icons/") + *it;
}

QStringList names() {
    QStringList out = table().keys();
    out.sort();
    return out;
}

} // namespace marlune::ui::SymbolTable
