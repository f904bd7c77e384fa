#pragma once
// The failure of a provider load, with its technical text (errorDescription, for the error log)
// and the two-line text for users (userMessage, for stores' published `error`).
// userMessage also takes transport failures (HttpError: "Can't reach your provider.", or the
// refused redirect to plain http) and any other exception (the generic text).

#include <QString>
#include <QStringList>

#include <exception>
#include <variant>

namespace marlune::app {

struct HttpError;

class APIError : public std::exception {
public:
    struct HttpStatus {
        int status;
        QString body;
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
    struct InvalidURL {};
    using Case = std::variant<HttpStatus, Decoding, Network, NoCategories, InvalidURL>;

    static APIError httpError(int status, QString body) {
        return APIError(HttpStatus{status, std::move(body)});
    }
    static APIError decodingError(QString message) { return APIError(Decoding{std::move(message)}); }
    static APIError networkError(QString message) { return APIError(Network{std::move(message)}); }
    static APIError noCategories(QString service, QStringList available) {
        return APIError(NoCategories{std::move(service), std::move(available)});
    }
    static APIError invalidURL() { return APIError(InvalidURL{}); }

    explicit APIError(Case c);
    const Case &kind() const { return case_; }
    QString errorDescription() const;
    QString userMessage() const;
    const char *what() const noexcept override { return what_.c_str(); }

    // The user text for any failure: an APIError, a transport HttpError, or anything else.
    static QString userMessage(const std::exception &error);
    static QString userMessage(const HttpError &error);
    static QString userMessage(std::exception_ptr error);

private:
    Case case_;
    std::string what_;
};

// A URL made safe for logs by the core's "redact.url"; "<redacted-url>" when that fails.
QString redactURL(const QString &url);

} // namespace marlune::app
