/*
 * Turns a failure into one line of text. serverErrorText() chooses by kind and hands transport
 * failures and cancellations to serverErrorMessage(), which chooses by network error and otherwise
 * falls back on the failure's own description.
 */
#include "Marlune/library/MrlError.h"

using namespace Qt::StringLiterals;

namespace marlune::app {

MrlError MrlError::fromHttp(HttpError error) {
    if (error.kind == HttpError::Kind::Cancelled) return cancelled();
    return {Kind::Transport, {}, std::move(error)};
}

QString shownServerMessage(const QString &message) {
    if (message.size() <= kMaxServerMessage) return message;
    // One place is kept for the ellipsis: a message of 301 characters keeps 299 and ends up 300
    // long, or 299 when the cut would split a surrogate pair.
    qsizetype cut = kMaxServerMessage - 1;
    if (message[cut - 1].isHighSurrogate()) --cut; // never half a character
    return message.left(cut) + u'\u2026';
}

QString serverErrorText(const MrlError &error) {
    switch (error.kind) {
    case MrlError::Kind::Request:
        return error.message;
    case MrlError::Kind::Decoding:
        return u"The server sent an answer this app can't read"_s;
    case MrlError::Kind::Transport:
    case MrlError::Kind::Cancelled:
        break;
    }
    return serverErrorMessage(error.transport);
}

QString serverErrorMessage(const HttpError &error) {
    if (error.kind == HttpError::Kind::Transport) {
        // The flag is read first, so it wins over whatever network error came with it.
        if (error.timedOut) return u"The server didn't answer in time"_s;
        switch (error.networkError) {
        case QNetworkReply::SslHandshakeFailedError:
            return u"The server's certificate isn't trusted"_s;
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
            return u"You're offline"_s;
        case QNetworkReply::HostNotFoundError:
            return u"Can't find that server"_s;
        case QNetworkReply::ConnectionRefusedError:
            return u"Nothing is listening at that address"_s;
        case QNetworkReply::TimeoutError:
            return u"The server didn't answer in time"_s;
        // Unlisted network errors leave the switch and share the general description below with
        // the other kinds of HttpError.
        default:
            break;
        }
    }
    // The failure's own fixed description, as a sentence (errorString() would show the address).
    QString text = error.message();
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

} // namespace marlune::app
