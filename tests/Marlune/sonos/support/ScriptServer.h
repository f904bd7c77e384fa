// A fixture server written in Python for the speaker tests: started as its own process, ready once it
// printed its port, ended with this object or with the test process. Waits generously: a fixture that
// first encodes its media with ffmpeg takes a while on a busy machine.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>

namespace marlune::test {

class ScriptServer {
public:
    ScriptServer(QString script, QStringList arguments);
    ~ScriptServer();
    ScriptServer(const ScriptServer &) = delete;
    ScriptServer &operator=(const ScriptServer &) = delete;

    // launch() starts the process; ready() waits for its port. Servers of one test start side by side.
    void launch();
    bool ready(std::chrono::milliseconds limit = std::chrono::seconds(90));
    bool start() {
        launch();
        return ready();
    }
    void stop();
    int port() const { return port_; }
    // "http://127.0.0.1:<port><path>".
    QUrl url(const QString &path) const;

private:
    QString script_;
    QStringList arguments_;
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
};

} // namespace marlune::test
