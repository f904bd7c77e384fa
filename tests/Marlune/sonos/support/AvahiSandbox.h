// A real mDNS responder inside the test process's private network: a private system bus and
// avahi-daemon on the loopback interface, started once per process (the D-Bus library keeps the first
// system bus address it sees) and ended with it, and avahi-publish for the services one test announces,
// ended with the sandbox.
#pragma once

#include <QProcess>
#include <QString>

#include <memory>
#include <vector>

namespace marlune::test {

class AvahiSandbox {
public:
    AvahiSandbox() = default;
    ~AvahiSandbox();

    // Starts the bus and the daemon (once) and points this process's system bus at them; false with
    // problem().
    bool start();
    QString problem() const { return problem_; }
    // Announces `address` as `hostName` and the speaker service `serviceName` on it.
    bool publishSpeaker(const QString &serviceName, const QString &hostName, const QString &address,
                        int port = 1400);

private:
    QString problem_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

} // namespace marlune::test
