/*
 * Keeps named secrets in the desktop keychain or in a JSON file and picks between them on each
 * call. Reads look in the file first, while writes and removals begin with the keychain unless the
 * backend is File or an earlier call found no service. That finding sits in keychainFailed_, which
 * is never reset, so from then on the file serves for the object's life. The store may be
 * destroyed while a coroutine waits, so each one checks a QPointer before it touches members
 * again.
 */
#include "Marlune/platform/SecretStore.h"

#include "Marlune/platform/JsonDepth.h"
#include "Marlune/platform/Paths.h"

#include <QFile>
#include <QPointer>

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#include <nlohmann/json.hpp>

#include <utility>

namespace marlune::app {

namespace {

// Keychain entries are filed under this name, so changing it makes secrets saved earlier
// unreachable.
const QString kService = QStringLiteral("marlune");

// Auto-delete is switched off because error() is read after finished; the unique_ptr deletes the
// job when the coroutine ends, so callers must not touch it afterwards. The wait is set up after
// start(), which relies on finished arriving later from the event loop.
template <class Job> QCoro::Task<QKeychain::Error> runJob(Job *job) {
    job->setAutoDelete(false);
    std::unique_ptr<Job> owner(job);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return job->error();
}

// The file's secrets by name; nullopt for bytes that are not a JSON object, or that nest too deeply
// to write back (writing recurses once per level).
std::optional<nlohmann::json> parseSecrets(const QByteArray &bytes) {
    if (json::nestsDeeperThan(bytes)) return std::nullopt;
    // With exceptions turned off, malformed bytes give a discarded value, which the object test
    // below rejects.
    auto doc = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    return doc;
}

} // namespace

SecretStore::SecretStore(Backend backend, QString fileFolder, QObject *parent)
    : QObject(parent), backend_(backend), folder_(std::move(fileFolder)) {}

SecretStore &SecretStore::shared() {
    // Never deleted, so no destructor of this QObject runs during static destruction.
    static auto *store = new SecretStore();
    return *store;
}

void SecretStore::releaseKeychain() {
    // The flag drops before the signal goes out, so calls resumed by it find the keychain free. A
    // second release does nothing.
    if (!std::exchange(keychainHeld_, false)) return;
    Q_EMIT keychainReleased();
}

QCoro::Task<> SecretStore::untilKeychainReleased() {
    if (keychainHeld_) co_await qCoro(this, &SecretStore::keychainReleased);
}

QString SecretStore::filePath() const {
    return (folder_.isEmpty() ? paths::configDir() : folder_) + u"/secrets.json";
}

// Opens the file anew on each call, so there is no cached copy to keep in step. An empty string is
// a stored secret and differs from nullopt.
std::optional<QString> SecretStore::readFile(const QString &name) const {
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const auto doc = parseSecrets(file.readAll());
    if (!doc) return std::nullopt;
    const auto it = doc->find(name.toStdString());
    if (it == doc->end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Rewrites the whole document so the other names survive; nullopt for the secret erases the name,
// and erasing an absent name changes nothing.
bool SecretStore::writeFile(const QString &name, const std::optional<QString> &secret) const {
    nlohmann::json doc = nlohmann::json::object();
    QFile file(filePath());
    if (file.open(QIODevice::ReadOnly)) {
        if (auto parsed = parseSecrets(file.readAll())) doc = std::move(*parsed);
        file.close();
    }
    if (secret)
        doc[name.toStdString()] = secret->toStdString();
    else
        doc.erase(name.toStdString());
    return paths::writePrivateFile(filePath(), QByteArray::fromStdString(doc.dump()));
}

QCoro::Task<std::optional<QString>> SecretStore::read(QString name) {
    // A copy in the file is always the newest: a successful keychain write deletes it.
    if (auto fromFile = readFile(name)) {
        // The value is returned whether or not the move succeeds. While the keychain is held, this
        // wait also delays a secret already found in the file.
        if (backend_ == Backend::Automatic && !keychainFailed_) co_await moveToKeychain(name, *fromFile);
        co_return fromFile;
    }
    if (backend_ != Backend::Automatic || keychainFailed_) co_return std::nullopt;
    QPointer<SecretStore> self(this);
    co_await untilKeychainReleased();
    auto *job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(name);
    QString value;
    // Connected before runJob starts waiting, so the text is copied out before the coroutine
    // resumes and the job is deleted.
    QObject::connect(job, &QKeychain::Job::finished, job, [&value, job] { value = job->textData(); });
    const auto error = co_await runJob(job);
    if (!self) co_return std::nullopt;
    noteKeychainResult(error);
    if (error == QKeychain::NoError) co_return value;
    co_return std::nullopt;
}

QCoro::Task<bool> SecretStore::write(QString name, QString secret) {
    if (backend_ == Backend::Automatic && !keychainFailed_) {
        QPointer<SecretStore> self(this);
        // When there is no service, this call has set keychainFailed_ by the time it returns, and
        // that is what lets the code fall through to the file below.
        const auto error = co_await writeKeychain(name, secret);
        if (!self) co_return false;
        if (error == QKeychain::NoError) {
            // A copy left in the fallback file from an earlier session without the service goes.
            if (readFile(name)) writeFile(name, std::nullopt);
            co_return true;
        }
        // A keychain that refused (e.g. the user denied access) must not push the secret into
        // the plain file; only a missing service does.
        if (!keychainFailed_) co_return false;
    }
    co_return writeFile(name, secret);
}

QCoro::Task<bool> SecretStore::remove(QString name) {
    bool ok = true;
    if (backend_ == Backend::Automatic && !keychainFailed_) {
        QPointer<SecretStore> self(this);
        co_await untilKeychainReleased();
        auto *job = new QKeychain::DeletePasswordJob(kService);
        job->setKey(name);
        const auto error = co_await runJob(job);
        if (!self) co_return false;
        noteKeychainResult(error);
        // Without a service nothing can be held there; the file copy below is the one to remove.
        if (error != QKeychain::NoError && error != QKeychain::EntryNotFound && !keychainFailed_) ok = false;
    }
    // writeFile stands before ok in the condition so the file copy is removed even when the
    // keychain deletion failed. A name found in neither place still gives true.
    if (readFile(name)) ok = writeFile(name, std::nullopt) && ok;
    co_return ok;
}

// OtherError counts as a missing service too, so one such answer switches the store to the file.
bool SecretStore::isNoService(int error) {
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError;
}

// EntryNotFound proves that a service answered. Errors outside both groups, such as denied access,
// change neither flag, so the next call tries the keychain again.
void SecretStore::noteKeychainResult(int error) {
    if (error == QKeychain::NoError || error == QKeychain::EntryNotFound)
        keychainWorks_ = true;
    else if (isNoService(error))
        keychainFailed_ = true;
}

QCoro::Task<int> SecretStore::writeKeychain(QString name, QString secret) {
    QPointer<SecretStore> self(this);
    co_await untilKeychainReleased();
    auto *job = new QKeychain::WritePasswordJob(kService);
    job->setKey(name);
    job->setTextData(secret);
    const auto error = co_await runJob(job);
    if (self) noteKeychainResult(error);
    co_return int(error);
}

QCoro::Task<> SecretStore::moveToKeychain(QString name, QString secret) {
    QPointer<SecretStore> self(this);
    const int error = co_await writeKeychain(name, secret);
    // The file copy goes only after the keychain has taken the secret, so a failed move leaves it
    // where it was.
    if (self && error == QKeychain::NoError) writeFile(name, std::nullopt);
}

} // namespace marlune::app

#include "moc_SecretStore.cpp"
