/*
 * Builds the "track.resolve" request from the known sources, sends it to the core and reads the
 * answer back. makeParams() turns the source records into DTOs, encodeParams() writes them as JSON
 * text, and resolve() passes that text to CoreBridge. The answer goes first to readPlainAnswer(),
 * and to the full JSON parser when that gives up. The request format is written twice, by the
 * to_json() overloads and by encodeParams(), so a member added to one has to be added to the
 * other. Failures end in logFailure(), whose set of known messages is shared between threads
 * behind a mutex.
 */
#include "Marlune/metadata/TrackInfoResolver.h"

#include "Marlune/model/CoreBridge.h"
#include "Marlune/model/ErrorLog.h"

#include <QMutex>

#include <QSet>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace marlune::app {

namespace TrackInfoResolver {

namespace {

// An empty optional adds no member at all, rather than a member holding null.
template <class T> void putIf(Json &j, const char *key, const std::optional<T> &value) {
    if (value) j[key] = *value;
}

// Guards the set returned by loggedFailures(); take it before calling that function and hold it
// while using the reference.
QMutex loggedMutex;
QSet<QString> &loggedFailures() {
    static QSet<QString> logged;
    return logged;
}

// Appends `text` as a JSON string: quotes, backslashes and control characters escaped.
// Writes `units` (UTF-8 bytes, or UTF-16 units that are all ASCII) as a JSON string: quotes,
// backslashes and control characters escaped, everything else as it is.
template <class Units> void appendQuoted(std::string &out, const Units &units) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::size_t start = out.size();
    // A control character grows from one unit to six bytes, and the two extra bytes are the
    // quotes: 3 units reserve 2 + 18 = 20 bytes. The writes through dst have no bounds check and
    // rely on this size, so a longer escape form would need a larger factor.
    out.resize(start + 2 + units.size() * 6); // room for the worst case, trimmed below
    char *dst = out.data() + start;
    *dst++ = '"';
    for (const auto unit : units) {
        // Going through the unsigned type first keeps a UTF-8 byte such as 0xC3 at 195; a signed
        // char would widen to a huge number instead.
        const auto u = static_cast<unsigned>(static_cast<std::make_unsigned_t<decltype(unit)>>(unit));
        // A newline (0x0a) takes the second branch and becomes a backslash followed by u000a; a
        // quote or backslash takes the last branch and gets one backslash in front.
        if (u >= 0x20 && u != '"' && u != '\\') {
            *dst++ = char(u);
        } else if (u < 0x20) {
            *dst++ = '\\';
            *dst++ = 'u';
            *dst++ = '0';
            *dst++ = '0';
            *dst++ = kHex[u >> 4];
            *dst++ = kHex[u & 0xf];
        } else {
            *dst++ = '\\';
            *dst++ = char(u);
        }
    }
    *dst++ = '"';
    out.resize(std::size_t(dst - out.data()));
}

void appendString(std::string &out, const QString &text) {
    // Most titles are ASCII: their UTF-16 units are their bytes, no UTF-8 copy needed.
    if (QtPrivate::isAscii(QStringView(text))) {
        appendQuoted(out, std::u16string_view(QStringView(text).utf16(), std::size_t(text.size())));
    } else {
        // Needs a name of its own: the view passed on points into this buffer, which must live
        // until appendQuoted() returns.
        const QByteArray utf8 = text.toUtf8();
        appendQuoted(out, std::string_view(utf8.constData(), std::size_t(utf8.size())));
    }
}

// Writes `"key":` with a leading comma unless the object is still empty.
void appendKey(std::string &out, const char *key) {
    // The last character written decides the comma, so `out` must not be empty and the object's
    // opening brace must already be there. A text value that ends in a brace does not confuse
    // this, because its closing quote comes last.
    if (out.back() != '{') out += ',';
    out += '"';
    // Keys are copied without escaping, so they must be plain literals free of quotes and
    // backslashes.
    out += key;
    out += "\":";
}

using Members = std::initializer_list<std::pair<const char *, std::optional<QString>>>;

// `"key":{...}` with the text members that have a value.
void appendObject(std::string &out, const char *key, Members members) {
    appendKey(out, key);
    out += '{';
    for (const auto &[name, value] : members) {
        // Skips missing values only; an empty string is a value and is written as a pair of
        // quotes.
        if (!value) continue;
        appendKey(out, name);
        appendString(out, *value);
    }
    out += '}';
}

void appendTrack(std::string &out, const char *key, const McTrackDTO &track) {
    appendObject(out, key,
                 {{"title", track.title}, {"artist", track.artist}, {"albumArtUrl", track.albumArtUrl}});
}

// The core's answer when it is null or a flat object of escape-free strings (nearly always):
// read without a JSON tree. Anything else gives nothing and the full JSON reader takes over.
std::optional<std::optional<ResolvedTrack>> readPlainAnswer(QByteArrayView text) {
    const auto skipSpace = [&](qsizetype &i) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r' || text[i] == '\t'))
            ++i;
    };
    // A string without escapes starting at i (on its quote); moves i past it.
    const auto readString = [&](qsizetype &i) -> std::optional<QByteArrayView> {
        if (i >= text.size() || text[i] != '"') return std::nullopt;
        // For "ab" with its opening quote at 0, start is 1, the scan stops at 3, the slice is 2
        // bytes long and i ends at 4, just past the closing quote.
        const qsizetype start = ++i;
        while (i < text.size() && text[i] != '"') {
            // A backslash would need decoding, and a raw control character is not valid inside a
            // JSON string; both are left to the full parser.
            if (text[i] == '\\' || static_cast<unsigned char>(text[i]) < 0x20) return std::nullopt;
            ++i;
        }
        if (i >= text.size()) return std::nullopt;
        return text.sliced(start, i++ - start);
    };
    qsizetype i = 0;
    skipSpace(i);
    // skipSpace() stops at the end of the text at the latest, so this slice is in range even for
    // an empty answer, which then fails the brace test below.
    if (text.sliced(i).startsWith("null")) {
        i += 4;
        skipSpace(i);
        if (i != text.size()) return std::nullopt;
        // The outer optional says that the text was understood, the inner one that there is no
        // track. Returning nullopt here would instead send the text to the full parser.
        return std::optional<ResolvedTrack>();
    }
    if (i >= text.size() || text[i++] != '{') return std::nullopt;
    std::optional<QString> title, artist, artURL;
    skipSpace(i);
    if (i < text.size() && text[i] == '}') return std::nullopt; // missing members: let the reader fail
    // One turn per member. After a comma the next turn insists on a quoted key, so a trailing
    // comma before the closing brace makes the function give up.
    while (true) {
        skipSpace(i);
        const auto key = readString(i);
        if (!key) return std::nullopt;
        skipSpace(i);
        if (i >= text.size() || text[i++] != ':') return std::nullopt;
        skipSpace(i);
        std::optional<QString> value;
        // Matching four letters is enough: in "nullx" the x is neither a comma nor a closing
        // brace, so the check after the value rejects it.
        if (text.sliced(i).startsWith("null")) {
            i += 4;
        } else {
            const auto raw = readString(i);
            if (!raw) return std::nullopt;
            value = QString::fromUtf8(*raw);
        }
        // Stays null for an unknown key, whose value is read and dropped. That value still has to
        // be null or a plain string; a number or nested object ends the quick path.
        std::optional<QString> *slot = nullptr;
        if (*key == "title")
            slot = &title;
        else if (*key == "artist")
            slot = &artist;
        else if (*key == "artUrl")
            slot = &artURL;
        if (slot) {
            if (slot->has_value()) return std::nullopt; // a key given twice: let the reader decide
            *slot = value;
        }
        skipSpace(i);
        if (i < text.size() && text[i] == ',') {
            ++i;
            continue;
        }
        if (i < text.size() && text[i] == '}') {
            ++i;
            break;
        }
        return std::nullopt;
    }
    skipSpace(i);
    // Text after the closing brace, or a title or artist that is missing or null, is left to the
    // full parser. A missing artUrl is fine and gives a track without art.
    if (i != text.size() || !title || !artist) return std::nullopt;
    return std::optional(ResolvedTrack{*title, *artist, artURL});
}

