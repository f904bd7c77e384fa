// Figures of the now-playing views in a real window. Run under Xvfb with software rendering:
//   xvfb-run -a build/bench/nowplaying/marlune_nowplaying_bench
// 1. A track change in the now-playing panel: the main-thread time of the update (the presenter's one
//    core call and the bindings it drives) and of the frame that shows it; how many blur jobs ran for
//    the artwork shown (once per image).
// 2. CPU use of the app while the panel, the sheet (each look) or the mini player is shown with its
//    progress and live animations running, as a share of one core.
#include "FrameTimer.h"

#include "Marlune/metadata/TrackDurationLookup.h"
#include "Marlune/model/Theme.h"
#include "Marlune/nowplaying/BlurredImage.h"
#include "Marlune/nowplaying/NowPlayingDetailPresenter.h"
#include "Marlune/nowplaying/NowPlayingSheetPresenter.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/platform/RuntimeConfig.h"
#include "Marlune/playback/DisconnectLog.h"
#include "Marlune/playback/PlayerManager.h"
#include "Marlune/ui/Engine.h"
#include "Marlune/ui/RemoteImageItem.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcessEnvironment>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// Drives the now-playing views through their presenters in real windows and prints update times,
// frame figures and CPU shares. main starts one loopback server that supplies the artwork, then
// calls trackChange and cpuUse in turn. Where a view has a presenter, the presenter is declared
// before the Shown that owns the engine and window, so it outlives the bindings that read it. The
// server answers on the main thread too, so each wait here has to run the event loop or no image
// would ever arrive.
Q_IMPORT_QML_PLUGIN(Marlune_UiPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_ListsPlugin)
Q_IMPORT_QML_PLUGIN(Marlune_NowplayingPlugin)

using namespace marlune;
using namespace Qt::StringLiterals;

namespace {

// Serves /art<N>.png (a picture of its own colour for each N) and /search (a song of 200 s).
class ArtServer : public QObject {
public:
    ArtServer() {
        // Port 0 lets the system pick a free port, which url() reads back.
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several queued connections, so the queue is drained.
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    const QByteArray request = socket->readAll();
                    // "GET /art3.png HTTP/1.1" splits into three parts and part 1 is the path.
                    // value() gives an empty array where there is no such part.
                    const QByteArray path = request.split(' ').value(1);
                    QByteArray body, type = "image/png";
                    if (path.startsWith("/search")) {
                        body = R"({"resultCount":1,"results":[{"trackTimeMillis":200000}]})";
                        type = "application/json";
                    } else {
                        // "/art3.png" loses its first four characters, "3.png" is cut at the dot,
                        // and n is 3. Text that is no number gives 0.
                        const int n = path.mid(4).split('.').value(0).toInt();
                        QImage image(400, 400, QImage::Format_RGB32);
                        // Steps of 67 degrees keep the hues apart: 0, 67, 134, 201 and 268 for
                        // art0 to art4.
                        image.fill(QColor::fromHsv((n * 67) % 360, 200, 220));
                        // The temporary painter is destroyed at the end of this statement, so
                        // painting has ended before the image is saved.
                        QPainter(&image).fillRect(0, 0, 400, 80, Qt::black);
                        QBuffer buffer(&body);
                        buffer.open(QIODevice::WriteOnly);
                        image.save(&buffer, "PNG");
                    }
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    // Closes only after the pending bytes are written, so the reply is not cut
                    // short.
                    socket->disconnectFromHost();
                });
                // Deletion is deferred because the socket is still emitting this signal.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // The path brings its own leading slash; an empty one gives the bare base URL that cpuUse
    // needs. It is filled in last, so a percent sign in it is not taken for a placeholder.
    QString url(const QString &path) const {
        return u"http://127.0.0.1:%1%2"_s.arg(server_.serverPort()).arg(path);
    }

private:
    QTcpServer server_;
};

// User plus system time of all threads of the process, the art server's work included. Only the
// difference of two readings is of use.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

// Runs the event loop for `ms` while letting the process sleep between events (a processEvents loop
// would spin and count its own polling as the views' CPU use).
void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Polls the item tree until no image or blur is loading, and returns false once limitMs has
// passed. The tree is searched afresh on each pass, so items created meanwhile count as well. A
// failed image is no longer loading and therefore counts as finished; a tree with nothing loading
// returns true before any event is run.
bool waitImages(QQuickItem *root, int limitMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < limitMs) {
        bool busy = false;
        for (auto *image : root->findChildren<ui::RemoteImageItem *>())
            busy |= image->status() == ui::RemoteImageItem::Status::Loading;
        for (auto *blur : root->findChildren<nowplaying::BlurredImageItem *>())
            busy |= blur->loading();
        if (!busy) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return false;
}

