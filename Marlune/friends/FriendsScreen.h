#pragma once
// The friends screen's presenter: the texts and enabled states of the "You" card and the following
// list, which dialog or sheet is open (the screen's own, the followers sheet's and their report
// sheets'), and the actions of every control. The QML only draws it and reports clicks here.
//
// Actions start the store's operation and return at once; outcomes arrive through the store's
// published state, its error text (shown in the "Friends" alert) or, for reports, the result alert
// of whichever host presented the report sheet.

#include "Marlune/friends/FriendsStore.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace marlune::app {

class Clock;

class FriendsScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The window's friends store (a FriendsStore; QObject so that QML can hand it over).
    Q_PROPERTY(QObject *store READ storeObject WRITE setStoreObject NOTIFY storeChanged FINAL)

    // The "You" card and the following section.
    Q_PROPERTY(QString nameText READ nameText NOTIFY cardChanged FINAL)
    Q_PROPERTY(QString followersText READ followersText NOTIFY cardChanged FINAL)
    Q_PROPERTY(bool followersEnabled READ followersEnabled NOTIFY cardChanged FINAL)
    Q_PROPERTY(QString shareCodeText READ shareCodeText NOTIFY cardChanged FINAL)
    Q_PROPERTY(QString sharingCaption READ sharingCaption NOTIFY cardChanged FINAL)
    Q_PROPERTY(bool showRows READ showRows NOTIFY cardChanged FINAL)
    Q_PROPERTY(bool showEmptyState READ showEmptyState NOTIFY cardChanged FINAL)
    Q_PROPERTY(QString renameCurrent READ renameCurrent NOTIFY cardChanged FINAL)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged FINAL)

    // The screen's alerts and sheets; closing one writes false here.
    Q_PROPERTY(bool showAddFriend READ showAddFriend WRITE setShowAddFriend NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool showRename READ showRename WRITE setShowRename NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool showTerms READ showTerms WRITE setShowTerms NOTIFY viewChanged FINAL)
    Q_PROPERTY(
        bool showConfirmRotate READ showConfirmRotate WRITE setShowConfirmRotate NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool showFollowers READ showFollowers WRITE setShowFollowers NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool showError READ showError NOTIFY cardChanged FINAL)
    Q_PROPERTY(QString errorText READ errorText NOTIFY cardChanged FINAL)

    // A report sheet of the screen (a followed user) and of the followers sheet (a follower).
    Q_PROPERTY(bool reportOpen READ reportOpen NOTIFY viewChanged FINAL)
    Q_PROPERTY(QString reportTitle READ reportTitle NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool reportResultShown READ reportResultShown NOTIFY viewChanged FINAL)
    Q_PROPERTY(QString reportResultTitle READ reportResultTitle NOTIFY viewChanged FINAL)
    Q_PROPERTY(QString reportResultMessage READ reportResultMessage NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool followerReportOpen READ followerReportOpen NOTIFY viewChanged FINAL)
    Q_PROPERTY(QString followerReportTitle READ followerReportTitle NOTIFY viewChanged FINAL)
    Q_PROPERTY(bool followerReportResultShown READ followerReportResultShown NOTIFY viewChanged FINAL)
    Q_PROPERTY(QString followerReportResultTitle READ followerReportResultTitle NOTIFY viewChanged FINAL)
    Q_PROPERTY(QString followerReportResultMessage READ followerReportResultMessage NOTIFY viewChanged FINAL)
    // The follower awaiting the remove confirmation.
    Q_PROPERTY(bool removeShown READ removeShown NOTIFY viewChanged FINAL)
    Q_PROPERTY(QString removeTitle READ removeTitle NOTIFY viewChanged FINAL)
    // [{key, label}] in the order the report sheet lists them; the first is chosen at first.
    Q_PROPERTY(QVariantList reportReasons READ reportReasons CONSTANT FINAL)

