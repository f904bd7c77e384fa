#pragma once
// Finds a view's item by object name through the visual tree (what repeaters and lists make, which
// the object tree does not hold) and then the object tree; null when there is none.
#include <QQuickItem>
#include <QString>

namespace marlune::test {

inline QQuickItem *namedItem(QQuickItem *item, const QString &name) {
    if (!item) return nullptr;
    for (QQuickItem *c : item->childItems()) {
        if (c->objectName() == name) return c;
        if (QQuickItem *found = namedItem(c, name)) return found;
    }
    return item->findChild<QQuickItem *>(name);
}

} // namespace marlune::test
