#pragma once
// Symbol names the views use ("star.fill", "doc.on.doc", ...) and the bundled SVG drawn for each.

#include <QString>
#include <QStringList>

#include <optional>

namespace marlune::ui::SymbolTable {

// The resource path of a symbol's SVG ("qrc:"-less, ":/Marlune/Ui/icons/star.svg"), none when unknown.
std::optional<QString> path(const QString &name);
QStringList names();

} // namespace marlune::ui::SymbolTable
