#pragma once
// Makes a QML engine ready for Marlune's modules on Qt 6.4: static modules live under qrc:/ and the
// engine does not look there by itself. Every engine (app, tests, benchmarks) calls this once.
//
//   QQmlEngine engine;  marlune::ui::prepareEngine(engine);
//   QQmlComponent c(&engine, QUrl(u"qrc:/Marlune/Lists/ChannelListView.qml"_s));

class QQmlEngine;

namespace marlune::ui {

void prepareEngine(QQmlEngine &engine);

} // namespace marlune::ui
