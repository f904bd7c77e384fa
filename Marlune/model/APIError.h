#pragma once
// The failure of a provider load, with its technical text (errorDescription, for the error log)
// and the two-line text for users (userMessage, for stores' published `error`).
// userMessage also takes transport failures (HttpError: "Can't reach your provider.", or the
// refused redirect to plain http) and any other exception (the generic text). Inside the settings
// and the setup wizard (Place::settings) the texts do not send the user to the settings.

#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <optional>
#include <variant>

namespace marlune::app {

struct HttpError;

class APIError : public std::exception {
public:
    struct HttpStatus {
        int status;
        QString body;
        bool playlist = false;
    };
    struct Decoding {
        QString message;
    };
    struct Network {
        QString message;
    };
    struct NoCategories {
        QString service;
        QStringList available;
    };
    struct InvalidURL {
        // What is wrong with the address, where it can be told.
        enum class Reason { unknown, noScheme, unsupportedScheme, noHost };
        Reason reason = Reason::unknown;
    };
    using Case = std::variant<HttpStatus, Decoding, Network, NoCategories, InvalidURL>;

    static APIError httpError(int status, QString body) {
        return APIError(HttpStatus{status, std::move(body)});
    }
    static APIError decodingError(QString message) { return APIError(Decoding{std::move(message)}); }
    static APIError networkError(QString message) { return APIError(Network{std::move(message)}); }
    static APIError noCategories(QString service, QStringList available) {
        return APIError(NoCategories{std::move(service), std::move(available)});
    }
    static APIError invalidURL(InvalidURL::Reason reason = InvalidURL::Reason::unknown) {
        return APIError(InvalidURL{reason});
    }
    // A playlist download's HTTP error status: 404 and 410 say the playlist is not there.
    static APIError playlistHttpError(int status, QString body) {
        return APIError(HttpStatus{status, std::move(body), true});
    }

    // Where a text is shown: the main window, or the settings and the setup wizard, where "Check it
    // in Settings" points to where the user already is.
    enum class Place { window, settings };

    // Why a typed address cannot be requested: not http or https (or file, when `allowFile`), or no
    // server name; nothing when it can be. Blanks around the address do not count.
    static std::optional<InvalidURL::Reason> addressProblem(const QString &address, bool allowFile);

    explicit APIError(Case c);
    const Case &kind() const { return case_; }
    QString errorDescription() const;
    QString userMessage(Place place = Place::window) const;
    const char *what() const noexcept override { return what_.c_str(); }

    // The user text for any failure: an APIError, a transport HttpError, or anything else.
    static QString userMessage(const std::exception &error);
    static QString userMessage(const HttpError &error, Place place = Place::window);
    static QString userMessage(std::exception_ptr error);
    // A request that waited `timeout` for an answer in vain.
    static QString noAnswerMessage(std::chrono::milliseconds timeout);

private:
    Case case_;
    std::string what_;
};

// A URL made safe for logs by the core's "redact.url"; "<redacted-url>" when that fails.
QString redactURL(const QString &url);

} // namespace marlune::app
