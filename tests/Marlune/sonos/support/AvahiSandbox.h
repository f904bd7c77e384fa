// A real mDNS responder for one test inside its private network: a private system bus, avahi-daemon on
// the loopback interface, and avahi-publish for the services a test announces. Every process is ended
// with the sandbox (and with the test process, should it die first).
#pragma once

#include <QProcess>
#include <QString>

#include <memory>
#include <vector>

namespace marlune::test {

class AvahiSandbox {
public:
    explicit AvahiSandbox(QString folder);
    ~AvahiSandbox();

    // Starts the bus and the daemon and points this process's system bus at them; false with problem().
    bool start();
    QString problem() const { return problem_; }
    // Announces `address` as `hostName` and the speaker service `serviceName` on it.
    bool publishSpeaker(const QString &serviceName, const QString &hostName, const QString &address,
                        int port = 1400);

private:
    QProcess *launch(const QString &program, const QStringList &arguments);
    bool waitForOutput(QProcess *process, const QByteArray &text, bool fromStderr);

    QString folder_;
    QString problem_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

} // namespace marlune::test
