/*
 * Turns JSON response bodies into records, refusing malformed ones with a message. Each entry
 * point runs a Reader over the document's root; the Reader's methods nest as the records do, and
 * most go through record(), which matches members to a key list and hands each value to a callback
 * by key index. The first failure stores its text in error and returns false through every level,
 * and the entry point then moves that text to its caller. After a failure the output may be partly
 * filled, so callers should use it only on success.
 */
#include "marlune-ffi/body_records.h"

#include <array>
#include <optional>
#include <utility>

namespace marlune::ffi {

namespace {

using json::Value;

// Member names of one object seen so far, for refusing a repeated one while the members are read.
// Objects in bodies have up to a few dozen members (a directory station has nearly forty), so a small
// table with a cheap hash keeps this linear where comparing every pair would not be.
class NameSet {
public:
    static constexpr std::size_t kCapacity = 64;

    // False when the name is already in the set. At most kCapacity names.
    bool insert(std::string_view name) {
        // Probes from the hashed slot to the first free one, wrapping at the end. Only the pointer
        // and size are stored, so the name's bytes must outlive the set.
        std::size_t slot = hash(name);
        for (; used_[slot]; slot = (slot + 1) % kSlots)
            if (json::same_key({names_[slot].data, names_[slot].size}, name)) return false;
        used_[slot] = true;
        names_[slot] = {name.data(), name.size()};
        return true;
    }

private:
    // Twice the capacity keeps at least half the slots free, so the probing in insert ends at a
    // free slot.
    static constexpr std::size_t kSlots = 2 * kCapacity;

    static std::size_t hash(std::string_view s) {
        if (s.empty()) return 0;
        const auto at = [&](std::size_t i) {
            return static_cast<std::size_t>(static_cast<unsigned char>(s[i]));
        };
        // The name is not empty here, so all three indexes are in range. For "id": 2 * 131 + 105 *
        // 31 + 100 * 7 + 100 = 4317, and 4317 % 128 is slot 93.
        return (s.size() * 131 + at(0) * 31 + at(s.size() / 2) * 7 + at(s.size() - 1)) % kSlots;
    }

    // A slot's name is written when the slot is first used and read only after: left uninitialised,
    // as clearing it for every record cost more than reading the record's members.
    struct Name {
        const char *data;
        std::size_t size;
    };
    // Cleared for each set, as it alone tells which entries of names_ may be read.
    std::array<bool, kSlots> used_{};
    Name names_[kSlots];
};

class Reader {
public:
    // Meaningful only after a method has returned false.
    std::string error;

    // Returns false so that a caller can set the message and give up in one return statement.
    bool fail(std::string message) {
        error = std::move(message);
        return false;
    }

    bool duplicate_field(std::string_view name) {
        return fail("duplicate field `" + std::string(name) + "`");
    }

    bool invalid_type(Value v, std::string_view expected) {
        return fail("invalid type: " + v.describe() + ", expected " + std::string(expected));
    }

    // Into an owned text, or into a view of the document for records that are read once.
    template <class Text> bool string(Value v, Text &out) {
        if (!v.is_string()) return invalid_type(v, "a string");
        out = v.as_string();
        return true;
    }

    // Null clears the value, while a wrong type is an error. A member that is absent never gets
    // here, so in a fresh record it ends up the same as null.
    template <class Text> bool optional_string(Value v, std::optional<Text> &out) {
        if (v.is_null()) {
            out.reset();
            return true;
        }
        return string(v, out.emplace());
    }

    // Null is refused here; fields that may be null wrap this in optional_record. Earlier contents
    // of out are dropped, and if an element fails, it stays at the end of the list half read.
    template <typename T, typename ReadElement>
    bool list(Value v, std::vector<T> &out, ReadElement read_element) {
        if (!v.is_array()) return invalid_type(v, "a sequence");
        out.clear();
        out.reserve(v.size());
        for (auto item : v.items())
            if (!read_element(item.value, out.emplace_back())) return false;
        return true;
    }

    template <typename T, typename ReadRecord>
    bool optional_record(Value v, std::optional<T> &out, ReadRecord read_record) {
        if (v.is_null()) {
            out.reset();
            return true;
        }
        // emplace starts from a new record, so nothing of an earlier value survives in members the
        // input leaves out.
        return read_record(v, out.emplace());
    }

