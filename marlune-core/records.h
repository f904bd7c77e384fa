/*
 * Plain data holders that own their text, so a record outlives the views it was built from. The
 * playlist and radio code both fill Channel, which lets their results be handled alike.
 */
#pragma once
// The small records that several rules read and write. Plain values; every field owned.

#include <optional>
#include <string>
#include <vector>

namespace marlune {

// The defaulted comparison covers every field in order, so two channels with the same id but
// different logos are unequal. A new field joins the comparison automatically.
struct Channel {
    std::string id;
    std::string name;
    std::string logo;
    std::string catName;
    std::string url;
    bool operator==(const Channel &) const = default;
};

struct McTrack {
    std::string title;
    std::string artist;
    std::optional<std::string> albumArtUrl;
};

struct XmTrack {
    std::string title;
    std::vector<std::string> artists;
};

struct XmSpotify {
    std::optional<std::string> id;
    std::optional<std::string> albumImageMedium;
    std::optional<std::string> albumImageLarge;
};

struct XmFeedEntry {
    std::string channelId;
    XmTrack track;
    std::optional<XmSpotify> spotify;
};

struct EpgEntry {
    std::string title;
};

struct SxmNowPlayingEntry {
    std::string title;
    std::string artist;
    std::optional<std::string> imageUrl;
    std::optional<std::string> showName;
};

struct ResolvedTrack {
    std::string title;
    std::string artist;
    std::optional<std::string> artUrl;
};

} // namespace marlune