void logFailure(const QString &description) {
    const QString message = u"core dispatch failed: "_s + description;
    {
        // Lookup and insert share one lock, so two threads failing with the same message cannot
        // both log it. The block ends before ErrorLog is called, which keeps the lock from being
        // held during logging.
        QMutexLocker lock(&loggedMutex);
        if (loggedFailures().contains(message)) return;
        loggedFailures().insert(message);
    }
    ErrorLog::shared().log(u"TrackInfoResolver"_s, u"error"_s, message);
}

} // namespace

void to_json(Json &j, const McTrackDTO &v) {
    j = Json::object();
    j["title"] = v.title;
    j["artist"] = v.artist;
    putIf(j, "albumArtUrl", v.albumArtUrl);
}

void to_json(Json &j, const SxmEntryDTO &v) {
    j = Json::object();
    j["title"] = v.title;
    j["artist"] = v.artist;
    putIf(j, "imageUrl", v.imageUrl);
}

void to_json(Json &j, const XmTrackDTO &v) {
    j = Json::object();
    j["title"] = v.title;
    // Set before the loop so that a track without artists still has the member, as an empty array;
    // encodeParams() writes the same.
    j["artists"] = Json::array();
    for (const QString &artist : v.artists)
        j["artists"].push_back(artist);
}