    // A record given as an object (members by name, each name at most once) or as an array (by
    // position). read_field(i, value) reads the i-th key; keys in required must be present.
    template <std::size_t N, typename ReadField>
    bool record(Value v, std::string_view name, const std::array<std::string_view, N> &keys,
                const std::array<bool, N> &required, ReadField read_field) {
        // Marks which keys were read, by index, for both the object and the array form. Callers
        // that pass {} for required accept a record with every member missing, and its fields keep
        // the values they had.
        std::array<bool, N> seen{};
        if (v.is_object()) {
            // Larger objects than a record ever has are checked pair by pair, once.
            const bool large = v.size() > NameSet::kCapacity;
            // Past 64 names the set could fill up, so it is bypassed. This route reports a
            // repeated name before any member is read; the other finds it on reaching the second
            // copy, so a bad value earlier in the object is reported first.
            if (large)
                if (const auto repeated = v.duplicate_key()) return duplicate_field(*repeated);
            NameSet names;
            for (auto [key, value] : v.members()) {
                // Comes before the key lookup, so a repeated name is refused even when no key
                // matches it. Unknown names that occur once are skipped without an error.
                if (!large && !names.insert(key)) return duplicate_field(key);
                for (std::size_t i = 0; i < N; ++i) {
                    if (!json::same_key(key, keys[i])) continue;
                    if (!read_field(i, value)) return false;
                    seen[i] = true;
                    break;
                }
            }
            // With several required keys missing, the message names the first in key order.
            for (std::size_t i = 0; i < N; ++i)
                if (required[i] && !seen[i]) return fail("missing field `" + std::string(keys[i]) + "`");
            return true;
        }
        if (v.is_array()) {
            const auto length_error = [&] {
                return fail("invalid length " + std::to_string(v.size()) + ", expected struct " +
                            std::string(name) + " with " + std::to_string(N) + " elements");
            };
            // Checked before reading, as i would otherwise run past seen and the key list.
            if (v.size() > N) return length_error();
            std::size_t i = 0;
            for (auto item : v.items()) {
                if (!read_field(i, item.value)) return false;
                seen[i++] = true;
            }
            // A short array passes if only optional keys are left over: one element will do for
            // XmTrack, but three for EpgListing give "invalid length 3, expected struct EpgListing
            // with 4 elements".
            for (std::size_t k = 0; k < N; ++k)
                if (required[k] && !seen[k]) return length_error();
            return true;
        }
        return invalid_type(v, "struct " + std::string(name));
    }

    // A timestamp given as text or as a number, kept as text.
    bool stringish(Value v, std::string &out) {
        if (v.is_string()) {
            out = v.as_string();
        } else if (v.is_number()) {
            // Integers are tried as signed, then unsigned, so large ones keep their exact digits:
            // 18446744073709551615 does not fit the signed type but does fit the unsigned one.
            // Other numbers go through double.
            if (v.is_integer() && v.as_i64())
                out = std::to_string(*v.as_i64());
            else if (v.is_integer() && v.as_u64())
                out = std::to_string(*v.as_u64());
            else
                out = shortest_decimal(v.as_double());
        } else if (v.is_bool()) {
            out = v.as_bool() ? "true" : "false";
        } else {
            return invalid_type(v, "a string or integer timestamp");
        }
        return true;
    }

    bool epg_listing(Value v, EpgListing &out) {
        // The order matters twice: it gives the index the switch uses and the position in the
        // array form. A new key needs its case at the same index.
        static constexpr std::array<std::string_view, 4> kKeys = {"title", "description", "start_timestamp",
                                                                  "stop_timestamp"};
        return record(v, "EpgListing", kKeys, {true, true, true, true}, [&](std::size_t i, Value m) {
            switch (i) {
            case 0:
                return string(m, out.title);
            case 1:
                return string(m, out.description);
            case 2:
                return stringish(m, out.start_timestamp);
            default:
                return stringish(m, out.stop_timestamp);
            }
        });
    }

