#pragma once
// Lyrics of the song in the now-playing sheet, from three sources in turn: the service's own
// endpoint (which names where it got them), then Genius, then the public artist/title API; the
// last two only when the service cannot be reached or fails. Found lyrics are cached for the
// store's life. Failures are silent; only the newest lookup publishes.

#include "Marlune/model/JsonCoding.h"
#include "Marlune/platform/HttpClient.h"
#include "Marlune/platform/RuntimeConfig.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

namespace marlune::app {

class LyricsStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString lyrics READ lyricsText NOTIFY lyricsChanged FINAL)
    Q_PROPERTY(bool hasLyrics READ hasLyrics NOTIFY lyricsChanged FINAL)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged FINAL)
    Q_PROPERTY(Source source READ sourceValue NOTIFY sourceChanged FINAL)
    Q_PROPERTY(bool hasSource READ hasSource NOTIFY sourceChanged FINAL)
public:
    enum class Source { genius, lyricsOvh, lrclib };
    Q_ENUM(Source)

    // Runtime settings: the Genius API base and the public artist/title lyrics API base. The Genius
    // token is RuntimeConfig::kLyricsToken; without it the Genius step is skipped.
    static constexpr auto kGeniusAPIBaseURL = "geniusAPIBaseURL";
    static constexpr auto kLyricsOvhBaseURL = "lyricsOvhBaseURL";

    LyricsStore(HttpClient &http, const RuntimeConfig &config, QObject *parent = nullptr);

    const std::optional<QString> &lyrics() const { return lyrics_; }
    const std::optional<Source> &source() const { return source_; }
    bool isLoading() const { return isLoading_; }

    Q_INVOKABLE void fetch(const QString &title, const QString &artist) {
        fetch(title, std::optional(artist));
    }
    void fetch(const QString &title, const std::optional<QString> &artist);
    Q_INVOKABLE void clear();

    // The service's answer: lyrics and their source, "none" (it has none), or a failure.
    struct NoLyrics {};
    struct Failed {};
    using ServiceAnswer = std::variant<std::pair<QString, Source>, NoLyrics, Failed>;
    QCoro::Task<ServiceAnswer> fetchFromService(QString title, QString artist);
    QCoro::Task<std::optional<QString>> fetchFromGenius(QString title, QString artist);
    QCoro::Task<std::optional<QString>> fetchFromLyricsOvh(QString title, QString artist);
    QCoro::Task<std::optional<QString>> fetchGeniusPage(QUrl pageURL);
    static bool pickGeniusHit(const Json &result, const QString &title, const QString &artist);
    static Source sourceFromName(const QString &name);

Q_SIGNALS:
    void lyricsChanged();
    void isLoadingChanged();
    void sourceChanged();

private:
    QCoro::Task<> lookup(QString title, QString artist, QString key, std::uint64_t generation);
    void publish(const QString &lyrics, Source source);
    void setLyrics(std::optional<QString> lyrics);
    void setSource(std::optional<Source> source);
    void setLoading(bool loading);
    bool current(std::uint64_t generation) const { return generation == generation_; }

    QString lyricsText() const { return lyrics_.value_or(QString()); }
    bool hasLyrics() const { return lyrics_.has_value(); }
    Source sourceValue() const { return source_.value_or(Source::lrclib); }
    bool hasSource() const { return source_.has_value(); }

    HttpClient &http_;
    const RuntimeConfig &config_;
    std::optional<QString> lyrics_;
    std::optional<Source> source_;
    bool isLoading_ = false;
    QString lastKey_;
    QHash<QString, std::pair<QString, Source>> cache_;
    // Bumped by every new lookup and by clear(); an older lookup publishes nothing.
    std::uint64_t generation_ = 0;
    CancelToken cancel_;
};

} // namespace marlune::app
