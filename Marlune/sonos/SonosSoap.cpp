/*
 * Builds the SOAP requests that steer Sonos speakers, sends them over HTTP and turns the replies
 * into plain values. The functions in the soap namespace do the text work without any I/O:
 * escaping, wrapping arguments in envelopes and picking elements out of replies. The SonosSoap
 * methods combine them, and their requests all go through post(), which hands back a reply
 * whatever its HTTP status, so each method decides what a status means. Failures travel as values
 * in the results. The multi-step methods work on a copy of the object, because the caller may drop
 * the original while they are suspended.
 */
#include "SonosSoap.h"

#include "Marlune/model/APIError.h"
#include "Marlune/model/CoreBridge.h"
#include "Marlune/platform/Clock.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <cmath>
#include <stdexcept>

namespace marlune::sonos {

using namespace std::chrono_literals;

namespace {

const QString kEnvelopeNamespace = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString kEncodingNamespace = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");
constexpr qsizetype kSnippetLength = 120;

// Nothing is escaped here, so the value must not contain a double quote itself.
QString quoted(const QString &value) {
    return u'"' + value + u'"';
}

QString envelopeOpening() {
    return u"<s:Envelope xmlns:s=" + quoted(kEnvelopeNamespace) + u" s:encodingStyle=" +
           quoted(kEncodingNamespace) + u'>';
}

// Stateless makes a sequence cut off at the end of the bytes an error instead of something held
// back for a next call.
std::optional<QString> strictUtf8(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    // The decoder does its work when its result is converted to a QString, so the error flag means
    // something only after that line.
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// Strict parsing refuses malformed text instead of repairing it, and an address without a host is
// refused too, so post() never sends to it.
std::optional<QUrl> controlUrl(const QString &text) {
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    return url;
}

} // namespace

SonosError SonosError::badURL() {
    return SonosError{Domain::UrlLoading, kBadURLCode, QStringLiteral("bad URL")};
}

SonosError SonosError::transport(const app::HttpError &error) {
    return SonosError{Domain::UrlLoading, int(error.networkError), error.message()};
}

// Only the domain picks the wording. The code and description stay out of it and serve the log.
QString SonosError::userMessage() const {
    if (domain == Domain::UrlLoading) return app::APIError::userMessage(app::HttpError{});
    return app::APIError::userMessage(std::runtime_error("speaker or stream failure"));
}

namespace soap {

// Works in a single pass over the input, so the ampersand of an entity just written is not escaped
// again. Apostrophes stay as they are, which XML allows in text and in attributes quoted with
// double quotes.
QString xmlEscapeLocally(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += u"&quot;";
            break;
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Never fails: any exception from the bridge leads to the local version.
QString xmlEscape(const QString &text) {
    try {
        return app::CoreBridge::typedCall<QString>("xml.escape", app::StringMap{{"s", text}});
    } catch (...) {
        // A raw name or title could break the request or add elements to it.
        return xmlEscapeLocally(text);
    }
}

// The arguments are inserted as they are, because they are markup themselves. Callers must escape
// each value before building them.
QString envelope(const QString &serviceType, const QString &action, const QString &arguments) {
    return envelopeOpening() + u"\n  <s:Body>\n    <u:" + action + u" xmlns:u=" + quoted(serviceType) +
           u">\n      " + arguments + u"\n    </u:" + action + u">\n  </s:Body>\n</s:Envelope>";
}

QString soapEnvelope(const QString &action, const QString &arguments) {
    return envelope(kAVTransport, action, arguments);
}

QString renderingEnvelope(const QString &action, const QString &arguments) {
    return envelope(kRenderingControl, action, arguments);
}

// Like envelope(), this inserts the arguments unescaped; it only leaves out the line breaks and
// indentation.
QString groupEnvelope(const QString &action, const QString &arguments) {
    return envelopeOpening() + u"<s:Body><u:" + action + u" xmlns:u=" + quoted(kGroupRenderingControl) +
           u'>' + arguments + u"</u:" + action + u"></s:Body></s:Envelope>";
}

// The action takes no arguments, so its element is empty.
QByteArray topologyEnvelope() {
    const QString text = u"<s:Envelope xmlns:s=" + quoted(kEnvelopeNamespace) +
                         u"><s:Body><u:GetZoneGroupState xmlns:u=" + quoted(kZoneGroupTopology) +
                         u"/></s:Body></s:Envelope>";
    return text.toUtf8();
}

// The double quotes are part of the header value: service type, a hash sign and the action name,
// all inside one pair.
QByteArray soapAction(const QString &serviceType, const QString &action) {
    return quoted(serviceType + u'#' + action).toUtf8();
}

// Both parameters must be escaped already. The item is described as a broadcast delivered as WAV
// over HTTP, whatever format the channel itself has.
QString streamMetadata(const QString &escapedURL, const QString &escapedTitle) {
    return u"<DIDL-Lite xmlns:dc=" + quoted(QStringLiteral("http://purl.org/dc/elements/1.1/")) +
           u" xmlns:upnp=" + quoted(QStringLiteral("urn:schemas-upnp-org:metadata-1-0/upnp/")) + u" xmlns=" +
           quoted(QStringLiteral("urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/")) + u"><item id=" +
           quoted(QStringLiteral("1")) + u" parentID=" + quoted(QStringLiteral("0")) + u" restricted=" +
           quoted(QStringLiteral("false")) + u"><dc:title>" + escapedTitle +
           u"</dc:title><upnp:class>object.item.audioItem.audioBroadcast</upnp:class><res protocolInfo=" +
           quoted(QStringLiteral("http-get:*:audio/wav:*")) + u'>' + escapedURL +
           u"</res></item></DIDL-Lite>";
}

// Returns the text of the first matching element, with any entities still escaped. The opening tag
// must have no attributes and the content no child elements, since the pattern stops at the next
// angle bracket. With allowEmpty false, an empty element counts as missing.
std::optional<QString> elementText(const QString &body, const QString &tag, bool allowEmpty) {
    // The watchdog reads four elements a second per speaker: each pattern is compiled once.
    static thread_local QHash<QString, QRegularExpression> patterns;
    // The suffix keeps the two modes of one tag apart: "TrackURI*" also matches an empty element,
    // "TrackURI+" does not.
    const QString key = tag + (allowEmpty ? u"*" : u"+");
    auto pattern = patterns.constFind(key);
    if (pattern == patterns.cend()) {
        const QString open = u'<' + tag + u'>';
        const QString close = u"</" + tag + u'>';
        pattern = patterns.insert(key, QRegularExpression(QRegularExpression::escape(open) +
                                                          (allowEmpty ? u"([^<]*)" : u"([^<]+)") +
                                                          QRegularExpression::escape(close)));
    }
    const QRegularExpressionMatch match = pattern->match(body);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1);
}

// A missing element leaves its field unset and the others still count. TrackURI may be empty, so a
// speaker with nothing loaded can be told from a reply without the element.
TransportStatus parseTransport(const QString &positionBody, const QString &transportBody) {
    TransportStatus status;
    status.relTime = elementText(positionBody, QStringLiteral("RelTime"), false);
    status.trackURI = elementText(positionBody, QStringLiteral("TrackURI"), true);
    status.state = elementText(transportBody, QStringLiteral("CurrentTransportState"), false);
    status.status = elementText(transportBody, QStringLiteral("CurrentTransportStatus"), false);
    return status;
}

// Gives the number as the speaker sent it, without limiting it to 0..100. A missing tag, an empty
// element or text that is not a number gives no value.
std::optional<double> parseVolume(const QString &body) {
    static const QString open = QStringLiteral("<CurrentVolume>");
    static const QString close = QStringLiteral("</CurrentVolume>");
    const qsizetype start = body.indexOf(open);
    if (start < 0) return std::nullopt;
    const qsizetype from = start + open.size();
    const qsizetype end = body.indexOf(close, from);
    if (end < 0) return std::nullopt;
    const QString text = body.mid(from, end - from);
    bool ok = false;
    const double value = text.toDouble(&ok);
    // A volume that is not a finite number would leave the sliders nowhere to stand.
    if (!ok || text != text.trimmed() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Removing the tags leaves the readable part of a fault reply, such as its error code, cut to 120
// characters to keep log lines short. A reply made of tags alone gives an empty text.
QString replySnippet(const QByteArray &body) {
    static const QRegularExpression tags(QStringLiteral("<[^>]+>"));
    const std::optional<QString> text = strictUtf8(body);
    if (!text) return QStringLiteral("(non-UTF8)");
    QString plain = *text;
    plain.remove(tags);
    return plain.trimmed().left(kSnippetLength);
}

// Undecodable bytes become an empty text, in which the parsers find no elements, so no separate
// error is needed.
QString bodyText(const QByteArray &body) {
    return strictUtf8(body).value_or(QString());
}

// Gives digits without decimals: 49.5 becomes "50". Comparing with zero turns the negative zero
// that -0.3 rounds to into a plain one, so no "-0" is sent.
QString wholeVolume(double value) {
    const double rounded = std::round(value); // halves away from zero
    return QString::number(rounded == 0 ? 0.0 : rounded, 'f', 0);
}

} // namespace soap

SonosSoap::SonosSoap(app::HttpClient &http, app::Clock &clock) : http_(http), clock_(clock) {}

// Exactly one of response and error is set in the reply. The parameters are taken by value because
// the coroutine may outlast the caller's variables.
QCoro::Task<SonosSoap::Reply> SonosSoap::post(QString url, QString serviceType, QString action,
                                              QByteArray body, std::chrono::milliseconds timeout,
                                              app::CancelToken cancel) const {
    const std::optional<QUrl> target = controlUrl(url);
    if (!target) co_return Reply{std::nullopt, SonosError::badURL()};
    app::HttpRequest request(*target);
    request.method = QByteArrayLiteral("POST");
    request.setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/xml; charset=\"utf-8\""));
    request.setHeader(QByteArrayLiteral("SOAPAction"), soap::soapAction(serviceType, action));
    request.body = std::move(body);
    request.timeout = timeout;
    // Speakers report a refused action with an HTTP error status and explain it in the body.
    // Accepting any status keeps that body for avTransport() to quote.
    request.acceptAnyStatus = true;
    const app::HttpResult result = co_await http_.send(std::move(request), std::move(cancel));
    if (!result) co_return Reply{std::nullopt, SonosError::transport(result.error())};
    co_return Reply{*result, std::nullopt};
}

// An empty result means success. Any status outside 200..299 becomes an error such as "Play HTTP
// 500: " followed by the snippet, and a reply without a usable status counts as -1.
QCoro::Task<SoapStatus> SonosSoap::avTransport(QString action, QString envelope, SonosDevice device) const {
    const Reply reply = co_await post(device.avTransportControlURL(), soap::kAVTransport, action,
                                      envelope.toUtf8(), kRequestTimeout, {});
    if (reply.error) co_return reply.error;
    const int status = reply.response->status > 0 ? reply.response->status : -1;
    if (status >= 200 && status <= 299) co_return std::nullopt;
    QString description = action + u" HTTP " + QString::number(status);
    const QString snippet = soap::replySnippet(reply.response->body);
    if (!snippet.isEmpty()) description += u": " + snippet;
    co_return SonosError{SonosError::Domain::Sonos, status, description};
}

// Only a transport failure is an error here. The HTTP status is not looked at, so a refusal comes
// back as text and shows up as unset fields in parseTransport().
QCoro::Task<SoapText> SonosSoap::avTransportQuery(QString action, QString envelope, SonosDevice device,
                                                  app::CancelToken cancel) const {
    const Reply reply = co_await post(device.avTransportControlURL(), soap::kAVTransport, action,
                                      envelope.toUtf8(), kRequestTimeout, std::move(cancel));
    if (reply.error) co_return SoapText{{}, reply.error};
    co_return SoapText{soap::bodyText(reply.response->body), std::nullopt};
}

// Unlike the other calls that return text, this one checks the status, so playOnRooms() can tell
// whether the group volume snapshot was really taken.
QCoro::Task<SoapText> SonosSoap::groupRendering(QString action, QString arguments, SonosDevice device) const {
    const Reply reply = co_await post(device.groupRenderingControlURL(), soap::kGroupRenderingControl, action,
                                      soap::groupEnvelope(action, arguments).toUtf8(), kRequestTimeout, {});
    if (reply.error) co_return SoapText{{}, reply.error};
    const int status = reply.response->status > 0 ? reply.response->status : -1;
    if (status < 200 || status > 299)
        co_return SoapText{{}, SonosError{SonosError::Domain::Sonos, status, action + u" failed"}};
    co_return SoapText{soap::bodyText(reply.response->body), std::nullopt};
}

// The caller picks the timeout, and as in avTransportQuery() the HTTP status is not examined.
QCoro::Task<SoapText> SonosSoap::renderingControl(QString action, QString arguments, SonosDevice device,
                                                  std::chrono::milliseconds timeout) const {
    const Reply reply = co_await post(device.renderingControlURL(), soap::kRenderingControl, action,
                                      soap::renderingEnvelope(action, arguments).toUtf8(), timeout, {});
    if (reply.error) co_return SoapText{{}, reply.error};
    co_return SoapText{soap::bodyText(reply.response->body), std::nullopt};
}

// A failed request and an unreadable volume both give no value, so callers cannot tell them apart.
QCoro::Task<std::optional<double>> SonosSoap::roomVolume(SonosDevice device) const {
    const SoapText reply =
        co_await renderingControl(QStringLiteral("GetVolume"), soap::kInstance + u"<Channel>Master</Channel>",
                                  device, kRoomVolumeTimeout);
    if (!reply.ok()) co_return std::nullopt;
    co_return soap::parseVolume(reply.text);
}

// Asks for the position first and the transport state second, so the two halves are moments apart.
// Either failure ends the call without a partial status, and the same cancel token covers both
// requests.
QCoro::Task<TransportStatusResult> SonosSoap::transportStatus(SonosDevice device,
                                                              app::CancelToken cancel) const {
    // Copied: the caller may release this object while a request is in flight.
    const SonosSoap self = *this;
    const SoapText position = co_await self.avTransportQuery(
        QStringLiteral("GetPositionInfo"),
        soap::soapEnvelope(QStringLiteral("GetPositionInfo"), soap::kInstance), device, cancel);
    if (!position.ok()) co_return TransportStatusResult{{}, position.error};
    const SoapText transport = co_await self.avTransportQuery(
        QStringLiteral("GetTransportInfo"),
        soap::soapEnvelope(QStringLiteral("GetTransportInfo"), soap::kInstance), device, cancel);
    if (!transport.ok()) co_return TransportStatusResult{{}, transport.error};
    co_return TransportStatusResult{soap::parseTransport(position.text, transport.text), std::nullopt};
}

// The address is escaped once as CurrentURI and twice inside the metadata. The speaker undoes one
// layer when it reads the request and the other when it parses the metadata document.
QCoro::Task<SoapStatus> SonosSoap::setStreamURI(QString streamURL, QString title, SonosDevice device) const {
    const QString url = soap::xmlEscape(streamURL);
    const QString escapedTitle = soap::xmlEscape(title);
    // The document is escaped as a whole once more: it travels as the text of an argument element.
    const QString metadata = soap::xmlEscape(soap::streamMetadata(url, escapedTitle));
    const QString arguments = soap::kInstance + u"<CurrentURI>" + url + u"</CurrentURI><CurrentURIMetaData>" +
                              metadata + u"</CurrentURIMetaData>";
    const QString action = QStringLiteral("SetAVTransportURI");
    co_return co_await avTransport(action, soap::soapEnvelope(action, arguments), device);
}

// Tries up to three times: at once, after a pause, and at the fallback host if the device has one.
// The error returned is that of the last attempt. This only loads the address; the caller still
// has to send Play.
QCoro::Task<SoapStatus> SonosSoap::pointAtStream(QString streamURL, QString title, SonosDevice device) const {
    const SonosSoap self = *this;
    const QString stop = QStringLiteral("Stop");
    const QString stopEnvelope = soap::soapEnvelope(stop, soap::kInstance);
    // The results of the Stop requests are ignored, since only the loading that follows decides
    // the outcome.
    co_await self.avTransport(stop, stopEnvelope, device);
    if (const SoapStatus first = co_await self.setStreamURI(streamURL, title, device); !first)
        co_return std::nullopt;

    // The second round gives the speaker time to settle: 600 ms before the repeated Stop and 200
    // ms after it, so 800 ms are added to the requests' own time.
    co_await self.clock_.sleepFor(600ms);
    co_await self.avTransport(stop, stopEnvelope, device);
    co_await self.clock_.sleepFor(200ms);
    SoapStatus second = co_await self.setStreamURI(streamURL, title, device);
    if (!second || !device.fallbackHost) co_return second;

    // The other host is set on a copy, so the caller's device keeps its own address.
    SonosDevice fallback = device;
    fallback.host = *device.fallbackHost;
    co_await self.avTransport(stop, stopEnvelope, fallback);
    co_return co_await self.setStreamURI(streamURL, title, fallback);
}

// Only status 200 with valid UTF-8 is parsed; everything else gives no value. Callers also need to
// expect an empty list, which playOnRooms() treats like no answer and moves on to the next room.
QCoro::Task<std::optional<QList<SonosRoomInfo>>> SonosSoap::fetchTopology(QString host, qint64 port) const {
    const Reply reply = co_await post(
        controlURLText(host, port, QStringLiteral("/ZoneGroupTopology/Control")), soap::kZoneGroupTopology,
        QStringLiteral("GetZoneGroupState"), soap::topologyEnvelope(), kTopologyTimeout, {});
    if (reply.error || reply.response->status != 200) co_return std::nullopt;
    const std::optional<QString> text = strictUtf8(reply.response->body);
    if (!text) co_return std::nullopt;
    co_return SonosCore::rooms(*text);
}

} // namespace marlune::sonos
