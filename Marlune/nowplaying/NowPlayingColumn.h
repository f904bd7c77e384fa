#pragma once
// The now-playing column of the main window, bound to the playback engine and the stores: it feeds the
// detail panel and the now-playing sheet from the player (Plex track, reconnecting, sleep timer), the
// recognition match, the channel guide, the now-playing feeds and the favourites, and turns their
// requests into player calls (sleep timer, the speaker picker's local stop) or into its own signals for what
// only the window can do (stop everything, resume, skip, open the speaker picker). The window tells it the
// active channel and the last channel, since only it knows the speakers and casting. Main thread.
//
//   NowPlayingColumn column({&player, &channels, &feed, &musicChoice, &lookaround, &recognizer, &favorites});
//   column.setActiveChannel(router.activeChannel());
//   connect(&column, &NowPlayingColumn::stopRequested, window, &Window::stopEverything);
//   Loader { sourceComponent: column.showsSheet ? sheet : panel }   // NowPlayingSheet { presenter:
//   column.sheet }

#include "Marlune/model/Records.h"
#include "Marlune/nowplaying/NowPlayingDetailPresenter.h"
#include "Marlune/nowplaying/NowPlayingSheetPresenter.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace marlune::app {
class ChannelStore;
class FavoritesStore;
class MusicChoiceStore;
class PlayerManager;
class SXMLookaroundStore;
class SongRecognizer;
class XMPlaylistStore;
} // namespace marlune::app

namespace marlune::nowplaying {

class NowPlayingColumn : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(marlune::nowplaying::NowPlayingDetailPresenter *detail READ detail CONSTANT FINAL)
    Q_PROPERTY(marlune::nowplaying::NowPlayingSheetPresenter *sheet READ sheet CONSTANT FINAL)
    // A channel is active and no Plex track plays: the sheet shows; otherwise the detail panel.
    Q_PROPERTY(bool showsSheet READ showsSheet NOTIFY showsSheetChanged FINAL)

public:
    // The player is required; a store that is missing gives no input of its kind.
    struct Sources {
        app::PlayerManager *player = nullptr;
        app::ChannelStore *channels = nullptr;
        app::XMPlaylistStore *feed = nullptr;
        app::MusicChoiceStore *musicChoice = nullptr;
        app::SXMLookaroundStore *lookaround = nullptr;
        app::SongRecognizer *recognizer = nullptr;
        app::FavoritesStore *favorites = nullptr;
    };
    // The sheet's clock (none: the system's) also drives the panel's sleep countdown.
    NowPlayingColumn(Sources sources, NowPlayingSheetPresenter::Dependencies sheetDependencies = {},
                     QObject *parent = nullptr);
    ~NowPlayingColumn() override;

    NowPlayingDetailPresenter *detail() { return &detail_; }
    NowPlayingSheetPresenter *sheet() { return &sheet_; }
    bool showsSheet() const;

    // The local player's channel, else the one the speakers or the cast device play; none: idle.
    void setActiveChannel(const std::optional<app::Channel> &channel);
    // The stored last channel; the panel offers it only while nothing plays anywhere.
    void setLastChannel(const std::optional<app::Channel> &channel);
    // The Plex artwork of the current Plex track (needs the signed-in server and its token).
    void setPlexThumbURL(const std::optional<QUrl> &url);
    // The speaker manager while Sonos output is on (else nullptr), and the cast state.
    void setSonosManager(QObject *manager);
    void setCastManager(QObject *manager);
    void setSkipActions(bool canPrevious, bool canNext);

Q_SIGNALS:
    void showsSheetChanged();
    // Stop the local player and, while a speaker plays, the speakers too.
    void stopRequested();
    // Play the stored last channel through the window's play action.
    void resumeRequested();
    void previousRequested();
    void nextRequested();

private Q_SLOTS:
    void refresh();
    void refreshSleep();
    void refreshFavorite();
    void refreshTrack();

private:
    Sources sources_;
    NowPlayingDetailPresenter detail_;
    NowPlayingSheetPresenter sheet_;
    std::optional<app::Channel> active_;
    std::optional<app::Channel> last_;
    std::optional<QUrl> plexThumbURL_;
    bool showsSheet_ = false;
};

} // namespace marlune::nowplaying