    // The listing array must be present but may be empty. By the rule for arrays in record(), a
    // one-element array holding that list is read too.
    bool epg_response(Value v, std::vector<EpgListing> &out) {
        static constexpr std::array<std::string_view, 1> kKeys = {"epg_listings"};
        return record(v, "EpgListingsResponse", kKeys, {true}, [&](std::size_t, Value m) {
            return list(m, out, [this](Value e, EpgListing &l) { return epg_listing(e, l); });
        });
    }

    bool xm_track(Value v, XmTrack &out) {
        static constexpr std::array<std::string_view, 2> kKeys = {"title", "artists"};
        // Neither member is required, but one that is present must have the right type: a null
        // title is an error, not an empty title.
        return record(v, "XmTrack", kKeys, {}, [&](std::size_t i, Value m) {
            if (i == 0) return string(m, out.title);
            return list(m, out.artists, [this](Value e, std::string &s) { return string(e, s); });
        });
    }

    bool xm_spotify(Value v, XmSpotify &out) {
        static constexpr std::array<std::string_view, 3> kKeys = {"id", "albumImageMedium",
                                                                  "albumImageLarge"};
        return record(v, "XmSpotify", kKeys, {}, [&](std::size_t i, Value m) {
            return optional_string(m, i == 0 ? out.id : i == 1 ? out.albumImageMedium : out.albumImageLarge);
        });
    }

    bool xm_entry(Value v, XmFeedEntry &out) {
        static constexpr std::array<std::string_view, 3> kKeys = {"channelId", "track", "spotify"};
        return record(v, "XmFeedEntry", kKeys, {}, [&](std::size_t i, Value m) {
            if (i == 0) return string(m, out.channelId);
            if (i == 1) return xm_track(m, out.track);
            return optional_record(m, out.spotify,
                                   [this](Value s, XmSpotify &r) { return xm_spotify(s, r); });
        });
    }

    // The entries come under "results" or, in pushed events, under "changed"; one body carries one of them.
    bool xm_response(Value v, std::vector<XmFeedEntry> &out) {
        static constexpr std::array<std::string_view, 2> kKeys = {"results", "changed"};
        // record() refuses the same name twice but sees "results" and "changed" as different, so
        // this flag catches a body with both. It also stops a second list from replacing the
        // first, as list() clears out.
        bool have_entries = false;
        const bool read = record(v, "XmFeedResponse", kKeys, {}, [&](std::size_t, Value m) {
            if (have_entries) return fail("duplicate field `results`");
            have_entries = true;
            return list(m, out, [this](Value e, XmFeedEntry &entry) { return xm_entry(e, entry); });
        });
        // Neither key can be marked required, since either will do, so absence is checked here.
        // Testing read first keeps an earlier error message from being overwritten.
        if (read && !have_entries) return fail("missing field `results`");
        return read;
    }

    bool image_ref(Value v, ImageRef &out) {
        static constexpr std::array<std::string_view, 1> kKeys = {"url"};
        return record(v, "ImageRef", kKeys, {}, [&](std::size_t, Value m) { return string(m, out.url); });
    }

    bool optional_image(Value v, std::optional<ImageRef> &out) {
        return optional_record(v, out, [this](Value m, ImageRef &r) { return image_ref(m, r); });
    }

    bool cut(Value v, LookAroundCut &out) {
        static constexpr std::array<std::string_view, 3> kKeys = {"name", "artistName", "image"};
        return record(v, "LookAroundCut", kKeys, {}, [&](std::size_t i, Value m) {
            if (i == 0) return string(m, out.name);
            if (i == 1) return optional_string(m, out.artistName);
            return optional_image(m, out.image);
        });
    }

    bool show(Value v, LookAroundShow &out) {
        static constexpr std::array<std::string_view, 2> kKeys = {"name", "image"};
        return record(v, "LookAroundShow", kKeys, {}, [&](std::size_t i, Value m) {
            if (i == 0) return string(m, out.name);
            return optional_image(m, out.image);
        });
    }

