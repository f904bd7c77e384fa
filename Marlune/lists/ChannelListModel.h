#pragma once
// The rows of a channel list (the provider channel list, the Music Choice list or the radio
// directory list), one role per value a row draws. A row's look is worked out when a view first
// asks for it and kept until one of its inputs changes; each input change announces dataChanged for
// exactly the rows it touches (a feed tick for the channels whose entry changed, a favourite for its
// rows). A channel list that is the old one with one row moved (the caller applied a drag or Move
// Up / Move Down) moves that row, so the view keeps its place; any other new list resets the model.
// Rows are found by channel id.
//
//   model.setChannels(store.channels());         // reset
//   model.setNowPlaying(feed);                   // dataChanged for the changed channels only
//   model.setCurrentChannelId(u"42"_s);           // the old and the new playing row
// Main thread only.

#include "Marlune/lists/ChannelRowPresenter.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace marlune::lists {

class ChannelListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged FINAL)
    Q_PROPERTY(bool reorderable READ reorderable WRITE setReorderable NOTIFY reorderableChanged FINAL)
    Q_PROPERTY(QString currentChannelId READ currentChannelIdText NOTIFY currentChannelChanged FINAL)
    // The row of the current channel (its first), -1 without one; follows moves and new lists.
    Q_PROPERTY(int currentRow READ currentRow NOTIFY currentRowChanged FINAL)
public:
    enum class Kind { Channels, MusicChoice, Radio };
    Q_ENUM(Kind)
    enum Role {
        ChannelIdRole = Qt::UserRole + 1,
        DaylightNameRole,
        CoverRole,
        CoverIsAlbumArtRole,
        BadgeRole,
        DaylightSubtitleRole,
        StreamURLRole,
        OwnsContextMenuRole,
        TitleRole,
        ArtURLRole,
        IsWordmarkRole,
        LogoURLRole,
        SubtitleRole,
        ShimmerRole,
        SubtitleFadesRole,
        IsPlayingRole,
        IsFavoriteRole,
        CanMoveUpRole,
        CanMoveDownRole,
        FeedTitleRole, // the feed entry's track title: the classic row animates when it changes
    };
    Q_ENUM(Role)

    explicit ChannelListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(channels_.size()); }

    Kind kind() const { return kind_; }
    void setKind(Kind kind);
    bool reorderable() const { return reorderable_; }
    void setReorderable(bool reorderable);

    const QList<Channel> &channels() const { return channels_; }
    void setChannels(QList<Channel> channels);
    void setEpgMap(QHash<QString, QList<EPGEntry>> epg);
    void setNowPlaying(QHash<QString, XMFeedEntry> feed); // by feed slug
    void setMcTracks(QHash<QString, MCTrack> tracks);     // by channel id
    void setXmStoreLoaded(bool loaded);
    void setSxmEntryFor(std::function<std::optional<SXMNowPlayingEntry>(const Channel &)> lookup);
    void lookaroundChanged(); // the look-around store published new entries
    void setCurrentChannelId(std::optional<QString> id);
    void setFavorites(QSet<QString> keys);
    void setShazamMatch(std::optional<TaggedMatch> match);

    // The row of the first channel with this id, or -1.
    Q_INVOKABLE int rowOf(const QString &channelId) const;
    int currentRow() const { return currentChannelId_ ? rowOf(*currentChannelId_) : -1; }
    Q_INVOKABLE QString channelIdAt(int row) const;
    // Every role of a row by its role name; empty outside the rows. A view draws a copy of the row
    // from these (the lifted row of a drag) when the row's own item may be recycled.
    Q_INVOKABLE QVariantMap rowValues(int row) const;
    // [index, destination] of "Move Up" / "Move Down", or an empty list when the action does not exist.
    Q_INVOKABLE QVariantList moveUp(const QString &channelId) const;
    Q_INVOKABLE QVariantList moveDown(const QString &channelId) const;

    const RowLook &look(int row) const;

Q_SIGNALS:
    void countChanged();
    void kindChanged();
    void reorderableChanged();
    void currentChannelChanged();
    void currentRowChanged();

private:
    QString currentChannelIdText() const { return currentChannelId_.value_or(QString()); }
    bool moveOneRow(QList<Channel> &channels);
    void indexRows();
    void invalidateRows(const QList<int> &rows, const QList<int> &roles = {});
    void invalidateAll();
    void resetLooks();
    const QList<int> &rowsOf(const QString &channelId) const;
    void buildSlugIndex() const;
    void buildFavoriteKeys() const;
    bool isFavorite(int row) const;

    Kind kind_ = Kind::Channels;
    bool reorderable_ = false;
    QList<Channel> channels_;
    QHash<QString, QList<int>> rowsById_;
    QHash<QString, QList<EPGEntry>> epgMap_;
    QHash<QString, XMFeedEntry> nowPlaying_;
    QHash<QString, MCTrack> mcTracks_;
    bool xmStoreLoaded_ = false;
    std::function<std::optional<SXMNowPlayingEntry>(const Channel &)> sxmEntryFor_;
    std::optional<QString> currentChannelId_;
    QSet<QString> favorites_;
    std::optional<TaggedMatch> shazamMatch_;
    // Worked out on demand; a row not drawn yet costs one pointer (lists hold tens of thousands).
    mutable std::vector<std::unique_ptr<RowLook>> looks_;
    mutable QHash<QString, QList<int>> rowsBySlug_;
    mutable bool slugIndexBuilt_ = false;
    mutable std::vector<QString> favoriteKeys_;
};

} // namespace marlune::lists
