#pragma once
// Readers of the JSON documents that four methods carry as text in their "body" key. Bodies are read
// strictly: a member named twice in one object is a fault, and so is a required member that is missing.

#include "marlune-core/epg.h"
#include "marlune-core/feeds.h"
#include "marlune-core/json.h"
#include "marlune-core/radio.h"
#include "marlune-core/records.h"
#include "marlune-ffi/error_body.h"

#include <string>
#include <string_view>
#include <vector>

namespace marlune::ffi {

// Each parses text as exactly one JSON value and reads it; on a fault it returns false with the
// reader's description in error.
bool read_epg_body(std::string_view text, std::vector<EpgListing> &out, std::string &error);
bool read_xm_feed_body(std::string_view text, std::vector<XmFeedEntry> &out, std::string &error);
bool read_lookaround_body(std::string_view text, LookAroundResponse &out, std::string &error);
// Reads an already parsed directory reply; the stations are views into doc, kept by the caller.
bool read_radio_body(const json::Document &doc, std::vector<RadioStation> &out, std::string &error);

// A body that does not read: its method's prefix, then the reader's description. Syntax and shape
// faults share the prefix.
inline Answer body_fault(std::string_view prefix, const std::string &error) {
    return Answer::error(ErrorBody::invalid_params(std::string(prefix) + error));
}

} // namespace marlune::ffi