public:
    // The delay between accepting the terms and the name dialog, so one alert closes first.
    static constexpr std::chrono::milliseconds kRenameAfterTerms{400};

    explicit FriendsScreen(QObject *parent = nullptr);
    // With a clock for the delays and a handler that opens web pages (both default to the system's).
    FriendsScreen(Clock &clock, std::function<void(const QUrl &)> openUrl, QObject *parent = nullptr);

    FriendsStore *store() const { return store_; }
    void setStore(FriendsStore *store);
    QObject *storeObject() const { return store_; }
    void setStoreObject(QObject *store) { setStore(qobject_cast<FriendsStore *>(store)); }
    // Where "Read the Terms" leads; empty when the build has no account site.
    void setTermsUrl(QUrl url) { termsUrl_ = std::move(url); }
    static QUrl termsUrlFromConfig();

    QString nameText() const;
    QString followersText() const;
    bool followersEnabled() const;
    QString shareCodeText() const;
    QString sharingCaption() const;
    bool showRows() const;
    bool showEmptyState() const;
    QString renameCurrent() const;
    bool refreshing() const { return refreshing_; }
    bool showError() const { return store_ && store_->hasError(); }
    QString errorText() const { return store_ ? store_->errorText() : QString(); }

    bool showAddFriend() const { return showAddFriend_; }
    bool showRename() const { return showRename_; }
    bool showTerms() const { return showTerms_; }
    bool showConfirmRotate() const { return showConfirmRotate_; }
    bool showFollowers() const { return showFollowers_; }
    void setShowAddFriend(bool value) { assign(showAddFriend_, value); }
    void setShowRename(bool value) { assign(showRename_, value); }
    void setShowTerms(bool value) { assign(showTerms_, value); }
    void setShowConfirmRotate(bool value) { assign(showConfirmRotate_, value); }
    void setShowFollowers(bool value);

    bool reportOpen() const { return screenReport_.target.has_value(); }
    QString reportTitle() const { return screenReport_.title(); }
    bool reportResultShown() const { return screenReport_.result.has_value(); }
    QString reportResultTitle() const;
    QString reportResultMessage() const;
    bool followerReportOpen() const { return followerReport_.target.has_value(); }
    QString followerReportTitle() const { return followerReport_.title(); }
    bool followerReportResultShown() const { return followerReport_.result.has_value(); }
    QString followerReportResultTitle() const;
    QString followerReportResultMessage() const;
    bool removeShown() const { return removing_.has_value(); }
    QString removeTitle() const;
    QVariantList reportReasons() const;

    // The screen came on screen: a device that has not joined joins.
    Q_INVOKABLE void appeared();
    // The page's refresh: `refreshing` stays true until the following list has been asked again.
    Q_INVOKABLE void refresh();
    // The pencil: the name dialog, or first the terms of use.
    Q_INVOKABLE void editName();
    Q_INVOKABLE void agreeToTerms();
    Q_INVOKABLE void readTerms();
    Q_INVOKABLE void openFollowers();
    // Copies the share code as plain text; nothing while there is none.
    Q_INVOKABLE void copyShareCode();
    Q_INVOKABLE void setSharing(bool on);
    Q_INVOKABLE void rotateCode();
    Q_INVOKABLE void addFriend() { setShowAddFriend(true); }
    Q_INVOKABLE void askRotate() { setShowConfirmRotate(true); }
    Q_INVOKABLE void follow(const QString &code);
    Q_INVOKABLE void saveName(const QString &name);
    Q_INVOKABLE void dismissError();

    // Followed users' rows, by device id.
    Q_INVOKABLE void tapFriend(const QString &deviceId);
    Q_INVOKABLE void unfollowFriend(const QString &deviceId);
    Q_INVOKABLE void reportFriend(const QString &deviceId);

    // The followers sheet.
    Q_INVOKABLE void askRemoveFollower(const QString &ref);
    Q_INVOKABLE void confirmRemoveFollower();
    Q_INVOKABLE void cancelRemoveFollower();
    Q_INVOKABLE void reportFollower(const QString &ref);

    // A report sheet (of the screen, or of the followers sheet): sending, closing, and the result
    // alert's "OK".
    Q_INVOKABLE void sendReport(bool fromFollowers, const QString &reason, const QString &details);
    Q_INVOKABLE void closeReport(bool fromFollowers);
    Q_INVOKABLE void clearReportResult(bool fromFollowers);

    // Dialog rules the QML applies to what is typed.
    Q_INVOKABLE QString sanitizeCode(const QString &typed) const;
    Q_INVOKABLE bool canFollow(const QString &code) const;
    Q_INVOKABLE bool canSaveName(const QString &typed) const;

Q_SIGNALS:
    void storeChanged();
    void cardChanged();
    void viewChanged();
    void refreshingChanged();
    // A followed user with a presence was tapped: the window tunes to this channel.
    void tuneToFriend(const QString &channel);
    // A report's outcome arrived (also when its host no longer shows it).
    void reportFinished(bool fromFollowers, bool sent);

private:
    struct ReportTarget {
        QString ref;
        QString name;
    };
    struct ReportState {
        std::optional<ReportTarget> target;
        std::optional<bool> result;
        quint64 generation = 0; // bumped per presented sheet, so a late outcome closes only its own
        QString title() const;
    };
    ReportState &reportState(bool fromFollowers) { return fromFollowers ? followerReport_ : screenReport_; }
    void openReport(bool fromFollowers, ReportTarget target);
    QCoro::Task<> renameAfterTerms();
    QCoro::Task<> reportTask(bool fromFollowers, quint64 generation, QString ref, QString reason,
                             QString details);
    QCoro::Task<> refreshTask();
    const FriendsStore::FollowedUser *followed(const QString &deviceId) const;
    void assign(bool &field, bool value);
    void touchView() { Q_EMIT viewChanged(); }

    Clock &clock_;
    std::function<void(const QUrl &)> openUrl_;
    QUrl termsUrl_;
    QPointer<FriendsStore> store_;
    QList<QMetaObject::Connection> storeConnections_;
    bool refreshing_ = false;
    bool showAddFriend_ = false;
    bool showRename_ = false;
    bool showTerms_ = false;
    bool showConfirmRotate_ = false;
    bool showFollowers_ = false;
    ReportState screenReport_;
    ReportState followerReport_;
    std::optional<FriendsStore::Follower> removing_;
};

} // namespace marlune::app
