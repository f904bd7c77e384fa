/*
 * Presents a list of channels to Qt views and keeps the rows current as new data arrives through
 * setters. What a row shows is worked out by look on first request and cached in looks_; a setter
 * whose input changed drops the affected looks and emits dataChanged, so views ask again. Indexes
 * from channel id and from name slug to rows narrow that work. looks_ and rowsById_ must match
 * channels_ row for row, so they are replaced or rotated together with it between the begin and
 * end calls. Favorite, playing and move flags are answered without the cache.
 */
#include "Marlune/lists/ChannelListModel.h"

#include "Marlune/lists/ListRules.h"
#include "Marlune/model/LogoCache.h"

#include <algorithm>

namespace marlune::lists {

namespace {

// An absent text becomes an invalid QVariant, undefined in QML, while a present but empty text
// stays an empty string.
QVariant optionalText(const std::optional<QString> &text) {
    return text ? QVariant(*text) : QVariant();
}

// Lets rowsOf return a reference even for an unknown id.
const QList<int> kNoRows;

} // namespace

ChannelListModel::ChannelListModel(QObject *parent) : QAbstractListModel(parent) {}

// A flat list has no children, so a valid parent must report zero rows.
int ChannelListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(channels_.size());
}

// QML delegates bind to these names and rowValues uses them as its keys, so a role left out here
// is missing from both.
QHash<int, QByteArray> ChannelListModel::roleNames() const {
    return {{ChannelIdRole, "channelId"},
            {DaylightNameRole, "daylightName"},
            {CoverRole, "cover"},
            {CoverIsAlbumArtRole, "coverIsAlbumArt"},
            {BadgeRole, "badge"},
            {DaylightSubtitleRole, "daylightSubtitle"},
            {StreamURLRole, "streamURL"},
            {OwnsContextMenuRole, "ownsContextMenu"},
            {TitleRole, "title"},
            {ArtURLRole, "artURL"},
            {IsWordmarkRole, "isWordmark"},
            {LogoURLRole, "logoURL"},
            {SubtitleRole, "subtitle"},
            {ShimmerRole, "shimmer"},
            {SubtitleFadesRole, "subtitleFades"},
            {IsPlayingRole, "isPlaying"},
            {IsFavoriteRole, "isFavorite"},
            {CanMoveUpRole, "canMoveUp"},
            {CanMoveDownRole, "canMoveDown"},
            {FeedTitleRole, "feedTitle"}};
}

// Whatever this reads must have a setter that drops the slot, or the row keeps showing the old
// value. The row is not checked here. The reference stays good until the slot is reset.
const RowLook &ChannelListModel::look(int row) const {
    auto &slot = looks_[std::size_t(row)];
    if (!slot) {
        const Channel &channel = channels_[row];
        switch (kind_) {
        case Kind::Channels: {
            ChannelRowInputs inputs;
            // The maps are passed by address, so building a row copies none of them.
            inputs.epgMap = &epgMap_;
            inputs.nowPlaying = &nowPlaying_;
            inputs.mcTracks = &mcTracks_;
            inputs.xmStoreLoaded = xmStoreLoaded_;
            inputs.sxmEntryFor = sxmEntryFor_;
            inputs.shazamMatch = shazamMatch_;
            slot = std::make_unique<RowLook>(ChannelRowPresenter::channelRow(channel, inputs));
            break;
        }
        case Kind::MusicChoice: {
            const auto it = mcTracks_.constFind(channel.id);
            slot = std::make_unique<RowLook>(ChannelRowPresenter::musicChoiceRow(
                channel, it == mcTracks_.cend() ? std::nullopt : std::optional<MCTrack>(*it)));
            break;
        }
        case Kind::Radio: {
            std::optional<MCTrack> track;
            // In this kind the look also depends on currentChannelId_, which is why
            // setCurrentChannelId drops looks for radio lists and merely signals for the others.
            if (currentChannelId_ == channel.id) {
                const auto it = mcTracks_.constFind(channel.id);
                if (it != mcTracks_.cend()) track = *it;
            }
            slot = std::make_unique<RowLook>(ChannelRowPresenter::radioRow(channel, track));
            break;
        }
        }
    }
    return *slot;
}

