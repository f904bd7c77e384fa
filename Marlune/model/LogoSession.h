#pragma once
// The one loader for logos and artwork: a cached copy answers whatever its age or expiry (16 MiB in
// memory, 256 MiB on disk in cacheDir()/logos); only a URL never fetched goes to the network. Copies
// are kept under their address without login items, so no login reaches the disk.
// Certificate errors are never ignored. Main thread only; shared() is made on first use.
// Built into Marlune::Model (no libVLC).

#include "Marlune/platform/HttpClient.h"

#include <QByteArray>
#include <QCache>
#include <QFuture>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkDiskCache;

namespace marlune::app {

class LogoSession : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMemoryBytes = 16 * 1024 * 1024;
    static constexpr qint64 kDiskBytes = 256 * 1024 * 1024;
    // Largest body accepted (an image bigger than this is not a logo).
    static constexpr qint64 kMaxBodyBytes = 32 * 1024 * 1024;

    explicit LogoSession(QString diskCacheDir, QObject *parent = nullptr);
    ~LogoSession() override;
    static LogoSession &shared();

    // A plain GET; any HTTP status is a response (callers decide). Transport errors as HttpError.
    // Only a successful answer that is a picture is kept, under the address without its login
    // items (LoginQuery.h). A `connectTimeout` gives up on a connection not up within it.
    QCoro::Task<HttpResult> fetch(QUrl url, CancelToken cancel = {},
                                  std::chrono::milliseconds connectTimeout = std::chrono::milliseconds{0});

private:
    bool storeOnDisk(const QUrl &url, const HttpResponse &response);
    std::optional<HttpResponse> readDisk(const QUrl &url);

    std::unique_ptr<QNetworkAccessManager> nam_;
    QNetworkDiskCache *diskCache_ = nullptr;
    std::unique_ptr<HttpClient> http_;
    QCache<QString, HttpResponse> memory_;
    QFuture<void> sweep_; // removes copies an earlier version kept under addresses with a login
};

} // namespace marlune::app
