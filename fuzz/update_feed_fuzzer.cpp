// Feeds arbitrary bodies to the update check as the feed's answer: whatever the feed says, the only
// address the check ever hands to the browser is an https one on the download server; a release it reads
// reads the same when written out again.
#include "Marlune/system/MacUpdateCheck.h"

#include "Marlune/model/JsonCoding.h"
#include "Marlune/platform/FakeClock.h"
#include "Marlune/platform/FakeHttpClient.h"
#include "Marlune/platform/KeyValueFile.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace marlune::app;

namespace {

const QString kPrefix = QStringLiteral("https://downloads.marlune.test/releases/");

void checkRereads(const MacUpdateCheck::Release &release) {
    Json written = {{"version", release.version}, {"build", release.build}, {"url", release.url}};
    if (release.notes) written["notes"] = *release.notes;
    if (MacUpdateCheck::decodeRelease(json::dump(written)) != release) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto release = MacUpdateCheck::decodeRelease(body)) checkRereads(*release);

    static const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/marlune-update-fuzz-XXXXXX"));
    static KeyValueFile defaults(folder.path() + QStringLiteral("/settings.json"));
    static FakeClock clock;
    FakeHttpClient http;
    QList<QUrl> opened;
    MacUpdateCheck check(http, defaults, clock,
                         MacUpdateCheck::Settings{QStringLiteral("https://feed.marlune.test/release.json"),
                                                  QStringLiteral("Marlune"), kPrefix},
                         MacUpdateCheck::AppVersion{QStringLiteral("1.0"), QStringLiteral("100")},
                         [&](const QUrl &url) {
                             opened.append(url);
                             return true;
                         });
    check.check();
    if (http.pendingCount() != 1) std::abort();
    http.respond(0, HttpResponse{200, {}, body});
    if (!check.hasOffer()) return 0;
    if (check.alertTitle().isEmpty() || check.alertMessage().isEmpty()) std::abort();
    check.download();
    if (check.hasOffer() || opened.size() > 1) std::abort();
    for (const QUrl &url : opened)
        if (url.scheme() != u"https" || url.host() != u"downloads.marlune.test" || !url.userInfo().isEmpty())
            std::abort();
    return 0;
}
