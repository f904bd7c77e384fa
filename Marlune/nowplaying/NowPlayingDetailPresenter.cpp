/*
 * Works out the text lines, artwork address and control buttons of the now-playing panel. Setters
 * store an input and, if it differs, either call recompute or, for state that leaves the track
 * alone, just emit changed. recompute asks the core for the track and derives lines and artwork
 * from that one answer through the functions in DetailRules. A Batch delays recompute until its
 * outermost scope ends, so many setters cost one core call. Button presses come in by key and
 * leave as signals; the presenter itself stops nothing and sets no timer.
 */
#include "Marlune/nowplaying/NowPlayingDetailPresenter.h"

#include "Marlune/model/CoreBridge.h"
#include "Marlune/model/ErrorLog.h"
#include "Marlune/nowplaying/NowPlayingRules.h"
#include "Marlune/platform/Clock.h"

namespace marlune::nowplaying {

using namespace Qt::StringLiterals;
using app::Channel;
using app::ResolvedTrack;

namespace DetailRules {

namespace {

// The address text of a URL made from `text`, or empty when the text forms none.
QString addressText(const QString &text) {
    if (text.isEmpty()) return {};
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() ? url.toString(QUrl::FullyEncoded) : QString();
}

} // namespace

QString channelDisplayName(const std::optional<Channel> &channel) {
    if (!channel) return {};
    // The qualifier is needed: inside DetailRules this function's own name hides the outer one
    // that takes a plain name.
    return nowplaying::channelDisplayName(channel->name);
}

// For a channel displayed as "Jazz", a track "Blue Hour" by "Trio" gives those two as title and
// subtitle, with "Jazz" as detail. With no track but a guide entry "Morning" from 08:00 to 09:00,
// the lines are "Morning", "Jazz" and "08:00 – 09:00".
Lines lines(const DetailInputs &in, const std::optional<ResolvedTrack> &track) {
    if (in.plexTrack) return {in.plexTrack->title, in.plexTrack->artist, in.plexTrack->album};
    const QString display = channelDisplayName(in.channel);
    const bool hasGuide = in.epg && !in.epg->isEmpty();
    Lines out;
    if (track && !track->title.isEmpty())
        out.title = track->title;
    else if (hasGuide)
        out.title = in.epg->first().title;
    else if (in.channel)
        out.title = display;

    // An artist that merely repeats the title, whatever its case, is skipped and the channel name
    // takes the line, unless that is the title already.
    if (track && !track->artist.isEmpty() && track->artist.compare(out.title, Qt::CaseInsensitive) != 0)
        out.subtitle = track->artist;
    else if (in.channel && display != out.title)
        out.subtitle = display;

    if (!in.channel) return out;
    QString candidate;
    if (track)
        candidate = display;
    else if (hasGuide)
        candidate = in.epg->first().start + u" – "_s + in.epg->first().end;
    // A track without an artist already has the channel name as subtitle, so the detail stays
    // empty instead of showing it twice.
    if (candidate != out.title && candidate != out.subtitle) out.detail = candidate;
    return out;
}

// Tries the Plex thumb, then the track's art, then the channel logo. Track art that forms no valid
// address falls through to the logo; a logo that forms none gives an empty result.
QString artworkURL(const DetailInputs &in, const std::optional<ResolvedTrack> &track) {
    if (in.plexThumbURL) return in.plexThumbURL->toString(QUrl::FullyEncoded);
    if (track && track->artURL) {
        const QString art = addressText(*track->artURL);
        if (!art.isEmpty()) return art;
    }
    // replace edits in place, so it works on a copy and the channel keeps its stored address.
    if (in.channel && !in.channel->logo.isEmpty())
        return addressText(QString(in.channel->logo).replace(u"http://"_s, u"https://"_s));
    return {};
}

std::optional<ResolvedTrack> resolve(const app::TrackInfoResolver::ResolveParams &params) {
    QString failure;
    // The parsing is inside the try as well, so an unreadable answer ends like a failed call: one
    // log entry and no track. The lines then fall back to the guide or the channel name.
    try {
        const QByteArray answer =
            app::CoreBridge::call("track.resolve", app::TrackInfoResolver::encodeParams(params));
        return app::Json::parse(answer.constBegin(), answer.constEnd()).get<std::optional<ResolvedTrack>>();
    } catch (const app::CoreBridge::CoreError &error) {
        failure = error.message;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    app::ErrorLog::shared().log(u"TrackInfoResolver"_s, u"error"_s, u"core dispatch failed: "_s + failure);
    return std::nullopt;
}

// The keys are the ones pressControl compares against, so both must change together. Given but
// inactive speakers still get a button, with the unfilled symbol.
QList<ControlButton> controls(bool sleepSet, bool sonosGiven, bool sonosActive) {
    QList<ControlButton> out{
        {u"stop"_s, u"stop.fill"_s, false, u"Stop"_s},
        {u"sleep"_s, sleepSet ? u"moon.zzz.fill"_s : u"moon.zzz"_s, sleepSet, u"Sleep timer"_s},
    };
    if (sonosGiven)
        out.append({u"sonos"_s, sonosActive ? u"hifispeaker.2.fill"_s : u"hifispeaker.2"_s, sonosActive,
                    u"Sonos speakers"_s});
    return out;
}

} // namespace DetailRules

NowPlayingDetailPresenter::NowPlayingDetailPresenter(QObject *parent)
    : NowPlayingDetailPresenter(app::Clock::system(), parent) {}

// The clock is held by reference and must outlive the presenter.
NowPlayingDetailPresenter::NowPlayingDetailPresenter(app::Clock &clock, QObject *parent)
    : QObject(parent), clock_(clock) {}

void NowPlayingDetailPresenter::setChannel(const std::optional<Channel> &channel) {
    // NowPlayingColumn pushes every input on each refresh. This comparison, repeated in the other
    // setters, is what keeps unchanged data from costing a core call.
    if (channel == in_.channel) return;
    in_.channel = channel;
    recompute();
}

void NowPlayingDetailPresenter::setEpg(const std::optional<QList<app::EPGEntry>> &epg) {
    // Compares entry by entry, in order. A field later added to EPGEntry has to be added here too,
    // or a change in it alone goes unnoticed. No guide and an empty guide count as different,
    // though lines treats them alike.
    const auto same = [](const std::optional<QList<app::EPGEntry>> &a,
                         const std::optional<QList<app::EPGEntry>> &b) {
        if (a.has_value() != b.has_value()) return false;
        if (!a) return true;
        if (a->size() != b->size()) return false;
        for (qsizetype i = 0; i < a->size(); ++i) {
            const auto &x = a->at(i), &y = b->at(i);
            if (x.title != y.title || x.start != y.start || x.end != y.end || x.desc != y.desc ||
                x.endTs != y.endTs)
                return false;
        }
        return true;
    };
    if (same(epg, in_.epg)) return;
    in_.epg = epg;
    recompute();
}

void NowPlayingDetailPresenter::setNowPlayingEntry(const std::optional<app::XMFeedEntry> &entry) {
    if (entry == nowPlayingEntry_) return;
    nowPlayingEntry_ = entry;
    recompute();
}

void NowPlayingDetailPresenter::setMcTrack(const std::optional<app::MCTrack> &track) {
    if (track == mcTrack_) return;
    mcTrack_ = track;
    recompute();
}

void NowPlayingDetailPresenter::setPlexTrack(const std::optional<app::PlexTrack> &track,
                                             const std::optional<QUrl> &thumbURL) {
    // A thumb that changes while the track stays the same is enough to recompute, since it decides
    // the artwork.
    if (track == in_.plexTrack && thumbURL == in_.plexThumbURL) return;
    in_.plexTrack = track;
    in_.plexThumbURL = thumbURL;
    recompute();
}

void NowPlayingDetailPresenter::setSxmEntry(const std::optional<app::SXMNowPlayingEntry> &entry) {
    if (entry == sxmEntry_) return;
    sxmEntry_ = entry;
    recompute();
}

void NowPlayingDetailPresenter::setShazamMatch(const std::optional<app::TaggedMatch> &match) {
    if (match == shazamMatch_) return;
    shazamMatch_ = match;
    recompute();
}

void NowPlayingDetailPresenter::setIsReconnecting(bool reconnecting) {
    if (reconnecting == isReconnecting_) return;
    isReconnecting_ = reconnecting;
    // Neither the resolver's inputs nor the lines use this flag, so views are told without a core
    // call. A Batch does not hold this signal back.
    Q_EMIT changed();
}

void NowPlayingDetailPresenter::setSleepUntil(const std::optional<QDateTime> &until) {
    if (until == sleepUntil_) return;
    sleepUntil_ = until;
    Q_EMIT changed();
}

void NowPlayingDetailPresenter::setLastChannel(const std::optional<Channel> &channel) {
    if (channel == lastChannel_) return;
    lastChannel_ = channel;
    Q_EMIT changed();
}

void NowPlayingDetailPresenter::setSonosManager(QObject *manager) {
    if (manager == sonos_.object()) return;
    // A change of activeDevice leads to recompute, which is named here by a string; the compiler
    // will not notice if that method is renamed.
    sonos_.reset(manager, {"activeDevice"}, this, "recompute()");
    Q_EMIT changed();
}

NowPlayingDetailPresenter::Batch::~Batch() {
    // Batches may nest: an inner one only lowers the depth. The outermost leaves it at zero, which
    // lets recompute past its own guard, and does nothing if no setter asked for a recompute.
    if (--presenter_.batchDepth_ > 0 || !presenter_.batchDirty_) return;
    presenter_.batchDirty_ = false;
    presenter_.recompute();
}

void NowPlayingDetailPresenter::recompute() {
    if (batchDepth_ > 0) {
        batchDirty_ = true;
        return;
    }
    app::TrackInfoResolver::Inputs inputs;
    inputs.match = shazamMatch_;
    // Without a channel the id stays at its default.
    if (in_.channel) inputs.channelId = in_.channel->id;
    inputs.mcTrack = mcTrack_;
    inputs.sxmEntry = sxmEntry_;
    inputs.xmEntry = nowPlayingEntry_;
    // One core call per change of the inputs: the lines and the artwork key all read this answer. The
    // empty state shows no track, so it asks nothing.
    resolved_.reset();
    if (showsContent())
        resolved_ = DetailRules::resolve(app::TrackInfoResolver::makeParams(inputs, clock_.now()));
    // Both calls read resolved_, so they come after it is settled, and changed comes last so that
    // listeners such as NowPlayingColumn::refreshTrack see one consistent state.
    lines_ = DetailRules::lines(in_, resolved_);
    artworkURL_ = DetailRules::artworkURL(in_, resolved_);
    Q_EMIT changed();
}

QString NowPlayingDetailPresenter::sonosOutputText() const {
    if (!showsSonosSection()) return {};
    return u"Playing on "_s + sonos_.text("activeDevice", "name").value_or(QString());
}

QVariantList NowPlayingDetailPresenter::controls() const {
    QVariantList out;
    // The speakers' button appears as soon as a manager is set, but is lit only while the Sonos
    // section shows.
    for (const auto &button : DetailRules::controls(sleepSet(), sonos_.present(), showsSonosSection()))
        out.append(QVariantMap{{u"key"_s, button.key},
                               {u"symbol"_s, button.symbol},
                               {u"active"_s, button.active},
                               {u"text"_s, button.text}});
    return out;
}

QVariantList NowPlayingDetailPresenter::sleepOptions() const {
    return toVariant(nowplaying::sleepOptions(sleepSet()));
}

QVariant NowPlayingDetailPresenter::pendingSonosChannel() const {
    // An invalid QVariant reaches QML as undefined, so a view can test for a pending channel
    // directly.
    return pendingSonosChannel_ ? QVariant(channelToVariant(*pendingSonosChannel_)) : QVariant();
}

QString NowPlayingDetailPresenter::sleepCountdownText() const {
    if (!sleepUntil_) return {};
    // Measured against the clock at the moment of the call; a running countdown needs the caller
    // to ask again.
    return u"Sleeping in "_s + remainingTimeText(*sleepUntil_, clock_.now());
}

void NowPlayingDetailPresenter::pressControl(const QString &key) {
    if (key == u"stop") {
        Q_EMIT stopRequested();
    } else if (key == u"sleep") {
        // Opens the choice only; the timer is changed later through chooseSleepOption.
        Q_EMIT sleepOptionsRequested();
    } else if (key == u"sonos" && sonos_.present()) {
        // The channel is stored and announced before the picker is requested, so a picker opening
        // on that signal already finds it. Later channel changes do not alter it here.
        pendingSonosChannel_ = in_.channel;
        Q_EMIT pendingSonosChannelChanged();
        Q_EMIT sonosPickerRequested();
    }
}

void NowPlayingDetailPresenter::chooseSleepOption(const QString &key) {
    // A choice that is neither Set nor TurnOff emits nothing and leaves the timer as it is.
    const SleepChoice choice = sleepChoice(key);
    if (choice.kind == SleepChoice::Kind::Set) Q_EMIT sleepTimerRequested(choice.minutes);
    if (choice.kind == SleepChoice::Kind::TurnOff) Q_EMIT sleepTimerCancelRequested();
}

void NowPlayingDetailPresenter::resume() {
    Q_EMIT resumeRequested();
}

void NowPlayingDetailPresenter::stop() {
    Q_EMIT stopRequested();
}

void NowPlayingDetailPresenter::stopLocal() {
    // Separate from stopRequested, because NowPlayingColumn answers this one with the player's own
    // stop and passes the other on to its owner.
    Q_EMIT localStopRequested();
}

void NowPlayingDetailPresenter::commitVolume() {
    QObject *manager = sonos_.object();
    if (!manager) return;
    // Sends the manager's current volume back to it as the final value. Property and method are
    // looked up by name at run time, so the manager must offer volume and an invokable
    // commitVolume taking a double.
    const double volume = manager->property("volume").toDouble();
    QMetaObject::invokeMethod(manager, "commitVolume", Q_ARG(double, volume));
}

} // namespace marlune::nowplaying

#include "moc_NowPlayingDetailPresenter.cpp"
