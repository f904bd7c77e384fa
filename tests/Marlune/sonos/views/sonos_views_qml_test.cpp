// Qt Quick Test runner for the speaker views (qml/tst_*.qml). `fixtures.rig()` makes a fresh real
// speaker manager whose speakers answer through a stand-in (see SonosViewRig).
#include "Marlune/sonos/views/SonosRoomsVolume.h"

#include "QuickTestMain.h"
#include "SonosViewRig.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Marlune_UiPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_SonosPlugin)

class Fixtures : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE QObject *rig() {
        rig_ = std::make_unique<marlune::test::SonosViewRig>();
        // Objects an invokable hands to QML would otherwise be QML's to delete.
        QQmlEngine::setObjectOwnership(rig_.get(), QQmlEngine::CppOwnership);
        QQmlEngine::setObjectOwnership(rig_->managerObject(), QQmlEngine::CppOwnership);
        return rig_.get();
    }
    // The rooms volume re-reads on the rig's fake clock.
    Q_INVOKABLE void useRigClock(QObject *volume) {
        if (auto *v = qobject_cast<marlune::sonos::views::SonosRoomsVolume *>(volume))
            v->setClock(rig_->clock());
    }

private:
    std::unique_ptr<marlune::test::SonosViewRig> rig_;
};

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine) {
        marlune::test::prepareQuickTestEngine(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("fixtures"), &fixtures_);
    }

private:
    Fixtures fixtures_;
};

MARLUNE_QUICK_TEST_MAIN(sonos_views_qml, Setup)

#include "sonos_views_qml_test.moc"