// Owns one view and the engine and window it lives in. The destructor deletes the view first, then
// the members go in reverse order, so the engine outlives both view and window. root stays null if
// the QML could not be created, and callers must check it before going on.
struct Shown {
    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem *root = nullptr;
    Shown(QSize size, const QUrl &url, const QVariantMap &properties, const QByteArray &text = {}) {
        ui::prepareEngine(engine);
        window.resize(size);
        window.setColor(app::currentPalette().ground);
        QQmlComponent component(&engine);
        // A non-empty text is compiled as inline QML and the URL is then ignored.
        if (text.isEmpty())
            component.loadUrl(url);
        else
            component.setData(text, QUrl());
        // Initial properties are set before the bindings first run, so the view never evaluates
        // them without its presenter. The cast also gives null for a root object that is not an
        // Item.
        root = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties));
        if (!root) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return;
        }
        // This sets the visual parent only and does not pass ownership, hence the delete in the
        // destructor.
        root->setParentItem(window.contentItem());
        root->setSize(window.size());
        window.show();
    }
    ~Shown() { delete root; }
};

// Takes a copy because it sorts. With an even count it returns the upper of the two middle values:
// for 200 values, index 100.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // For p = 99 and 200 values the index is 198, the second largest. The min keeps p = 100, which
    // would give 200, inside the vector.
    return v[std::min(v.size() - 1, std::size_t(p / 100 * double(v.size())))];
}

bool trackChange(const ArtServer &art) {
    app::applyTheme(app::AppTheme::light);
    nowplaying::NowPlayingDetailPresenter presenter;
    presenter.setChannel(
        app::Channel{u"7"_s, u"Hits One"_s, art.url(u"/art0.png"_s), u"Pop"_s, u"http://s/7"_s});
    Shown shown({520, 900}, QUrl(u"qrc:/Marlune/Nowplaying/NowPlayingDetail.qml"_s),
                {{u"presenter"_s, QVariant::fromValue(&presenter)}});
    if (!shown.root) return false;
    bench::FrameTimer frames(shown.window);
    // Keeps the window's first frames out of the recording.
    spin(500);
    const int images = 5;
    // The counter covers the whole process, so the report uses its growth from here.
    const int jobsBefore = nowplaying::BlurredImageItem::blurJobsStarted();
    // Warm every image once (first loads and blurs), then time changes that only re-show them.
    for (int i = 0; i < images; ++i) {
        presenter.setMcTrack(
            app::MCTrack{u"Warm %1"_s.arg(i), u"A"_s, QUrl(art.url(u"/art%1.png"_s.arg(i)))});
        // Without this wait the next track could replace an image before it was loaded and
        // blurred, and the timed loop would pay for it.
        waitImages(shown.root);
    }
    std::vector<double> updates;
    frames.startRecording();
    for (int i = 0; i < 200; ++i) {
        // Titles differ on every pass while the artwork cycles through the five warmed images, so
        // no timed change needs a new picture.
        const app::MCTrack track{u"Song number %1"_s.arg(i), u"Artist %1"_s.arg(i % 7),
                                 QUrl(art.url(u"/art%1.png"_s.arg(i % images)))};
        QElapsedTimer t;
        t.start();
        presenter.setMcTrack(track); // the core call and every binding that reads the presenter
        updates.push_back(t.nsecsElapsed() / 1e6);
        // Waiting and drawing stay outside the timed span. The 20 ms that follow give the window
        // time to draw this change before the next one.
        waitImages(shown.root);
        spin(20);
    }
    frames.stopRecording();
    // max_element needs a non-empty vector, which the 200 passes above guarantee.
    std::printf("panel track change: update median %.3f ms, p99 %.3f ms, worst %.3f ms (%zu changes)\n",
                median(updates), percentile(updates, 99), *std::max_element(updates.begin(), updates.end()),
                updates.size());
    frames.report("panel frames during track changes");
    // The images are shown 205 times in all, so a count far below that means blurs are reused.
    std::printf("panel blur jobs for %d images shown %d times in all: %d\n", images, 200 + images,
                nowplaying::BlurredImageItem::blurJobsStarted() - jobsBefore);
    return true;
}

// Divides CPU time by measured wall time, since the event loop may return a little late: 0.5 s of
// CPU over 10 s prints 5%. Work on several threads can push the figure above 100%.
void measureCpu(const char *what) {
    spin(2000); // first frames, images, fades
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    spin(10000);
    const double share = (cpuSeconds() - cpu0) / (wall.nsecsElapsed() / 1e9);
    std::printf("%s: %.2f%% of one core over 10 s\n", what, share * 100);
}

// A playback engine that is never asked to play: the sheet reads its state only.
struct NoPlayers : app::MediaPlayerFactory {
    std::unique_ptr<app::MediaPlayer> create(const QUrl &, const QStringList &) override { return nullptr; }
};

