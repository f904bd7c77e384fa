// The only place that talks to a speaker's UPnP control services: SOAP 1.1 envelopes sent as HTTP POST
// to the control paths of one SonosDevice, the reply rules, and the few values read out of the replies
// by plain text patterns. Main thread; every operation suspends while its request is in flight.
#pragma once

#include "SonosDevice.h"
#include "SonosError.h"

#include "Marlune/platform/HttpClient.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace marlune::app {
class Clock;
}

namespace marlune::sonos {

// AVTransport position and transport state; a value is none when its element is missing from the reply.
struct TransportStatus {
    std::optional<QString> state;    // CurrentTransportState: "PLAYING", "STOPPED", ...
    std::optional<QString> relTime;  // RelTime of GetPositionInfo, e.g. "0:01:07"
    std::optional<QString> trackURI; // TrackURI; present and empty for an empty element
    std::optional<QString> status;   // CurrentTransportStatus, e.g. "ERROR_OCCURRED"
    bool operator==(const TransportStatus &) const = default;
};

// Success (no error) or the failure of one SOAP operation.
using SoapStatus = std::optional<SonosError>;

struct SoapText {
    QString text;
    std::optional<SonosError> error;
    bool ok() const { return !error; }
};

struct TransportStatusResult {
    TransportStatus status;
    std::optional<SonosError> error;
    bool ok() const { return !error; }
};

namespace soap {

inline const QString kAVTransport = QStringLiteral("urn:schemas-upnp-org:service:AVTransport:1");
inline const QString kRenderingControl = QStringLiteral("urn:schemas-upnp-org:service:RenderingControl:1");
inline const QString kGroupRenderingControl =
    QStringLiteral("urn:schemas-upnp-org:service:GroupRenderingControl:1");
inline const QString kZoneGroupTopology = QStringLiteral("urn:schemas-upnp-org:service:ZoneGroupTopology:1");
inline const QString kInstance = QStringLiteral("<InstanceID>0</InstanceID>");

// The core's "xml.escape"; when the core fails, the same replacements are made here, so raw names
// never reach the XML we send.
QString xmlEscape(const QString &text);
// The four replacements of "xml.escape", without the core.
QString xmlEscapeLocally(const QString &text);

// Long form with line feeds and indents (AVTransport and RenderingControl), compact form
// (GroupRenderingControl), and the fixed GetZoneGroupState request.
QString envelope(const QString &serviceType, const QString &action, const QString &arguments);
QString soapEnvelope(const QString &action, const QString &arguments);
QString renderingEnvelope(const QString &action, const QString &arguments);
QString groupEnvelope(const QString &action, const QString &arguments);
QByteArray topologyEnvelope();

// "\"<service type>#<action>\"".
QByteArray soapAction(const QString &serviceType, const QString &action);

// The DIDL-Lite document that names our stream and its title (each escaped once in it).
QString streamMetadata(const QString &escapedURL, const QString &escapedTitle);

// The first "<Tag>value</Tag>" of a reply: value taken as it stands; none without the element.
// `allowEmpty` accepts an empty element (TrackURI).
std::optional<QString> elementText(const QString &body, const QString &tag, bool allowEmpty);
TransportStatus parseTransport(const QString &positionBody, const QString &transportBody);
// CurrentVolume as a number; none when the element is missing or does not hold one.
std::optional<double> parseVolume(const QString &body);
// The start of an error reply for logs and error texts: tags dropped, trimmed, 120 characters at most.
QString replySnippet(const QByteArray &body);
// Reply bodies are UTF-8; anything else reads as the empty text.
QString bodyText(const QByteArray &body);

// A volume as the whole number sent to a speaker: halves away from zero.
QString wholeVolume(double value);

} // namespace soap

class SonosSoap {
public:
    static constexpr std::chrono::milliseconds kRequestTimeout{60000};
    static constexpr std::chrono::milliseconds kRoomVolumeTimeout{4000};
    static constexpr std::chrono::milliseconds kTopologyTimeout{5000};

    SonosSoap(app::HttpClient &http, app::Clock &clock);

    // One AVTransport action; fails on a bad URL, a transport error or a status outside 200..299.
    QCoro::Task<SoapStatus> avTransport(QString action, QString envelope, SonosDevice device) const;
    // One AVTransport query: any HTTP reply's body; fails on a bad URL or a transport error only.
    QCoro::Task<SoapText> avTransportQuery(QString action, QString envelope, SonosDevice device,
                                           app::CancelToken cancel = {}) const;
    // One GroupRenderingControl action (compact envelope); the body of a 2xx reply.
    QCoro::Task<SoapText> groupRendering(QString action, QString arguments, SonosDevice device) const;
    // One RenderingControl action in the long envelope; any HTTP reply's body.
    QCoro::Task<SoapText> renderingControl(QString action, QString arguments, SonosDevice device,
                                           std::chrono::milliseconds timeout = kRequestTimeout) const;
    // The room's Master volume (4 s limit); none on any failure.
    QCoro::Task<std::optional<double>> roomVolume(SonosDevice device) const;
    // GetPositionInfo then GetTransportInfo.
    QCoro::Task<TransportStatusResult> transportStatus(SonosDevice device,
                                                       app::CancelToken cancel = {}) const;
    // SetAVTransportURI with our stream and its DIDL-Lite metadata.
    QCoro::Task<SoapStatus> setStreamURI(QString streamURL, QString title, SonosDevice device) const;
    // Stop and SetAVTransportURI, once more after 0.6 s + 0.2 s, then on the fallback host if there is one.
    QCoro::Task<SoapStatus> pointAtStream(QString streamURL, QString title, SonosDevice device) const;
    // The household's rooms as one speaker sees them; none on any failure.
    QCoro::Task<std::optional<QList<SonosRoomInfo>>> fetchTopology(QString host, qint64 port) const;

private:
    struct Reply {
        std::optional<app::HttpResponse> response;
        std::optional<SonosError> error;
    };
    QCoro::Task<Reply> post(QString url, QString serviceType, QString action, QByteArray body,
                            std::chrono::milliseconds timeout, app::CancelToken cancel) const;

    app::HttpClient &http_;
    app::Clock &clock_;
};

} // namespace marlune::sonos