// Fills the keys on demand, one per row in row order. Equal size is the sole test of freshness, so
// a change of channels_ that keeps the count must clear or rotate this vector, as setChannels and
// moveOneRow do.
void ChannelListModel::buildFavoriteKeys() const {
    if (favoriteKeys_.size() == std::size_t(channels_.size())) return;
    favoriteKeys_.clear();
    favoriteKeys_.reserve(std::size_t(channels_.size()));
    for (const Channel &channel : channels_)
        favoriteKeys_.push_back(app::channelFavoriteKey(channel));
}

bool ChannelListModel::isFavorite(int row) const {
    // With no favorites the answer is known without working out any key.
    if (favorites_.isEmpty()) return false;
    buildFavoriteKeys();
    return favorites_.contains(favoriteKeys_[std::size_t(row)]);
}

// The first switch answers roles that come from the model's own state, so asking for them builds
// no look; the second unpacks the cached look.
QVariant ChannelListModel::data(const QModelIndex &index, int role) const {
    // Rejects invalid and out-of-range indexes and those of another model, so `row` can index
    // channels_ and looks_ below.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const int row = index.row();
    const Channel &channel = channels_[row];
    switch (role) {
    case ChannelIdRole:
        return channel.id;
    case IsPlayingRole:
        return currentChannelId_ && *currentChannelId_ == channel.id;
    case IsFavoriteRole:
        return isFavorite(row);
    case CanMoveUpRole:
        // The lookup goes by id, not by row, so rows sharing an id get the same answer. The
        // argument is true because && has already tested reorderable_.
        return reorderable_ && moveActions(channels_, channel.id, true).upDestination.has_value();
    case CanMoveDownRole:
        return reorderable_ && moveActions(channels_, channel.id, true).downDestination.has_value();
    case FeedTitleRole: {
        // The feed is keyed by the slug of the channel's name, not by its id; an empty feed
        // returns before the slug is worked out.
        if (kind_ != Kind::Channels || nowPlaying_.isEmpty()) return QString();
        const auto it = nowPlaying_.constFind(app::LogoCache::xmSlug(channel.name));
        return it == nowPlaying_.cend() ? QString() : it->track.title;
    }
    default:
        break;
    }
    const RowLook &l = look(row);
    switch (role) {
    case DaylightNameRole:
        return l.daylightName;
    case CoverRole:
        return optionalText(l.cover);
    case CoverIsAlbumArtRole:
        return l.coverIsAlbumArt;
    case BadgeRole:
        return optionalText(l.badge);
    case DaylightSubtitleRole:
        return optionalText(l.daylightSubtitle);
    case StreamURLRole:
        return optionalText(l.streamURL);
    case OwnsContextMenuRole:
        return l.ownsContextMenu;
    case TitleRole:
        return l.title;
    case ArtURLRole:
        return optionalText(l.artURL);
    case IsWordmarkRole:
        return l.isWordmark;
    case LogoURLRole:
        return l.logoURL;
    case SubtitleRole:
        return optionalText(l.subtitle);
    case ShimmerRole:
        return l.shimmer;
    case SubtitleFadesRole:
        return l.subtitleFades;
    default:
        return {};
    }
}

// kind_ is set before the looks are dropped, because a view may call data again while dataChanged
// is being emitted.
void ChannelListModel::setKind(Kind kind) {
    if (kind == kind_) return;
    kind_ = kind;
    invalidateAll();
    Q_EMIT kindChanged();
}

void ChannelListModel::setReorderable(bool reorderable) {
    if (reorderable == reorderable_) return;
    reorderable_ = reorderable;
    // An empty list has no last row, so there is no range to announce. Looks do not depend on this
    // flag and stay cached.
    if (!channels_.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(channels_.size()) - 1), {CanMoveUpRole, CanMoveDownRole});
    Q_EMIT reorderableChanged();
}

// A single-row move is tried first, since a reset makes views rebuild their rows. moveOneRow takes
// over `channels` only when it succeeds, so after false the list is still whole for the reset.
void ChannelListModel::setChannels(QList<Channel> channels) {
    // Read before the list changes, as the playing channel can land on another row while its id
    // stays the same.
    const int currentBefore = currentRow();
    if (moveOneRow(channels)) {
        if (currentRow() != currentBefore) Q_EMIT currentRowChanged();
        return;
    }
    const qsizetype before = channels_.size();
    // Everything tied to row positions is renewed before endResetModel, when views start to ask
    // again. The favorite keys are just cleared and refilled on demand.
    beginResetModel();
    channels_ = std::move(channels);
    indexRows();
    resetLooks();
    favoriteKeys_.clear();
    endResetModel();
    if (before != channels_.size()) Q_EMIT countChanged();
    if (currentRow() != currentBefore) Q_EMIT currentRowChanged();
}