bool cpuUse(const ArtServer &art) {
    QTemporaryDir dir;
    QProcessEnvironment env;
    // The environment object starts empty and holds this one override, which sends the song lookup
    // to the local server instead of the public service.
    env.insert(
        app::RuntimeConfig::environmentName(QLatin1String(app::TrackDurationLookup::kMusicSearchBaseURL)),
        art.url(QString()));
    const app::RuntimeConfig config(QString(), env);
    app::HttpClient http;
    app::TrackDurationLookup durations(http, config);
    durations.lookup(u"Blue Moon"_s, u"Night Shift"_s);
    QElapsedTimer wait;
    wait.start();
    // The reply is handled by the event loop, so it must run here. After 10 s the run goes on
    // without a duration.
    while (!durations.duration(u"Blue Moon"_s, u"Night Shift"_s) && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    NoPlayers players;
    app::KeyValueFile defaults(dir.filePath(u"settings.json"_s));
    app::DisconnectLog log(defaults, app::Clock::system());
    app::PlayerManager engine({players, app::Clock::system(), log, {}, /*publishOnSessionBus=*/false});

    {
        app::applyTheme(app::AppTheme::light);
        nowplaying::NowPlayingDetailPresenter presenter;
        presenter.setChannel(
            app::Channel{u"7"_s, u"Hits One"_s, art.url(u"/art1.png"_s), u"Pop"_s, u"http://s/7"_s});
        // Half an hour ahead, so the countdown is still running throughout the 12 s that
        // measureCpu takes.
        presenter.setSleepUntil(QDateTime::currentDateTimeUtc().addSecs(1800));
        Shown shown({520, 900}, QUrl(u"qrc:/Marlune/Nowplaying/NowPlayingDetail.qml"_s),
                    {{u"presenter"_s, QVariant::fromValue(&presenter)}});
        if (!shown.root) return false;
        measureCpu("panel with artwork and the sleep countdown");
    }
    const std::pair<app::AppTheme, const char *> looks[] = {{app::AppTheme::light, "Daylight"},
                                                            {app::AppTheme::paper, "paper"},
                                                            {app::AppTheme::classic, "classic"}};
    for (const auto &[theme, name] : looks) {
        // Applied before the view is built, because Shown takes the window colour from the current
        // palette.
        app::applyTheme(theme);
        nowplaying::NowPlayingSheetPresenter presenter(
            nowplaying::NowPlayingSheetPresenter::Dependencies{nullptr, &durations, nullptr, {}});
        presenter.setPlayer(&engine);
        presenter.setChannel(
            app::Channel{u"7"_s, u"Hits One"_s, art.url(u"/art2.png"_s), u"Pop"_s, u"http://s/7"_s});
        presenter.setTrack(u"Blue Moon"_s, u"Night Shift"_s, QUrl(art.url(u"/art3.png"_s)));
        // Title and artist are the same as in the lookup above, so the 200 s found there belong to
        // this song.
        presenter.setShazamMatch(
            app::TaggedMatch{u"7"_s, app::MCTrack{u"Blue Moon"_s, u"Night Shift"_s, std::nullopt}, 20,
                             QDateTime::currentDateTimeUtc()});
        Shown shown({440, 900}, QUrl(u"qrc:/Marlune/Nowplaying/NowPlayingSheet.qml"_s),
                    {{u"presenter"_s, QVariant::fromValue(&presenter)}});
        if (!shown.root) return false;
        // Only a note: the CPU figure is still taken, but without song progress to draw.
        if (!presenter.songFraction().isValid()) std::printf("(no song position in the sheet)\n");
        measureCpu((std::string("sheet, ") + name + ", with its song progress and live line").c_str());
    }
    {
        app::applyTheme(app::AppTheme::light);
        // progress maps the clock to a fraction of a 200 s song: 50,000 ms into a cycle gives
        // 0.25. The line thus keeps moving without a player.
        const QByteArray qml =
            "import QtQuick\nimport Marlune.Nowplaying\nMiniPlayer { title: \"Blue Moon\"; "
            "subtitle: \"Night Shift\"; artURL: \"" +
            art.url(u"/art4.png"_s).toUtf8() + "\"; progress: (d) => (d.getTime() % 200000) / 200000 }";
        Shown shown({900, 60}, QUrl(), {}, qml);
        if (!shown.root) return false;
        measureCpu("mini player with its progress line");
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    // Must be set before the first window is made. A backend chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    app::loadBundledFonts();
    ArtServer art;
    bool ok = trackChange(art);
    // cpuUse stands on the left of && so that it runs even when trackChange has failed.
    ok = cpuUse(art) && ok;
    return ok ? 0 : 1;
}
