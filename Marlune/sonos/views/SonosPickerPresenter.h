// The speaker picker's logic: which rooms are ticked (seeded once from the rooms that play), what the
// list shows (searching, no speakers, rooms), the play button's title and state, and the requests it
// sends to the speaker manager: discover when shown and on Refresh, play the channel on the ticked rooms
// as one group, stop. It keeps no playback state of its own; one presenter lives as long as one
// showing of the sheet. Main thread only.
#pragma once

#include "SonosRoomRows.h"

#include "Marlune/model/Records.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

namespace marlune::sonos {
class SonosManager;
}

namespace marlune::sonos::views {

class SonosPickerPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The app's SonosManager; anything else counts as none.
    Q_PROPERTY(QObject *manager READ managerObject WRITE setManagerObject NOTIFY changed FINAL)
    // {id, name, logo, catName, url}, or undefined when no channel was chosen.
    Q_PROPERTY(QVariant channel READ channelItem WRITE setChannelItem NOTIFY changed FINAL)
    Q_PROPERTY(marlune::sonos::views::SonosRoomRows *rooms READ rooms CONSTANT FINAL)
    Q_PROPERTY(QStringList picked READ picked NOTIFY changed FINAL)
    Q_PROPERTY(bool applying READ applying NOTIFY changed FINAL)
    // "searching" (no rooms yet while discovery runs), "empty" (none found) or "rooms".
    Q_PROPERTY(QString listState READ listState NOTIFY changed FINAL)
    Q_PROPERTY(bool showsNowPlaying READ showsNowPlaying NOTIFY changed FINAL)
    Q_PROPERTY(QString activeName READ activeName NOTIFY changed FINAL)
    Q_PROPERTY(QString playButtonTitle READ playButtonTitle NOTIFY changed FINAL)
    Q_PROPERTY(bool playEnabled READ playEnabled NOTIFY changed FINAL)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY changed FINAL)
    Q_PROPERTY(bool refreshEnabled READ refreshEnabled NOTIFY changed FINAL)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed FINAL)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT FINAL)

public:
    explicit SonosPickerPresenter(QObject *parent = nullptr);
    ~SonosPickerPresenter() override;

    QObject *managerObject() const;
    void setManagerObject(QObject *manager);
    QVariant channelItem() const;
    void setChannelItem(const QVariant &channel);
    void setChannel(std::optional<app::Channel> channel);

    SonosRoomRows *rooms() { return &rooms_; }
    const QStringList &picked() const { return picked_; }
    bool applying() const { return applying_; }
    QString listState() const;
    bool showsNowPlaying() const;
    QString activeName() const;
    QString playButtonTitle() const;
    bool playEnabled() const;
    bool showsProgress() const;
    bool refreshEnabled() const;
    QString errorText() const;
    static QString emptyText();

    // The sheet is shown: ticks the rooms that play (once), then looks for speakers; waits for the
    // manager when it is given later.
    Q_INVOKABLE void shown();
    Q_INVOKABLE void toggle(const QString &roomId);
    Q_INVOKABLE void play();
    // Stops the speakers and closes the sheet at once.
    Q_INVOKABLE void stop();
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void changed();
    // Playback on this computer should stop: the speakers take over from it.
    void stopLocalPlayback();
    void dismissRequested();

private:
    struct PickState state() const;
    void managerChanged();
    void startIfShown();
    QCoro::Task<> playTask(app::Channel channel, QList<SonosDevice> rooms);

    QPointer<SonosManager> manager_;
    std::optional<app::Channel> channel_;
    SonosRoomRows rooms_;
    QStringList picked_;
    bool shown_ = false;
    bool seeded_ = false;
    bool applying_ = false;
};

} // namespace marlune::sonos::views
