/*
 * Runs a Python script as a child process and learns its port from the first line it prints.
 * launch() returns without waiting, and ready() then blocks until that line comes, the process
 * ends or the limit passes.
 */
#include "ScriptServer.h"

#include "TestEnvironment.h"

#include <signal.h>
#include <sys/prctl.h>

namespace marlune::test {

ScriptServer::ScriptServer(QString script, QStringList arguments)
    : script_(std::move(script)), arguments_(std::move(arguments)) {}

ScriptServer::~ScriptServer() {
    stop();
}

void ScriptServer::launch() {
    process_ = std::make_unique<QProcess>();
    // Standard output stays piped because ready() reads the port from it; errors go to the test's
    // own output.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // The system interpreter: a version manager's shim on PATH adds seconds to every start.
    process_->start(QStringLiteral("/usr/bin/python3"),
                    QStringList{QStringLiteral("-u"), script_} + arguments_);
}

bool ScriptServer::ready(std::chrono::milliseconds limit) {
    if (port_ > 0) return true;
    if (!process_ || !process_->waitForStarted(10000)) return false;
    waitUntil([&] { return process_->canReadLine() || process_->state() != QProcess::Running; }, limit);
    // Text that is not a number becomes 0, which the return below reports as not ready.
    if (process_->canReadLine()) port_ = process_->readLine().trimmed().toInt();
    return port_ > 0;
}

void ScriptServer::stop() {
    if (!process_ || process_->state() == QProcess::NotRunning) return;
    process_->kill();
    process_->waitForFinished(5000);
}

QUrl ScriptServer::url(const QString &path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path));
}

} // namespace marlune::test