// When `channels` is the current list with one row taken out and put back elsewhere, moves that row
// (rows keep their worked-out looks) and answers true.
bool ChannelListModel::moveOneRow(QList<Channel> &channels) {
    // Read through const views: both lists are usually shared with the caller's, and a non-const
    // index would copy all of their channels.
    const QList<Channel> &now = channels_;
    const QList<Channel> &next = channels;
    const qsizetype count = now.size();
    if (next.size() != count || count < 2) return false;
    // Equal rows are trimmed from both ends, leaving first..last as the span that differs. For A B
    // C D E becoming A C D B E, first is 1 and last is 3.
    qsizetype first = 0;
    while (first < count && now[first] == next[first])
        ++first;
    if (first == count) return false; // the same list: a reset, as before
    qsizetype last = count - 1;
    // Needs no bound: the lists differ at `first`, so the loop stops there at the latest.
    while (now[last] == next[last])
        --last;
    const auto same = [&](qsizetype from, qsizetype to, qsizetype offset) {
        for (qsizetype row = from; row <= to; ++row)
            if (!(now[row] == next[row + offset])) return false;
        return true;
    };
    int source = -1, destination = -1; // destination: an insertion index counted before the move
    // In the example next[3] is B, which is now[1], and C D sit one place earlier in `next`. The
    // source is 1 and the destination 4, as the insertion index still counts the row being taken
    // out.
    if (next[last] == now[first] && same(first + 1, last, -1)) {
        source = int(first);
        destination = int(last) + 1;
    } else if (next[first] == now[last] && same(first, last - 1, 1)) {
        // The reverse case: from A C D B E back to A B C D E, next[1] is now[3] and C D sit one
        // place later, giving source 3 and destination 1.
        source = int(last);
        destination = int(first);
    } else {
        return false;
    }
    // beginMoveRows refuses a destination equal to the source or one past it. A span of one row
    // fails both tests above, so first is below last and neither can occur.
    beginMoveRows({}, source, source, {}, destination);
    // Turns the span by one place: left when the row goes down (B C D to C D B), right when it
    // goes up. Other rows keep their slots.
    const auto rotate = [&](auto &rows) {
        if (source < destination)
            std::rotate(rows.begin() + first, rows.begin() + first + 1, rows.begin() + last + 1);
        else
            std::rotate(rows.begin() + first, rows.begin() + last, rows.begin() + last + 1);
    };
    rotate(looks_);
    // Keys not built yet are left alone; they will be filled in the new order when first needed.
    if (favoriteKeys_.size() == std::size_t(count)) rotate(favoriteKeys_);
    // From here `now` shows the new list and `next` a moved-from one, so the two can no longer be
    // compared.
    channels_ = std::move(channels);
    indexRows();
    endMoveRows();
    // Which rows may move up or down follows their places, and a repeated id's rows follow its first.
    const QList<int> roles{CanMoveUpRole, CanMoveDownRole};
    Q_EMIT dataChanged(index(int(first)), index(int(last)), roles);
    QSet<QString> ids;
    for (qsizetype row = first; row <= last; ++row)
        ids.insert(channels_.at(row).id);
    for (const QString &id : ids)
        for (int row : rowsOf(id))
            if (row < first || row > last) Q_EMIT dataChanged(index(row), index(row), roles);
    return true;
}

// Must follow every change of channels_. Rows are appended in ascending order, so the first entry
// for an id is its lowest row, which rowOf relies on. The slug index is just dropped, and
// buildSlugIndex makes it again when a feed change needs it.
void ChannelListModel::indexRows() {
    rowsById_.clear();
    rowsById_.reserve(channels_.size());
    for (int row = 0; row < channels_.size(); ++row)
        rowsById_[channels_.at(row).id].append(row); // at(): no copy of a shared list
    rowsBySlug_.clear();
    slugIndexBuilt_ = false;
}

// The reference may point into rowsById_, so it must not be kept past the next indexRows.
const QList<int> &ChannelListModel::rowsOf(const QString &channelId) const {
    const auto it = rowsById_.constFind(channelId);
    return it == rowsById_.cend() ? kNoRows : *it;
}

