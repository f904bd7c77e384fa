// Private namespaces for one test process. enterNamespaces() makes the process its own mount
// namespace (plus whatever `extraFlags` asks: CLONE_NEWNET), with a user namespace that maps the
// test's user to root when it is not root already; mounts made afterwards stay in this process.
// Call it from the test's main before any thread starts.
//
// A test binary whose main calls enterPrivateMounts() can then give a folder a small tmpfs (a disk
// that fills up) or make it read-only, and skips with SKIP_WITHOUT_PRIVATE_MOUNTS() where the
// machine refuses namespaces.
#pragma once

#include <QString>

namespace marlune::test {

// Empty when the namespaces were entered, else why not.
QString enterNamespaces(int extraFlags = 0);

struct PrivateMounts {
    bool entered = false;
    QString problem; // why the namespace could not be entered
};
const PrivateMounts &enterPrivateMounts();
const PrivateMounts &privateMounts();

// A mount over a folder, undone when it goes (so the folder can be removed afterwards).
class ScopedMount {
public:
    // An empty tmpfs of at most `bytes`.
    static ScopedMount tmpfs(const QString &path, qint64 bytes);
    // The folder itself, read-only (a read-only bind mount).
    static ScopedMount readOnly(const QString &path);
    ScopedMount(ScopedMount &&other) noexcept;
    ScopedMount &operator=(ScopedMount &&) = delete;
    ~ScopedMount();
    // Why the mount could not be made; empty when it was.
    QString problem() const { return problem_; }

private:
    ScopedMount() = default;
    QString mounted_;
    QString problem_;
};

} // namespace marlune::test

// Skips the current test with the reason when the test process has no private mount namespace.
#define SKIP_WITHOUT_PRIVATE_MOUNTS()                                                                        \
    do {                                                                                                     \
        if (!::marlune::test::privateMounts().entered)                                                       \
            GTEST_SKIP() << "this test mounts file systems in its own mount namespace, and this machine "    \
                            "refuses one: "                                                                  \
                         << ::marlune::test::privateMounts().problem.toStdString();                          \
    } while (false)
