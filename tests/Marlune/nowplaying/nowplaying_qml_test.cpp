// Qt Quick Test runner for the now-playing views (qml/tst_*.qml). `fixtures` makes presenters over a
// fake clock, a real playback engine over fake media players, and a speaker manager stand-in.
#include "NowPlayingFakes.h"

#include "Marlune/nowplaying/NowPlayingColumn.h"
#include "Marlune/nowplaying/NowPlayingDetailPresenter.h"
#include "Marlune/nowplaying/NowPlayingSheetPresenter.h"
#include "Marlune/ui/Engine.h"

#include "QuickTestMain.h"
#include "TestEnvironment.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// Supplies the object that the QML tests call for presenters, a player engine and a speaker
// manager, then passes it to the Quick Test main macro. reset() discards what an earlier test made
// and builds a new rig and manager; the factory methods hand out presenters wired to them, and the
// setters turn plain QML values into C++ types. A pointer fetched before reset() dangles after it,
// so each test has to fetch its objects again.
Q_IMPORT_QML_PLUGIN(Marlune_UiPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_ListsPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_NowplayingPlugin)

using namespace marlune;
using namespace marlune::nowplaying;
using namespace Qt::StringLiterals;

class Fixtures : public QObject {
    Q_OBJECT
public:
    Fixtures() { reset(); }

    // A fresh engine, clock and speaker manager for each test.
    Q_INVOKABLE void reset() {
        // The presenters go first, because they were given pointers to the clock, engine and
        // manager that the lines below replace.
        qDeleteAll(presenters_);
        presenters_.clear();
        sonos_ = std::make_unique<test::FakeSonosManager>();
        // Emptying the pointer first destroys the old rig before the new one is built over the
        // same config directory; plain assignment would build the new one first.
        rig_.reset();
        rig_ = std::make_unique<test::PlayerRig>(xdg_.configHome());
    }
    Q_INVOKABLE QObject *player() { return kept(&rig_->engine); }
    Q_INVOKABLE QObject *sonos() { return kept(sonos_.get()); }
    Q_INVOKABLE QVariantList sonosCommits() const {
        QVariantList out;
        for (double v : sonos_->commits)
            out.append(v);
        return out;
    }
    Q_INVOKABLE int sonosVolumeWrites() const { return sonos_->volumeWrites; }
    Q_INVOKABLE void setSonosDevice(const QString &name) { sonos_->setActiveDevice(name); }

    Q_INVOKABLE NowPlayingDetailPresenter *detail() {
        auto *p = new NowPlayingDetailPresenter(rig_->clock, this);
        presenters_.append(p);
        return kept(p);
    }
    Q_INVOKABLE NowPlayingSheetPresenter *sheet() {
        auto *p = new NowPlayingSheetPresenter(
            NowPlayingSheetPresenter::Dependencies{nullptr, nullptr, &rig_->clock, {}}, this);
        p->setPlayer(&rig_->engine);
        p->setChannel(app::Channel{u"7"_s, u"Hits One"_s, {}, u"Pop"_s, u"http://stream/7"_s});
        presenters_.append(p);
        return kept(p);
    }
    // The column bound to this engine (no stores).
    Q_INVOKABLE NowPlayingColumn *column() {
        auto *c = new NowPlayingColumn({&rig_->engine}, {nullptr, nullptr, &rig_->clock, {}}, this);
        presenters_.append(c);
        return kept(c);
    }
    Q_INVOKABLE void setActive(NowPlayingColumn *c, const QString &id, const QString &name) {
        c->setActiveChannel(
            id.isEmpty() ? std::nullopt
                         : std::optional(app::Channel{id, name, {}, u"Pop"_s, u"http://stream/"_s + id}));
    }
    Q_INVOKABLE void setDetailSonos(NowPlayingDetailPresenter *p) { p->setSonosManager(sonos_.get()); }
    Q_INVOKABLE void setSheetSonos(NowPlayingSheetPresenter *p) { p->setSonosManager(sonos_.get()); }
    Q_INVOKABLE void setChannel(NowPlayingDetailPresenter *p, const QString &id, const QString &name) {
        p->setChannel(app::Channel{id, name, {}, u"Pop"_s, u"http://stream/"_s + id});
    }
    Q_INVOKABLE void setDetailSleep(NowPlayingDetailPresenter *p, int seconds) {
        // A negative number turns the timer off, while 0 sets it to the present fake time, which
        // is already due.
        p->setSleepUntil(seconds < 0 ? std::nullopt : std::optional(rig_->clock.now().addSecs(seconds)));
    }
    Q_INVOKABLE void setSheetSleep(NowPlayingSheetPresenter *p, int seconds) {
        p->setSleepUntil(seconds < 0 ? std::nullopt : std::optional(rig_->clock.now().addSecs(seconds)));
    }
    Q_INVOKABLE void setTrack(NowPlayingSheetPresenter *p, const QString &title, const QString &artist) {
        p->setTrack(title, artist, std::nullopt);
    }
    // isFavorite: true, false, or undefined for none.
    Q_INVOKABLE void setFavorite(NowPlayingSheetPresenter *p, const QVariant &isFavorite) {
        p->setFavorite(isFavorite.isValid() ? std::optional(isFavorite.toBool()) : std::nullopt, true);
    }

    // A queue of two library songs playing the first; `length` seconds long once the player reports it.
    Q_INVOKABLE void playSongs(NowPlayingSheetPresenter *sheet, double length) {
        const QList<app::Channel> songs{test::librarySong(1), test::librarySong(2)};
        rig_->engine.playQueue(songs, 0);
        rig_->players.last()->report(app::MediaPlayer::State::Playing);
        // A length of 0 leaves the fake player's length as it was, for tests of an unknown
        // duration; 200.5 becomes 200500 ms.
        if (length > 0) rig_->players.last()->lengthMs = qint64(length * 1000);
        rig_->players.last()->timeMs = 0;
        if (sheet) sheet->setChannel(songs.first());
        rig_->settle();
    }
    Q_INVOKABLE int seekCount() const {
        auto *last = rig_->players.last();
        return last ? int(last->seeks.size()) : 0;
    }
    Q_INVOKABLE double lastSeek() const {
        auto *last = rig_->players.last();
        // Seeks are recorded in milliseconds, so 90500 reads as 90.5. The result without a player
        // or a seek is -1, since 0 is a real position.
        return last && !last->seeks.empty() ? last->seeks.back() / 1000.0 : -1;
    }

private:
    // Objects handed to QML stay ours: the garbage collector must not delete them.
    template <class T> static T *kept(T *object) {
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
        return object;
    }
    // Declared before the rig, so it is destroyed after it: the rig is built on this object's
    // config directory.
    test::TempXdgDirs xdg_;
    // What the factories made since the last reset(), kept so that reset() can delete it.
    QList<QObject *> presenters_;
    std::unique_ptr<test::FakeSonosManager> sonos_;
    std::unique_ptr<test::PlayerRig> rig_;
};

MARLUNE_QUICK_TEST_MAIN_WITH_FIXTURES(nowplaying_qml, Fixtures)

#include "nowplaying_qml_test.moc"
