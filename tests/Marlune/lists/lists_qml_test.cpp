// Qt Quick Test runner for the list views (qml/tst_*.qml). `fixtures` makes filled list models.
#include "Marlune/lists/ChannelListModel.h"
#include "Marlune/ui/Engine.h"

#include "QuickTestMain.h"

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
        setChannels(model, count);
        model->setReorderable(reorderable);
        model->setXmStoreLoaded(true);
        return model;
    }
    // Replaces the model's channels with `count` new ones (a reset, as when the caller's list changes).
    Q_INVOKABLE void setChannels(marlune::lists::ChannelListModel *model, int count) {
        QList<marlune::app::Channel> list;
        for (int i = 0; i < count; ++i)
            list.append(
                {QString::number(i), u"Channel %1"_s.arg(i), QString(), QString(), u"http://s/%1"_s.arg(i)});
        model->setChannels(list);
    }
    // Sends the model its list with one row moved, as the favourites store does after a move request
    // (`destination` is an insertion index counted before the move).
    Q_INVOKABLE void applyMove(marlune::lists::ChannelListModel *model, int from, int destination) {
        QList<marlune::app::Channel> list = model->channels();
        list.move(from, destination > from ? destination - 1 : destination);
        model->setChannels(list);
    }
    Q_INVOKABLE void setPlaying(marlune::lists::ChannelListModel *model, const QString &id) {
        model->setCurrentChannelId(id);
    }
};

MARLUNE_QUICK_TEST_MAIN_WITH_FIXTURES(lists_qml, Fixtures)

#include "lists_qml_test.moc"