// Several names can give the same slug, so each slug holds a list of rows.
void ChannelListModel::buildSlugIndex() const {
    if (slugIndexBuilt_) return;
    rowsBySlug_.reserve(channels_.size());
    for (int row = 0; row < channels_.size(); ++row)
        rowsBySlug_[app::LogoCache::xmSlug(channels_[row].name)].append(row);
    slugIndexBuilt_ = true;
}

// The look goes before the signal; a view that reads the row during the signal would otherwise get
// the old look again.
void ChannelListModel::invalidateRows(const QList<int> &rows, const QList<int> &roles) {
    for (int row : rows) {
        looks_[std::size_t(row)].reset();
        Q_EMIT dataChanged(index(row), index(row), roles);
    }
}

void ChannelListModel::resetLooks() {
    // Resizing alone would keep the looks already there; clearing first empties every slot.
    looks_.clear();
    looks_.resize(std::size_t(channels_.size()));
}

void ChannelListModel::invalidateAll() {
    resetLooks();
    if (!channels_.isEmpty()) Q_EMIT dataChanged(index(0), index(int(channels_.size()) - 1));
}

void ChannelListModel::setEpgMap(QHash<QString, QList<EPGEntry>> epg) {
    QSet<QString> changed;
    // Rows read only the first entry's title.
    auto firstTitle = [](const QHash<QString, QList<EPGEntry>> &map,
                         const QString &id) -> std::optional<QString> {
        // A missing id and an empty list both count as no title, so a change from one to the other
        // drops no look.
        const auto it = map.constFind(id);
        if (it == map.cend() || it->isEmpty()) return std::nullopt;
        return it->first().title;
    };
    for (auto it = epg.cbegin(); it != epg.cend(); ++it)
        if (firstTitle(epgMap_, it.key()) != firstTitle(epg, it.key())) changed.insert(it.key());
    // The loop above visits the new keys only. Ids that vanished are found here, and they count
    // only if they had a title to lose.
    for (auto it = epgMap_.cbegin(); it != epgMap_.cend(); ++it)
        if (!epg.contains(it.key()) && firstTitle(epgMap_, it.key())) changed.insert(it.key());
    // Stored whatever the kind, so that a later switch to Channels finds current data.
    epgMap_ = std::move(epg);
    if (kind_ != Kind::Channels) return;
    for (const QString &id : changed)
        invalidateRows(rowsOf(id));
}

void ChannelListModel::setNowPlaying(QHash<QString, XMFeedEntry> feed) {
    QSet<QString> changed;
    for (auto it = feed.cbegin(); it != feed.cend(); ++it) {
        const auto old = nowPlaying_.constFind(it.key());
        if (old == nowPlaying_.cend() || !(*old == *it)) changed.insert(it.key());
    }
    for (auto it = nowPlaying_.cbegin(); it != nowPlaying_.cend(); ++it)
        if (!feed.contains(it.key())) changed.insert(it.key());
    nowPlaying_ = std::move(feed);
    // Leaving when nothing changed also spares building the slug index.
    if (kind_ != Kind::Channels || changed.isEmpty()) return;
    buildSlugIndex();
    for (const QString &slug : changed) {
        const auto rows = rowsBySlug_.constFind(slug);
        if (rows != rowsBySlug_.cend()) invalidateRows(*rows);
    }
}

void ChannelListModel::setMcTracks(QHash<QString, MCTrack> tracks) {
    QSet<QString> changed;
    for (auto it = tracks.cbegin(); it != tracks.cend(); ++it) {
        const auto old = mcTracks_.constFind(it.key());
        if (old == mcTracks_.cend() || !(*old == *it)) changed.insert(it.key());
    }
    for (auto it = mcTracks_.cbegin(); it != mcTracks_.cend(); ++it)
        if (!tracks.contains(it.key())) changed.insert(it.key());
    // All three kinds read these tracks, so there is no early return by kind here.
    mcTracks_ = std::move(tracks);
    for (const QString &id : changed) {
        // The radio list shows a track on the playing row only.
        if (kind_ == Kind::Radio && currentChannelId_ != id) continue;
        invalidateRows(rowsOf(id));
    }
}

void ChannelListModel::setXmStoreLoaded(bool loaded) {
    if (loaded == xmStoreLoaded_) return;
    xmStoreLoaded_ = loaded;
    if (kind_ == Kind::Channels) invalidateAll();
}

