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
        {QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("broadcast.svg")},
        {QStringLiteral("music.note"), QStringLiteral("music-note.svg")},
        {QStringLiteral("play.tv"), QStringLiteral("television.svg")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("squares-four.svg")},
        {QStringLiteral("person.2"), QStringLiteral("users.svg")},
        {QStringLiteral("externaldrive.connected.to.line.below"), QStringLiteral("hard-drives.svg")},
        {QStringLiteral("gear"), QStringLiteral("gear.svg")},
        {QStringLiteral("1.circle"), QStringLiteral("number-circle-one.svg")},
        {QStringLiteral("2.circle.fill"), QStringLiteral("number-circle-two-fill.svg")},
        {QStringLiteral("line.3.horizontal.decrease"), QStringLiteral("funnel-simple.svg")},
        {QStringLiteral("arrow.up.arrow.down"), QStringLiteral("arrows-down-up.svg")},
        {QStringLiteral("arrow.up.arrow.down.circle.fill"), QStringLiteral("sort-ascending-fill.svg")},
        {QStringLiteral("list.number"), QStringLiteral("list-numbers.svg")},
        {QStringLiteral("arrow.up.circle"), QStringLiteral("arrow-circle-up.svg")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("arrow-circle-down.svg")},
        {QStringLiteral("checkmark"), QStringLiteral("check.svg")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("arrow-clockwise.svg")},
        {QStringLiteral("stop.fill"), QStringLiteral("stop-fill.svg")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("warning.svg")},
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
