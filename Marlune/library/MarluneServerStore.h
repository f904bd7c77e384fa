#pragma once
// The client of the user's personal media server (a Subsonic-compatible REST API plus its own
// status path). Holds the normalised address and login, signs every request with a fresh salt and
// token (or, for a server that turns token logins away with error 10 or 41, with the password form
// from then on in this session), loads library pages as rows, makes songs into playable "mrl-" channels with
// stable stream and cover addresses, and publishes the library counts and the hub's cover art.
//
//   MarluneServerStore store(http);                      // one per main window, main thread
//   store.configure(settings.marluneServerUrl, settings.marluneServerUser, settings.marluneServerPass);
//   store.applyLibraryFlags(strip, simplify);
//   MrlResult<MrlRows> rows = co_await store.load(MrlDest::list(MrlDest::Kind::albums), cancel);
//   if (!rows) show(serverErrorText(rows.error()));
//
// Every change of address, login or a flag raises `generation`; pages reload on it. A status or
// hub-art reply from an older generation is dropped, so the new server's counts still load.
// Stream and cover addresses carry a login that replays: the store keeps its salt and token (the
// hex password and the fallback password) in the error log's secret list, and nothing here logs an
// address.

#include "Marlune/library/MrlError.h"
#include "Marlune/library/MrlLibrary.h"
#include "Marlune/library/MrlServerAccess.h"
#include "Marlune/platform/HttpClient.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace marlune::app {

// A reply's body with the configuration its request was signed with.
struct MrlFetched {
    QByteArray body;
    MrlServerAccess access;
};

// Outcome of a connection test: the reason when failed, else the server's version (or none).
struct MrlLoginResult {
    std::optional<QString> text;
    bool failed = false;
    bool operator==(const MrlLoginResult &) const = default;
};

class MarluneServerStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString baseURL READ baseURL NOTIFY generationChanged FINAL)
    Q_PROPERTY(bool isConfigured READ isConfigured NOTIFY generationChanged FINAL)
    Q_PROPERTY(bool stripTrackNumbers READ stripTrackNumbers NOTIFY generationChanged FINAL)
    Q_PROPERTY(bool simplifyGenres READ simplifyGenres NOTIFY generationChanged FINAL)
    Q_PROPERTY(int generation READ generation NOTIFY generationChanged FINAL)
    Q_PROPERTY(bool hasCounts READ hasCounts NOTIFY countsChanged FINAL)
    Q_PROPERTY(qint64 songCount READ songCount NOTIFY countsChanged FINAL)
    Q_PROPERTY(qint64 artistCount READ artistCount NOTIFY countsChanged FINAL)
    Q_PROPERTY(qint64 albumCount READ albumCount NOTIFY countsChanged FINAL)
    Q_PROPERTY(QStringList hubArt READ hubArt NOTIFY hubArtChanged FINAL)