void to_json(Json &j, const XmSpotifyDTO &v) {
    j = Json::object();
    putIf(j, "id", v.id);
    putIf(j, "albumImageMedium", v.albumImageMedium);
    putIf(j, "albumImageLarge", v.albumImageLarge);
}

void to_json(Json &j, const XmEntryDTO &v) {
    j = Json::object();
    j["channelId"] = v.channelId;
    j["track"] = v.track;
    putIf(j, "spotify", v.spotify);
}

void to_json(Json &j, const EpgDTO &v) {
    j = Json{{"title", v.title}};
}

void to_json(Json &j, const ResolveParams &v) {
    j = Json::object();
    putIf(j, "shazamMatch", v.shazamMatch);
    putIf(j, "shazamAgeMs", v.shazamAgeMs);
    putIf(j, "mcTrack", v.mcTrack);
    putIf(j, "sxmEntry", v.sxmEntry);
    putIf(j, "xmEntry", v.xmEntry);
    putIf(j, "epg", v.epg);
}

McTrackDTO makeMcTrackDTO(const MCTrack &track) {
    McTrackDTO dto{track.title, track.artist, std::nullopt};
    // Fully encoded text is what goes over the wire, so a space in the URL's path is sent as %20
    // rather than in readable form.
    if (track.albumArtURL) dto.albumArtUrl = track.albumArtURL->toString(QUrl::FullyEncoded);
    return dto;
}

SxmEntryDTO makeSxmEntryDTO(const SXMNowPlayingEntry &entry) {
    return {entry.title, entry.artist, entry.imageURL};
}

XmEntryDTO makeXmEntryDTO(const XMFeedEntry &entry) {
    XmEntryDTO dto{entry.channelId, {entry.track.title, entry.track.artists}, std::nullopt};
    if (entry.spotify) {
        dto.spotify =
            XmSpotifyDTO{entry.spotify->id, entry.spotify->albumImageMedium, entry.spotify->albumImageLarge};
    }
    return dto;
}

ResolveParams makeParams(const Inputs &inputs, const QDateTime &now) {
    ResolveParams params;
    // A match heard on another channel comes back as two empty values, which leaves both shazam
    // members out of the request.
    const auto [track, ageMs] = matchForCurrentChannel(inputs.match, inputs.channelId, now);
    if (track && ageMs) {
        params.shazamMatch = makeMcTrackDTO(*track);
        params.shazamAgeMs = *ageMs;
    }
    if (inputs.mcTrack) params.mcTrack = makeMcTrackDTO(*inputs.mcTrack);
    if (inputs.sxmEntry) params.sxmEntry = makeSxmEntryDTO(*inputs.sxmEntry);
    if (inputs.xmEntry) params.xmEntry = makeXmEntryDTO(*inputs.xmEntry);
    return params;
}