    bool channel(Value v, LookAroundChannel &out) {
        static constexpr std::array<std::string_view, 2> kKeys = {"cuts", "shows"};
        // Null or absent leaves a list unset, while [] sets it to an empty one, so the two cases
        // stay distinct for the caller.
        return record(v, "LookAroundChannel", kKeys, {}, [&](std::size_t i, Value m) {
            if (i == 0)
                return optional_record(m, out.cuts, [this](Value l, std::vector<LookAroundCut> &cuts) {
                    return list(l, cuts, [this](Value e, LookAroundCut &c) { return cut(e, c); });
                });
            return optional_record(m, out.shows, [this](Value l, std::vector<LookAroundShow> &shows) {
                return list(l, shows, [this](Value e, LookAroundShow &s) { return show(e, s); });
            });
        });
    }

    bool channel_map(Value v, std::vector<std::pair<std::string, LookAroundChannel>> &out) {
        if (!v.is_object()) return invalid_type(v, "a map");
        // The keys are data here, not a fixed set, so record() does not fit and repeats are looked
        // for up front. The message says key where record() says field.
        if (const auto repeated = v.duplicate_key())
            return fail("duplicate key `" + std::string(*repeated) + "`");
        out.reserve(v.size());
        for (auto [key, value] : v.members()) {
            // ch refers into out, so the channel is read in full before the next emplace_back
            // could move it. The cast marks id as used.
            auto &[id, ch] = out.emplace_back(std::string(key), LookAroundChannel{});
            (void)id;
            if (!channel(value, ch)) return false;
        }
        return true;
    }

    bool lookaround(Value v, LookAroundResponse &out) {
        static constexpr std::array<std::string_view, 1> kKeys = {"channels"};
        return record(v, "LookAroundResponse", kKeys, {}, [&](std::size_t, Value m) {
            // The map goes into a newly made vector, which is why channel_map need not clear its
            // output.
            return optional_record(m, out.channels,
                                   [this](Value c, auto &channels) { return channel_map(c, channels); });
        });
    }

    bool station(Value v, RadioStation &out) {
        // Only these seven members are kept; the others in a station are passed over. The two
        // addresses may be null, but null in one of the other five fails the station, and with it
        // the whole body.
        static constexpr std::array<std::string_view, 7> kKeys = {
            "stationuuid", "name", "url_resolved", "url", "favicon", "country", "tags"};
        return record(v, "RadioStation", kKeys, {}, [&](std::size_t i, Value m) {
            switch (i) {
            case 0:
                return string(m, out.stationuuid);
            case 1:
                return string(m, out.name);
            case 2:
                return optional_string(m, out.url_resolved);
            case 3:
                return optional_string(m, out.url);
            case 4:
                return string(m, out.favicon);
            case 5:
                return string(m, out.country);
            default:
                return string(m, out.tags);
            }
        });
    }
};

template <typename T, typename Read>
bool read_body(std::string_view text, T &out, std::string &error, Read read) {
    // The document ends with this call, so the record type read into out must not keep anything
    // that points into it.
    const json::Document doc = json::Document::parse(text);
    if (!doc.ok()) {
        error = doc.error();
        return false;
    }
    Reader reader;
    // error is written only on failure; on success the caller's string is left as it was.
    if (read(reader, doc.root(), out)) return true;
    error = std::move(reader.error);
    return false;
}

} // namespace

bool read_epg_body(std::string_view text, std::vector<EpgListing> &out, std::string &error) {
    return read_body(text, out, error, [](Reader &r, Value v, auto &o) { return r.epg_response(v, o); });
}

bool read_xm_feed_body(std::string_view text, std::vector<XmFeedEntry> &out, std::string &error) {
    return read_body(text, out, error, [](Reader &r, Value v, auto &o) { return r.xm_response(v, o); });
}

bool read_lookaround_body(std::string_view text, LookAroundResponse &out, std::string &error) {
    return read_body(text, out, error, [](Reader &r, Value v, auto &o) { return r.lookaround(v, o); });
}

// Takes a document that is already parsed, so reporting a parse error is the caller's part. The
// root must be an array of stations; one bad station fails the call, with those before it still in
// out.
bool read_radio_body(const json::Document &doc, std::vector<RadioStation> &out, std::string &error) {
    Reader reader;
    if (reader.list(doc.root(), out, [&reader](Value e, RadioStation &s) { return reader.station(e, s); }))
        return true;
    error = std::move(reader.error);
    return false;
}

} // namespace marlune::ffi
