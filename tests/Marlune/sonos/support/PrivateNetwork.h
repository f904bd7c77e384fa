// A private network for one test process: its own network and mount namespaces, so fake speakers can
// listen on the speakers' fixed port 1400 at 127.0.0.2, 127.0.0.3, ... and the stream server on 8765
// while other tests run beside it. Entered by the speaker tests' main before any thread starts.
//
// Inside: "lo" up with multicast, and "lan0" (a dummy or veth link) with kLanAddress, listed after lo, so
// the first non-loopback address of the machine is one no fake speaker is reached through.
#pragma once

#include <QString>

namespace marlune::test {

inline const QString kLanAddress = QStringLiteral("10.77.0.5");

struct PrivateNetwork {
    bool entered = false;
    bool hasLan = false; // lan0 could be made
    QString problem;     // why the namespace could not be entered
};

// Enters the namespaces (once); the result says whether it worked.
const PrivateNetwork &enterPrivateNetwork();
const PrivateNetwork &privateNetwork();

// Mounts an empty /run in this process's mount namespace (daemons keep their pid files and sockets
// there); false when the namespace was not entered or the mount failed.
bool mountPrivateRun();

// Runs a command line through /bin/sh and answers its exit status (for setup steps such as `ip`).
int runShell(const QString &command);

} // namespace marlune::test

// Skips the current test with the reason when the test process has no private network.
#define SKIP_WITHOUT_PRIVATE_NETWORK()                                                                       \
    do {                                                                                                     \
        if (!::marlune::test::privateNetwork().entered)                                                      \
            GTEST_SKIP() << "speaker tests need a private network namespace, and this machine refuses one: " \
                         << ::marlune::test::privateNetwork().problem.toStdString();                         \
    } while (false)
