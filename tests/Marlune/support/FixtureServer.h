#pragma once
// Runs a Python 3 fixture HTTP server for one test. The script must bind 127.0.0.1 on port 0 (a
// free port), print the port as its first stdout line and flush; every later stdout line of the form
// "REQ <METHOD> <path>" is recorded as a request. stop() (or the destructor) kills it.
//
//   FixtureServer server(FixtureServer::recordedServerScript(), {u"--root"_s, dir});
//   ASSERT_TRUE(server.start());
//   QUrl url = server.url(u"/logo.png"_s);              // http://127.0.0.1:<port>/logo.png
//   EXPECT_EQ(server.requests(), QStringList{u"GET /logo.png"_s});
//
// recordedServerScript() serves files under --root and, with --routes FILE, a JSON object
// {"/path": {"status": 404, "body": "text" | "file": "name", "headers": {"K": "V"}, "delay": 0.5}};
// "drip": 0.2 sends the body a byte at a time, that long before each byte;
// a route with "echo": true answers {"method", "path", "headers" (lower-cased names), "body"} as JSON.
// recordedServerArgs() writes such a file from a JSON text for you. With --tls CERT KEY it serves https
// (makeSelfSignedCertificate() makes a pair with openssl; trustCertificate() lets this process accept it).
// With --hold-tls a TLS handshake on the plain port is recorded as "TLS handshake" and never answered.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace marlune::test {

class FixtureServer {
public:
    FixtureServer(QString script, QStringList args = {});
    ~FixtureServer();
    FixtureServer(const FixtureServer &) = delete;
    FixtureServer &operator=(const FixtureServer &) = delete;

    // Starts the server and waits for its port; false if it did not come up.
    bool start();
    void stop();
    int port() const { return port_; }
    QUrl url(const QString &path = {}) const;
    // Requests seen so far ("GET /path"), after reading what the server printed.
    QStringList requests();
    void clearRequests();

    static QString recordedServerScript();
    // Writes `routesJson` to <dir>/routes.json and returns the arguments for recordedServerScript().
    static QStringList recordedServerArgs(const QString &dir, const QByteArray &routesJson);
    // Writes <dir>/cert.pem and <dir>/key.pem for 127.0.0.1, signed by nobody; false on failure.
    static bool makeSelfSignedCertificate(const QString &dir);
    // Makes this process trust the certificate in `certPem` for https from now on.
    static bool trustCertificate(const QString &certPem);

private:
    void readOutput();
    QString script_;
    QStringList args_;
    QProcess process_;
    QByteArray pending_;
    QStringList requests_;
    int port_ = 0;
};

} // namespace marlune::test