public:
    static constexpr std::chrono::milliseconds kRequestTimeout{30000};
    static constexpr std::chrono::milliseconds kLoginTimeout{15000};
    static constexpr auto kUserAgent = "Marlune/iOS";
    static constexpr int kAlbumPageSize = 100;
    // Replies at least this large are decoded and mapped on a worker thread.
    static constexpr qsizetype kOffThreadBytes = 64 * 1024;

    explicit MarluneServerStore(HttpClient &http, MrlFallbackLogin fallback = MrlFallbackLogin::configured(),
                                QObject *parent = nullptr);
    ~MarluneServerStore() override;

    // The three server settings as the settings hold them. Same normalised address and login:
    // nothing happens. Otherwise counts and hub art are cleared and the generation rises.
    Q_INVOKABLE void configure(const QString &address, const QString &user, const QString &pass);
    // The two library flags; when either differs both are taken and the generation rises (counts
    // and hub art stay).
    Q_INVOKABLE void applyLibraryFlags(bool stripTrackNumbers, bool simplifyGenres);

    QString baseURL() const { return access_.baseURL; }
    bool isConfigured() const { return access_.isConfigured(); }
    const MrlServerAccess &access() const { return access_; }
    bool stripTrackNumbers() const { return stripTrackNumbers_; }
    bool simplifyGenres() const { return simplifyGenres_; }
    int generation() const { return generation_; }
    const std::optional<MrlCounts> &counts() const { return counts_; }
    bool hasCounts() const { return counts_.has_value(); }
    qint64 songCount() const { return counts_ ? counts_->songs : 0; }
    qint64 artistCount() const { return counts_ ? counts_->artists : 0; }
    qint64 albumCount() const { return counts_ ? counts_->albums : 0; }
    const QStringList &hubArt() const { return hubArt_; }

    // One signed "/rest/<method>.view" call; `extraQuery` holds the method's own parameters
    // (encoded, no leading "&"). Fails with a request, transport or decoding error.
    QCoro::Task<MrlResult<SubResponse>> request(QString method, QString extraQuery, CancelToken cancel = {});

    // The first page of a list, or the whole content of an item page.
    QCoro::Task<MrlResult<MrlRows>> load(MrlDest dest, CancelToken cancel = {});
    // Up to 100 further albums of "alphabeticalByName" or "newest" from `offset`.
    QCoro::Task<MrlResult<QList<MrlAlbum>>> loadMore(QString listType, qint64 offset,
                                                     CancelToken cancel = {});
    // At most 60 artists, 60 albums or 80 songs of the whole library matching `query`.
    QCoro::Task<MrlResult<MrlRows>> search(QString query, MrlSearchKind kind, CancelToken cancel = {});

    // Fill counts / hub art once per configuration; never fail (a failure leaves them as they were).
    QCoro::Task<> loadStatus();
    QCoro::Task<> loadHubArt();
    // What the hub does when shown or when the generation changes: hub art, then counts (each only
    // while missing). A load already running for this configuration is not started again.
    Q_INVOKABLE void loadHub();

    QString streamURL(const QString &songId) const { return access_.streamURL(songId); }
    QString coverArtURL(const QString &coverArtId) const { return access_.coverArtURL(coverArtId); }
    Channel songChannel(const SubSong &song) const;
    Channel refreshedChannel(const Channel &channel) const;
    // The audio facts of a song ("mrl-" prefix optional); none on any failure.
    QCoro::Task<std::optional<MrlTrackAudio>> trackAudio(QString songId);

    QString title(const MrlDest &dest) const { return destTitle(dest, counts_); }

    // Tests the address and login of the settings form without a store.
    static QCoro::Task<MrlLoginResult> testLogin(HttpClient &http, QString address, QString user,
                                                 QString pass,
                                                 MrlFallbackLogin fallback = MrlFallbackLogin::configured(),
                                                 std::chrono::milliseconds timeout = kLoginTimeout);

    // For tests: the timeout of library requests.
    void setRequestTimeout(std::chrono::milliseconds timeout) { requestTimeout_ = timeout; }

Q_SIGNALS:
    void generationChanged();
    void countsChanged();
    void hubArtChanged();

private:
    QCoro::Task<MrlResult<MrlFetched>> fetch(QString method, QString extraQuery, CancelToken cancel);
    QCoro::Task<MrlResult<MrlRows>> fetchRows(QString method, QString extraQuery, MrlReplyPart part,
                                              CancelToken cancel);
    static QCoro::Task<> hubTask(QPointer<MarluneServerStore> self);
    void raiseGeneration();
    void learnPasswordForm(const MrlServerAccess &learned);
    void publishSecrets() const;
    QString secretsOwner() const;

    HttpClient &http_;
    MrlServerAccess access_;
    bool stripTrackNumbers_ = true;
    bool simplifyGenres_ = true;
    std::optional<MrlCounts> counts_;
    QStringList hubArt_;
    int generation_ = 0;
    bool hubLoading_ = false;
    int hubLoadGeneration_ = -1;
    std::chrono::milliseconds requestTimeout_ = kRequestTimeout;
};

} // namespace marlune::app
