#pragma once
// Secrets (the Plex token) by name. Uses the desktop's Secret Service through QtKeychain when a
// session offers one; else, when no service exists, an owner-only (0600) secrets.json in the
// config folder. A keychain that refuses access fails the call instead of using the file. A copy
// in the file is read first and moved into the keychain when one works. A file that cannot be used
// (damaged, not an object, nested too deeply) holds no secret; the next write replaces it. Main
// thread only.
// Failures answer nullopt/false and never throw.
//
//   std::optional<QString> token = co_await secrets.read(u"plexToken"_s);

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace marlune::app {

class SecretStore : public QObject {
    Q_OBJECT
public:
    enum class Backend { Automatic, File };
    // `fileFolder` empty = the config folder.
    explicit SecretStore(Backend backend = Backend::Automatic, QString fileFolder = {},
                         QObject *parent = nullptr);
    static SecretStore &shared();

    QCoro::Task<std::optional<QString>> read(QString name);
    QCoro::Task<bool> write(QString name, QString secret);
    QCoro::Task<bool> remove(QString name);

    // While held, calls that need the Secret Service wait for the release: the start-up
    // holds it until the window's first frame, since loading the service's library and opening its
    // encrypted session cost the main thread about 10 ms.
    void holdKeychain() { keychainHeld_ = true; }
    void releaseKeychain();

    // Whether the Secret Service answered last time (false before any call or with Backend::File).
    bool usingKeychain() const { return keychainWorks_; }

    // The owner-only file used when no keychain service exists.
    QString filePath() const;

Q_SIGNALS:
    void keychainReleased();

private:
    QCoro::Task<> untilKeychainReleased();
    std::optional<QString> readFile(const QString &name) const;
    bool writeFile(const QString &name, const std::optional<QString> &secret) const;
    // Whether a keychain error means there is no service to use (so the file takes over).
    static bool isNoService(int error);
    void noteKeychainResult(int error);
    QCoro::Task<int> writeKeychain(QString name, QString secret);
    QCoro::Task<> moveToKeychain(QString name, QString secret);

    Backend backend_;
    QString folder_;
    bool keychainWorks_ = false;
    bool keychainFailed_ = false;
    bool keychainHeld_ = false;
};

} // namespace marlune::app