QByteArray encodeParams(const ResolveParams &params) {
    std::string out;
    out.reserve(512);
    // Must come before the first appendKey(), which looks at the last character.
    out += '{';
    if (params.shazamMatch) appendTrack(out, "shazamMatch", *params.shazamMatch);
    if (params.shazamAgeMs) {
        appendKey(out, "shazamAgeMs");
        out += std::to_string(*params.shazamAgeMs);
    }
    if (params.mcTrack) appendTrack(out, "mcTrack", *params.mcTrack);
    if (params.sxmEntry) {
        const SxmEntryDTO &entry = *params.sxmEntry;
        appendObject(out, "sxmEntry",
                     {{"title", entry.title}, {"artist", entry.artist}, {"imageUrl", entry.imageUrl}});
    }
    if (params.xmEntry) {
        const XmEntryDTO &entry = *params.xmEntry;
        appendKey(out, "xmEntry");
        out += '{';
        appendKey(out, "channelId");
        appendString(out, entry.channelId);
        appendKey(out, "track");
        out += '{';
        appendKey(out, "title");
        appendString(out, entry.track.title);
        appendKey(out, "artists");
        out += '[';
        for (qsizetype i = 0; i < entry.track.artists.size(); ++i) {
            // Array elements need their own comma rule, since appendKey() knows only about
            // objects.
            if (i > 0) out += ',';
            appendString(out, entry.track.artists[i]);
        }
        // Closes the artist list and then the track, so that "spotify" below becomes a sibling of
        // "track" and not a member of it.
        out += "]}";
        if (const auto &art = entry.spotify) {
            appendObject(out, "spotify",
                         {{"id", art->id},
                          {"albumImageMedium", art->albumImageMedium},
                          {"albumImageLarge", art->albumImageLarge}});
        }
        out += '}';
    }
    if (params.epg) appendObject(out, "epg", {{"title", params.epg->title}});
    out += '}';
    return QByteArray::fromStdString(out);
}

std::optional<ResolvedTrack> resolve(const ResolveParams &params) {
    try {
        const QByteArray answer = CoreBridge::call("track.resolve", encodeParams(params));
        // The test is on the outer optional. A null answer passes it and returns an empty track
        // straight away, without being parsed a second time.
        if (auto plain = readPlainAnswer(answer)) return *plain;
        // Reached for example when a title contains an escaped quote. Text that is not valid JSON
        // throws here and ends in the second handler below.
        return Json::parse(answer.constBegin(), answer.constEnd()).get<std::optional<ResolvedTrack>>();
    } catch (const CoreBridge::CoreError &error) {
        logFailure(error.message);
    } catch (const std::exception &error) {
        logFailure(QString::fromUtf8(error.what()));
    }
    return std::nullopt;
}

void resetLoggedFailuresForTesting() {
    QMutexLocker lock(&loggedMutex);
    loggedFailures().clear();
}

} // namespace TrackInfoResolver

std::pair<std::optional<MCTrack>, std::optional<std::uint64_t>>
matchForCurrentChannel(const std::optional<TaggedMatch> &match, const std::optional<QString> &channelId,
                       const QDateTime &now) {
    // A missing channel id counts as a mismatch, so a match is not used while the channel is
    // unknown.
    if (!match || !channelId || match->channelId != *channelId) return {std::nullopt, std::nullopt};
    // Without a valid time the age cannot be computed, and the match is treated as just heard.
    const qint64 ageMs = match->matchedAt.isValid() ? match->matchedAt.msecsTo(now) : 0;
    // The clamp has to come before the cast: an age of -5 ms, as after a clock change, would
    // otherwise turn into 18446744073709551611.
    return {match->track, static_cast<std::uint64_t>(std::max<qint64>(ageMs, 0))};
}

} // namespace marlune::app
