// A stand-in for the desktop's settings portal on the test's private session bus: it owns
// org.freedesktop.portal.Desktop and answers org.freedesktop.portal.Settings for the appearance
// colour scheme. Commands on standard input, one a line:
//   scheme N     the colour scheme becomes N and SettingChanged is sent
// It prints "READY" once it owns its name.
//   fake_portal [--scheme N] [--version1]      (--version1: only Read, as portals before version 2)
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

// Together with kKey this is the one setting that is answered; Portal::read refuses other pairs.
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// Holds the current scheme for both the bus calls and the commands. It is the object registered on
// the bus, but clients reach it through the adaptor attached as its child.
class Portal : public QObject {
    Q_OBJECT
public:
    uint scheme = 0;

    // With wrap set, the number comes back as a variant inside a variant, the form Read uses;
    // ReadOne passes false and returns a single variant.
    QDBusVariant read(const QString &nameSpace, const QString &key, const QDBusMessage &message, bool wrap) {
        if (nameSpace != kNamespace || key != kKey) {
            // Marks the reply as handled by hand, so QtDBus does not also send the return value.
            // The error is then the only answer and the empty variant is dropped.
            message.setDelayedReply(true);
            QDBusConnection::sessionBus().send(message.createErrorReply(
                QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting")));
            return {};
        }
        const QVariant value = QVariant::fromValue(scheme);
        return wrap ? QDBusVariant(QVariant::fromValue(QDBusVariant(value))) : QDBusVariant(value);
    }

Q_SIGNALS:
    void settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);
};

class SettingsV1 : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
    Q_PROPERTY(uint version READ version)
public:
    explicit SettingsV1(Portal *portal) : QDBusAbstractAdaptor(portal), portal_(portal) {
        // Relayed by hand because the two signal names differ in the case of their first letter,
        // and automatic relaying matches by name.
        connect(portal, &Portal::settingChanged, this, &SettingsV1::SettingChanged);
        setAutoRelaySignals(false);
    }
    // Virtual so that the property declared in this class reports 2 when the adaptor is a
    // SettingsV2.
    virtual uint version() const { return 1; }
public Q_SLOTS:
    // QtDBus fills in the trailing message argument itself; callers pass only the two strings.
    QDBusVariant Read(const QString &nameSpace, const QString &key, const QDBusMessage &message) {
        return portal_->read(nameSpace, key, message, true);
    }
Q_SIGNALS:
    void SettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

protected:
    Portal *portal_;
};

class SettingsV2 : public SettingsV1 {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    using SettingsV1::SettingsV1;
    uint version() const override { return 2; }
public Q_SLOTS:
    QDBusVariant ReadOne(const QString &nameSpace, const QString &key, const QDBusMessage &message) {
        return portal_->read(nameSpace, key, message, false);
    }
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    qRegisterMetaType<QDBusVariant>(); // a signal argument of the relayed SettingChanged
    const QStringList args = app.arguments();
    Portal portal;
    // A trailing --scheme without a value is ignored, and text that is not a number gives 0.
    if (const qsizetype at = args.indexOf(QStringLiteral("--scheme")); at >= 0 && at + 1 < args.size())
        portal.scheme = args[at + 1].toUInt();
    // The portal owns the adaptor as its parent, so no pointer is kept.
    if (args.contains(QStringLiteral("--version1")))
        new SettingsV1(&portal);
    else
        new SettingsV2(&portal);

    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is registered before the name, so a client that waits for the name finds the
    // object already there.
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fprintf(stderr, "fake_portal: cannot own the portal name\n");
        return 1;
    }

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // Keeps an unfinished line between reads, since one read may end in the middle of a command.
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // Zero is the end of input; a read error ends the program in the same way.
        if (n <= 0) {
            app.quit(); // the test ended
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        // One read may bring several lines. From "scheme 1\nsch" the first line is carried out and
        // "sch" waits for its rest.
        while ((end = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = pending.left(end).trimmed().split(' ');
            pending.remove(0, end + 1);
            // Other lines are skipped without a message, as is a command with two spaces, which
            // splits into three words.
            if (words.size() == 2 && words[0] == "scheme") {
                // Stored before the signal goes out, so a client that reads on receiving it gets
                // the new value. The signal is sent even when the number is the same as before.
                portal.scheme = words[1].toUInt();
                Q_EMIT portal.settingChanged(kNamespace, kKey,
                                             QDBusVariant(QVariant::fromValue(portal.scheme)));
            }
        }
    });
    std::printf("READY\n");
    // Output to a pipe is buffered, so without the flush a waiting test might not see the line
    // while the event loop runs.
    std::fflush(stdout);
    return app.exec();
}

#include "FakePortal.moc"