void ChannelListModel::setSxmEntryFor(
    std::function<std::optional<SXMNowPlayingEntry>(const Channel &)> lookup) {
    // Two std::function values cannot be compared, so each call counts as a change and drops every
    // look of a Channels list.
    sxmEntryFor_ = std::move(lookup);
    if (kind_ == Kind::Channels) invalidateAll();
}

// Looks hold answers already taken from sxmEntryFor_, and the model cannot notice when those
// answers would now differ; this call makes it ask again.
void ChannelListModel::lookaroundChanged() {
    if (kind_ == Kind::Channels) invalidateAll();
}

void ChannelListModel::setCurrentChannelId(std::optional<QString> id) {
    if (id == currentChannelId_) return;
    const int rowBefore = currentRow();
    // The new id is in place before any signal goes out, so a row read during one already sees it,
    // while `old` still names the row to refresh.
    const auto old = std::exchange(currentChannelId_, std::move(id));
    for (const auto &changed : {old, currentChannelId_}) {
        if (!changed) continue;
        // The radio list's playing row gains or loses its track.
        if (kind_ == Kind::Radio)
            invalidateRows(rowsOf(*changed));
        else
            for (int row : rowsOf(*changed))
                Q_EMIT dataChanged(index(row), index(row), {IsPlayingRole});
    }
    Q_EMIT currentChannelChanged();
    if (currentRow() != rowBefore) Q_EMIT currentRowChanged();
}

void ChannelListModel::setFavorites(QSet<QString> keys) {
    if (keys == favorites_) return;
    // The loop at the end indexes favoriteKeys_ directly, and the keys may not exist yet, because
    // isFavorite skips building them while there are no favorites.
    buildFavoriteKeys();
    // Leaves the keys found in just one of the two sets: going from {a, b} to {b, c} gives {a, c},
    // and b's rows get no signal.
    QSet<QString> changed = keys;
    changed.unite(favorites_);
    for (const QString &key : keys)
        if (favorites_.contains(key)) changed.remove(key);
    favorites_ = std::move(keys);
    for (int row = 0; row < channels_.size(); ++row)
        if (changed.contains(favoriteKeys_[std::size_t(row)]))
            Q_EMIT dataChanged(index(row), index(row), {IsFavoriteRole});
}

void ChannelListModel::setShazamMatch(std::optional<TaggedMatch> match) {
    if (match == shazamMatch_) return;
    // Covers the row that loses the match and the row that gains it; when both are the same
    // channel, the set holds one id.
    QSet<QString> ids;
    if (shazamMatch_) ids.insert(shazamMatch_->channelId);
    if (match) ids.insert(match->channelId);
    shazamMatch_ = std::move(match);
    if (kind_ != Kind::Channels) return;
    for (const QString &id : ids)
        invalidateRows(rowsOf(id));
}

// Answers -1 for an unknown id, and the lowest row when an id is repeated.
int ChannelListModel::rowOf(const QString &channelId) const {
    const QList<int> &rows = rowsOf(channelId);
    return rows.isEmpty() ? -1 : rows.first();
}

QString ChannelListModel::channelIdAt(int row) const {
    return row >= 0 && row < channels_.size() ? channels_[row].id : QString();
}

// Collects every named role of one row through data, which builds the look if needed. A row out of
// range gives an empty map.
QVariantMap ChannelListModel::rowValues(int row) const {
    QVariantMap values;
    if (row < 0 || row >= channels_.size()) return values;
    const QModelIndex at = index(row);
    const auto names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        values.insert(QString::fromUtf8(it.value()), data(at, it.key()));
    return values;
}

// Answers the present index and the destination as a pair, or an empty list when the channel
// cannot move up. The index is read without a test, so moveActions must set it whenever it sets a
// destination.
QVariantList ChannelListModel::moveUp(const QString &channelId) const {
    const MoveActions actions = moveActions(channels_, channelId, reorderable_);
    if (!actions.upDestination) return {};
    return {*actions.index, *actions.upDestination};
}

QVariantList ChannelListModel::moveDown(const QString &channelId) const {
    const MoveActions actions = moveActions(channels_, channelId, reorderable_);
    if (!actions.downDestination) return {};
    return {*actions.index, *actions.downDestination};
}

} // namespace marlune::lists

#include "moc_ChannelListModel.cpp"
