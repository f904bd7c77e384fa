/*
 * Adds the resource root to an engine's import paths, before that engine loads QML importing the
 * modules there.
 */
#include "Marlune/ui/Engine.h"

#include <QQmlEngine>

namespace marlune::ui {

void prepareEngine(QQmlEngine &engine) {
    engine.addImportPath(QStringLiteral("qrc:/"));
}

} // namespace marlune::ui
