/*
 * Runs a Python script as a child process and talks to it over its standard output. start()
 * launches it and reads lines until one holds the port, which url() then builds addresses from;
 * later "REQ " lines pile up as requests. Output is only read inside start(), requests() and
 * clearRequests(), through the shared readOutput(), so no event loop is needed.
 */
#include "FixtureServer.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace marlune::test {

FixtureServer::FixtureServer(QString script, QStringList args)
    : script_(std::move(script)), args_(std::move(args)) {
    // The script's errors go to the test's own stderr, so they are visible and never mix with the
    // port and request lines.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

FixtureServer::~FixtureServer() {
    stop();
}

QString FixtureServer::recordedServerScript() {
    return QStringLiteral(MARLUNE_TEST_SUPPORT_DIR "/recorded_server.py");
}

QStringList FixtureServer::recordedServerArgs(const QString &dir, const QByteArray &routesJson) {
    const QString path = dir + u"/routes.json";
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(routesJson);
    // `file` is closed on return, which flushes the routes to disk before the script can be
    // started with these arguments.
    return {QStringLiteral("--root"), dir, QStringLiteral("--routes"), path};
}

bool FixtureServer::makeSelfSignedCertificate(const QString &dir) {
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-keyout"), dir + u"/key.pem", QStringLiteral("-out"), dir + u"/cert.pem"});
    return openssl.waitForFinished(int(kEventTimeout.count())) && openssl.exitCode() == 0;
}

bool FixtureServer::trustCertificate(const QString &certPem) {
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certPem);
    if (certificates.isEmpty()) return false;
    // Starts from a copy of the current default, so the certificates already trusted stay trusted.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}

bool FixtureServer::start() {
    process_.start(QString(kPython), QStringList{QStringLiteral("-u"), script_} + args_);
    // Generous: a server may first make its media with ffmpeg, on a machine busy with other work.
    if (!process_.waitForStarted(int(kEventTimeout.count()))) return false;
    QDeadlineTimer deadline(kEventTimeout);
    while (port_ == 0 && !deadline.hasExpired()) {
        if (!process_.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
            // A failed wait means either a timeout or a script that has ended; only the second
            // gives up before the deadline.
            if (process_.state() != QProcess::Running) return false;
            continue;
        }
        readOutput();
    }
    return port_ != 0;
}

void FixtureServer::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(int(kEventTimeout.count()));
}

QUrl FixtureServer::url(const QString &path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path));
}

void FixtureServer::readOutput() {
    pending_ += process_.readAllStandardOutput();
    qsizetype newline;
    // A read can end in the middle of a line. The rest stays in pending_ until its newline
    // arrives.
    while ((newline = pending_.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pending_.left(newline)).trimmed();
        pending_.remove(0, newline + 1);
        // Lines before the port that are not a positive number are skipped.
        if (port_ == 0) {
            bool ok = false;
            const int port = line.toInt(&ok);
            if (ok && port > 0) port_ = port;
        } else if (line.startsWith(u"REQ ")) {
            requests_ << line.mid(4);
        }
    }
}

QStringList FixtureServer::requests() {
    // The server prints before it answers, so a finished request's line is already in the pipe.
    process_.waitForReadyRead(50);
    readOutput();
    return requests_;
}

void FixtureServer::clearRequests() {
    // Takes in what was already printed first, or those old requests would show up after the
    // clear.
    readOutput();
    requests_.clear();
}

} // namespace marlune::test
