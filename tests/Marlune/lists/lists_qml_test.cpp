// Qt Quick Test runner for the list views (qml/tst_*.qml). `fixtures` makes filled list models.
#include "Marlune/lists/ChannelListModel.h"
#include "Marlune/ui/Engine.h"

#include "QuickTestMain.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Marlune_UiPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_ListsPlugin)

using namespace Qt::StringLiterals;

class Fixtures : public QObject {
    Q_OBJECT
public:
    // A model of `count` channels with ids "0".."count-1" and names "Channel N".
    Q_INVOKABLE marlune::lists::ChannelListModel *channels(int count, bool reorderable = false) {
        auto *model = new marlune::lists::ChannelListModel(this);
        QList<marlune::app::Channel> list;
        for (int i = 0; i < count; ++i)
            list.append(
                {QString::number(i), u"Channel %1"_s.arg(i), QString(), QString(), u"http://s/%1"_s.arg(i)});
        model->setChannels(list);
        model->setReorderable(reorderable);
        model->setXmStoreLoaded(true);
        return model;
    }
    Q_INVOKABLE void setPlaying(marlune::lists::ChannelListModel *model, const QString &id) {
        model->setCurrentChannelId(id);
    }
};

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine) {
        marlune::test::prepareQuickTestEngine(*engine);
        engine->rootContext()->setContextProperty(u"fixtures"_s, &fixtures_);
    }

private:
    Fixtures fixtures_;
};

MARLUNE_QUICK_TEST_MAIN(lists_qml, Setup)

#include "lists_qml_test.moc"
