// What went wrong while talking to a speaker or starting the local stream, with its user text.
#pragma once

#include <QString>

namespace marlune::app {
struct HttpError;
}

namespace marlune::sonos {

struct SonosError {
    enum class Domain {
        UrlLoading, // a bad address, or no HTTP answer: refused, no route, timed out
        Sonos,      // the speaker answered with a status outside 200..299
        Local,      // the local stream server could not start (files, listener)
    };
    Domain domain = Domain::UrlLoading;
    int code = 0;        // the HTTP status for Sonos errors (-1 when the reply is not HTTP)
    QString description; // full text for logs; never holds an address

    static SonosError badURL();
    // The control address did not parse: nothing was sent.
    bool isBadURL() const { return domain == Domain::UrlLoading && code == kBadURLCode; }
    static constexpr int kBadURLCode = -1000;
    static SonosError transport(const app::HttpError &error);

    // The two-line text a view shows after "Sonos: ".
    QString userMessage() const;
};

} // namespace marlune::sonos
