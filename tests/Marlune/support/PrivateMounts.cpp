/*
 * Moves the test process into its own mount namespace and makes temporary mounts there.
 * enterPrivateMounts() tries this once and keeps the outcome in a shared state that
 * privateMounts() only reads. Each ScopedMount unmounts its folder when destroyed.
 */
#include "PrivateMounts.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#include <utility>

namespace marlune::test {

namespace {

bool writeFile(const char *path, const QByteArray &text) {
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QString lastError(const char *what) {
    return QString::fromLatin1(what) + u": " + QString::fromLocal8Bit(std::strerror(errno));
}

PrivateMounts &state() {
    static PrivateMounts mounts;
    return mounts;
}

} // namespace

QString enterNamespaces(int extraFlags) {
    // Read before unshare(): in a new user namespace without a mapping, these calls no longer give
    // the outside ids.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    int flags = CLONE_NEWNS | extraFlags;
    // Without root, a user namespace gives us root over the new namespaces only.
    if (uid != 0) flags |= CLONE_NEWUSER;
    if (::unshare(flags) != 0) return lastError("unshare");
    if (uid != 0) {
        // Without privileges, the kernel accepts gid_map only after setgroups has been denied, so
        // this order matters.
        writeFile("/proc/self/setgroups", "deny");
        writeFile("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1");
        writeFile("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1");
    }
    // Mounts made here stay in this process.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return lastError("mount --make-rprivate /");
    return {};
}

const PrivateMounts &enterPrivateMounts() {
    PrivateMounts &mounts = state();
    // A failed attempt is remembered as well and not repeated.
    if (mounts.entered || !mounts.problem.isEmpty()) return mounts;
    mounts.problem = enterNamespaces();
    mounts.entered = mounts.problem.isEmpty();
    return mounts;
}

const PrivateMounts &privateMounts() {
    return state();
}

ScopedMount ScopedMount::tmpfs(const QString &path, qint64 bytes) {
    ScopedMount mount;
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0)
        mount.problem_ = lastError("mount tmpfs");
    else
        mount.mounted_ = path;
    return mount;
}

ScopedMount ScopedMount::readOnly(const QString &path) {
    ScopedMount mount;
    const QByteArray target = QFile::encodeName(path);
    if (::mount(target.constData(), target.constData(), nullptr, MS_BIND, nullptr) != 0) {
        mount.problem_ = lastError("mount --bind");
        return mount;
    }
    // Set before the remount, so the destructor removes the bind mount even if making it read-only
    // fails.
    mount.mounted_ = path;
    // A bind mount ignores the read-only flag when first made, so a second call has to set it.
    if (::mount(nullptr, target.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        mount.problem_ = lastError("mount -o remount,bind,ro");
    return mount;
}

// Emptying the source leaves one owner, so the folder is unmounted once.
ScopedMount::ScopedMount(ScopedMount &&other) noexcept
    : mounted_(std::exchange(other.mounted_, {})), problem_(std::move(other.problem_)) {}

ScopedMount::~ScopedMount() {
    // MNT_DETACH takes the mount away even while files in it are open.
    if (!mounted_.isEmpty()) ::umount2(QFile::encodeName(mounted_).constData(), MNT_DETACH);
}

} // namespace marlune::test
