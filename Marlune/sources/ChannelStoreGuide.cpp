// The programme guide of ChannelStore: the provider's short guide per channel, parsed by the core,
// kept in epgMap and cached under "epgCache".
#include "Marlune/sources/ChannelStore.h"

#include "Marlune/model/CoreBridge.h"
#include "Marlune/model/SettingsStore.h"
#include "Marlune/platform/Clock.h"
#include "Marlune/platform/KeyValueFile.h"
#include "Marlune/sources/ProviderClient.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>

#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace marlune::app {

namespace {

struct EPGParseParams {
    QString body;
    qint64 nowSec = 0;
};
void to_json(Json &j, const EPGParseParams &p) {
    j = Json{{"body", p.body}, {"nowSec", p.nowSec}};
}

struct CoreEPGRow {
    QString title;
    QString desc;
    double startTs = 0;
    double endTs = 0;
};
void from_json(const Json &j, CoreEPGRow &row) {
    json::expectObject(j, "epg row");
    row.title = json::requireString(j, "title");
    row.desc = json::requireString(j, "desc");
    row.startTs = json::requireNumber(j, "startTs");
    row.endTs = json::requireNumber(j, "endTs");
}

// The locale's short time of day, in local time, fixed when the entry is made.
QString displayTime(double secondsSinceEpoch) {
    const QDateTime at =
        QDateTime::fromMSecsSinceEpoch(qint64(std::llround(secondsSinceEpoch * 1000))).toLocalTime();
    return QLocale().toString(at.time(), QLocale::ShortFormat);
}

} // namespace

QCoro::Task<std::optional<QList<EPGEntry>>> ChannelStore::fetchShortEPG(Channel channel) {
    if (!settings_.hasPrimarySource()) co_return std::nullopt;
    const QPointer<ChannelStore> self(this);
    const auto reply = co_await playerApiRequest<EPGListingsResponse>(
        http_, QLatin1String(provider::kShortEPG),
        u"stream_id="_s + percentEncoded(channel.id) + u"&limit=3"_s, settings_.activeSourceSettings());
    if (!reply || !self) co_return std::nullopt;

    const Json encoded = *reply;
    EPGParseParams params{
        QString::fromStdString(encoded.dump(-1, ' ', false, Json::error_handler_t::replace)),
        qint64(std::floor(double(clock_.now().toMSecsSinceEpoch()) / 1000.0))};
    std::vector<CoreEPGRow> rows;
    try {
        rows = CoreBridge::typedCall<std::vector<CoreEPGRow>>("epg.parse", params);
    } catch (const std::exception &) {
        rows.clear(); // a core failure reads as "no programmes": the channel is not asked again
    }
    QList<EPGEntry> entries;
    entries.reserve(qsizetype(rows.size()));
    for (const CoreEPGRow &row : rows)
        entries.append(
            EPGEntry{row.title, row.desc, displayTime(row.startTs), displayTime(row.endTs), row.endTs});
    co_return entries;
}

QCoro::Task<> ChannelStore::preloadEPG() {
    co_await preloadEPG(generation_);
}

QCoro::Task<> ChannelStore::preloadEPG(quint64 generation) {
    if (isPlaylistSource(settings_.activeSourceSettings())) co_return;
    QList<Channel> pending;
    for (const Channel &channel : channels_)
        if (!epgMap_.contains(channel.id)) pending.append(channel);
    if (pending.isEmpty()) co_return;

    const QPointer<ChannelStore> self(this);
    setEPGStatus(u"loading"_s);
    ++runningPreloads_;
    for (qsizetype start = 0; start < pending.size(); start += kEPGBatchSize) {
        const QList<Channel> batch = pending.mid(start, kEPGBatchSize);
        std::vector<QCoro::Task<std::optional<QList<EPGEntry>>>> tasks;
        for (const Channel &channel : batch)
            tasks.push_back(fetchShortEPG(channel));
        bool changed = false;
        for (qsizetype i = 0; i < batch.size(); ++i) {
            std::optional<QList<EPGEntry>> entries = co_await std::move(tasks[size_t(i)]);
            if (!self) co_return;
            if (!entries || !isCurrent(generation)) continue; // failed, or the list was replaced
            epgMap_.insert(batch[i].id, std::move(*entries));
            changed = true;
        }
        // One cache write per batch: the same end state as a write per channel, hundreds of
        // rewrites of the whole guide fewer.
        if (changed) {
            Q_EMIT epgMapChanged();
            saveEPGCache();
        }
        if (!isCurrent(generation)) break; // a newer load runs its own preload
        if (start + kEPGBatchSize < pending.size()) {
            co_await clock_.sleepFor(kEPGBatchPause);
            if (!self) co_return;
        }
    }
    // "done" once no preload runs any more, also when a superseded one stops early.
    if (--runningPreloads_ == 0) setEPGStatus(u"done"_s);
}

void ChannelStore::loadEPGCache() {
    const auto bytes = defaults_.data(QLatin1String(kEPGCacheKey));
    if (!bytes) return;
    const auto parsed = json::parse(*bytes);
    if (!parsed || !parsed->is_object()) return;
    QHash<QString, QList<EPGEntry>> stored;
    try {
        for (auto it = parsed->begin(); it != parsed->end(); ++it) {
            if (!it.value().is_array()) throw DecodingError("epgCache entry is not a list");
            QList<EPGEntry> entries;
            for (const Json &item : it.value())
                entries.append(item.get<EPGEntry>());
            stored.insert(QString::fromStdString(it.key()), std::move(entries));
        }
    } catch (const std::exception &) {
        return; // one unreadable entry makes the whole stored guide unreadable
    }
    const double now = double(clock_.now().toMSecsSinceEpoch()) / 1000.0;
    bool changed = false;
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (!it.value().isEmpty() && !(it.value().first().endTs > now)) continue;
        epgMap_.insert(it.key(), it.value());
        changed = true;
    }
    if (changed) Q_EMIT epgMapChanged();
}

void ChannelStore::saveEPGCache() {
    Json doc = Json::object();
    for (auto it = epgMap_.cbegin(); it != epgMap_.cend(); ++it)
        doc[it.key().toStdString()] = it.value();
    defaults_.setData(QLatin1String(kEPGCacheKey), json::dump(doc));
}

} // namespace marlune::app
