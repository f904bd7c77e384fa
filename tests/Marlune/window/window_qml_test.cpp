// Qt Quick Test runner for the main window's views (qml/tst_*.qml): the window over stand-ins of the
// controller (WindowFixture.qml), driven with real key events. `fixtures` makes filled row models.
#include "Marlune/lists/ChannelListModel.h"

#include "QuickTestMain.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Marlune_UiPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_ListsPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_NowplayingPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_WindowPlugin)

using namespace Qt::StringLiterals;

class Fixtures : public QObject {
    Q_OBJECT
public:
    // A model of `count` channels with ids "<prefix>0".. and names "Channel N".
    Q_INVOKABLE marlune::lists::ChannelListModel *channels(int count, const QString &prefix = u"ch-"_s) {
        auto *model = new marlune::lists::ChannelListModel(this);
        QList<marlune::app::Channel> list;
        for (int i = 0; i < count; ++i)
            list.append({prefix + QString::number(i), u"Channel %1"_s.arg(i), QString(), QString(),
                         u"http://s/%1"_s.arg(i)});
        model->setChannels(list);
        model->setXmStoreLoaded(true);
        return model;
    }
};

MARLUNE_QUICK_TEST_MAIN_WITH_FIXTURES(window_qml, Fixtures)

#include "window_qml_test.moc"
