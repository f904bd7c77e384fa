// The logic of the rooms volume button and its sheet: whether the button shows (a group of two or more
// rooms plays), the group and room volumes as the sliders move (written to the manager's published
// values at once, sent to the speakers when a drag ends), a re-read of the speakers' volumes every 4 s
// while the sheet is shown and no slider is dragged, and the sheet's own close when the group falls to
// one room. Main thread only.
#pragma once

#include "KeyedRowsModel.h"

#include "Marlune/platform/Clock.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace marlune::sonos {
class SonosManager;
}

namespace marlune::sonos::views {

struct RoomVolumeRow {
    QString id;
    QString name;
    double volume = 0;
    QString key() const { return id; }
    bool operator==(const RoomVolumeRow &) const = default;
};

// One row per room of the playing group: its name and volume (0 while the manager has none).
class SonosRoomVolumeRows : public KeyedRowsModel<RoomVolumeRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by SonosRoomsVolume")
public:
    enum Role { RoomIdRole = Qt::UserRole + 1, NameRole, VolumeRole, VolumeTextRole, AccessibleNameRole };
    Q_ENUM(Role)
    using KeyedRowsModel::KeyedRowsModel;

    void update(const SonosManager *manager);
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

class SonosRoomsVolume : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *manager READ managerObject WRITE setManagerObject NOTIFY changed FINAL)
    Q_PROPERTY(bool showsButton READ showsButton NOTIFY changed FINAL)
    Q_PROPERTY(double groupVolume READ groupVolume NOTIFY changed FINAL)
    Q_PROPERTY(QString groupVolumeText READ groupVolumeText NOTIFY changed FINAL)
    Q_PROPERTY(marlune::sonos::views::SonosRoomVolumeRows *rooms READ rooms CONSTANT FINAL)
    Q_PROPERTY(bool editing READ editing NOTIFY changed FINAL)
    Q_PROPERTY(bool sheetShown READ sheetShown NOTIFY changed FINAL)

public:
    explicit SonosRoomsVolume(QObject *parent = nullptr);
    ~SonosRoomsVolume() override;

    // The clock of the periodic re-read (the system clock unless a test gives another).
    void setClock(app::Clock &clock) { clock_ = &clock; }

    QObject *managerObject() const;
    void setManagerObject(QObject *manager);
    bool showsButton() const;
    double groupVolume() const;
    QString groupVolumeText() const;
    SonosRoomVolumeRows *rooms() { return &rooms_; }
    bool editing() const { return editing_; }
    bool sheetShown() const { return sheetShown_; }

    // The sheet appeared: reads the volumes now and every 4 s until it goes away.
    Q_INVOKABLE void showSheet();
    Q_INVOKABLE void hideSheet();
    Q_INVOKABLE void beginDrag();
    Q_INVOKABLE void moveGroup(double value);
    Q_INVOKABLE void endGroupDrag();
    Q_INVOKABLE void moveRoom(const QString &roomId, double value);
    Q_INVOKABLE void endRoomDrag(const QString &roomId);

Q_SIGNALS:
    void changed();
    // The group fell to one room or none while the sheet is shown.
    void closeRequested();

private:
    void managerChanged();
    void sessionChanged();
    QCoro::Task<> refreshLoop(quint64 generation);

    QPointer<SonosManager> manager_;
    app::Clock *clock_ = &app::Clock::system();
    SonosRoomVolumeRows rooms_;
    qsizetype roomCount_ = 0;
    bool editing_ = false;
    bool sheetShown_ = false;
    quint64 sheetGeneration_ = 0; // bumped when the sheet shows or hides; an older loop ends
};

} // namespace marlune::sonos::views

namespace marlune::sonos::views {

// The slider geometry for QML: {thumbX, fillWidth} and the value under a pointer.
class SonosSlider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QVariantMap geometry(double width, double value) const;
    Q_INVOKABLE double valueAt(double x, double width) const;
};

} // namespace marlune::sonos::views
