/*
 * Decides from the OpenGL renderer's name whether Qt Quick has to draw in software. The
 * constructor looks for a fingerprint of display, devices, driver files and environment in a cache
 * file and, when it is not there, starts the probe program, which works while the caller goes on.
 * apply() collects the answer, stores it and sets the graphics API. The application object must
 * exist before construction, or the fingerprint lacks the display, and apply() must run before the
 * first QQuickWindow is made.
 */
#include "SceneGraphChoice.h"

#include "GlRendererProbe.h"

#include "Marlune/platform/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>

Q_LOGGING_CATEGORY(lcSceneGraph, "marlune.ui.scenegraph")

namespace marlune::ui {

namespace {

// Counted from the wait in apply(), not from the start of the probe.
constexpr int kProbeTimeoutMs = 15000;
constexpr int kCachedEntries = 8; // one per display and driver the user starts the app on

// The OpenGL libraries whose files change when the driver is updated or replaced.
const char *const kGlLibraries[] = {"libGL.so.1",         "libGLX.so.0",       "libEGL.so.1",
                                    "libGLX_mesa.so.0",   "libEGL_mesa.so.0",  "libGLX_nvidia.so.0",
                                    "libEGL_nvidia.so.0", "libgallium_dri.so", "dri/swrast_dri.so"};
// The environment variables that steer which driver Mesa, glvnd and Qt pick.
const char *const kDriverVariables[] = {"LIBGL_ALWAYS_SOFTWARE",
                                        "LIBGL_ALWAYS_INDIRECT",
                                        "GALLIUM_DRIVER",
                                        "MESA_LOADER_DRIVER_OVERRIDE",
                                        "LIBGL_DRIVERS_PATH",
                                        "__GLX_VENDOR_LIBRARY_NAME",
                                        "__EGL_VENDOR_LIBRARY_FILENAMES",
                                        "DRI_PRIME",
                                        "QT_XCB_GL_INTEGRATION",
                                        "QT_OPENGL",
                                        "QT_QPA_PLATFORM",
                                        "LD_LIBRARY_PATH",
                                        "WAYLAND_DISPLAY"};

// The canonical path follows links, so a library link turned to another file changes the text;
// size and modification time catch a file overwritten in place. A missing file gives an empty
// text.
QByteArray fileIdentity(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists()) return {};
    return info.canonicalFilePath().toUtf8() + ' ' + QByteArray::number(info.size()) + ' ' +
           QByteArray::number(info.lastModified().toMSecsSinceEpoch());
}

// The folder the system's shared libraries are in (where QtGui was loaded from).
QString libraryFolder() {
    Dl_info info{};
    // dladdr names the loaded object that holds the given address; without an answer the folder
    // stays empty.
    if (dladdr(reinterpret_cast<const void *>(&QGuiApplication::platformName), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalPath();
    return {};
}

// Vendor, release and extensions of the X server, so that another display gets its own cache
// entry. Empty on other platforms, such as Wayland.
QByteArray x11ServerIdentity() {
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    if (!display) return {};
    QByteArray out = QByteArray(ServerVendor(display)) + ' ' + QByteArray::number(VendorRelease(display));
    int count = 0;
    if (char **names = XListExtensions(display, &count)) {
        QByteArrayList extensions;
        for (int i = 0; i < count; ++i)
            extensions.append(names[i]);
        // The list belongs to Xlib and is freed only after each name was copied into a QByteArray.
        XFreeExtensionList(names);
        // Sorted so that the order in which the server lists them cannot change the fingerprint.
        std::sort(extensions.begin(), extensions.end());
        out += ' ' + extensions.join(',');
    }
    return out;
}

QByteArray renderDevices() {
    QByteArray out;
    const QDir drm(QStringLiteral("/sys/class/drm"));
    // Listed by name to keep the text the same from start to start; a machine with two render
    // nodes gives two lines.
    for (const QString &node :
         drm.entryList({QStringLiteral("renderD*")}, QDir::AllEntries | QDir::System, QDir::Name)) {
        const QString device = drm.filePath(node) + QStringLiteral("/device/");
        QFile vendor(device + QStringLiteral("vendor")), model(device + QStringLiteral("device"));
        // The driver link resolves to the kernel driver bound to the device, so a switch of driver
        // shows even when the card stays the same. An id file that cannot be read is left out.
        out +=
            node.toUtf8() + ' ' + QFileInfo(device + QStringLiteral("driver")).canonicalFilePath().toUtf8();
        if (vendor.open(QIODevice::ReadOnly)) out += ' ' + vendor.readAll().trimmed();
        if (model.open(QIODevice::ReadOnly)) out += ' ' + model.readAll().trimmed();
        out += '\n';
    }
    return out;
}

struct CacheEntry {
    QByteArray fingerprint;
    QByteArray renderer;
};

// One line per fingerprint: its hash, a tab, the renderer's name (empty: no OpenGL).
QList<CacheEntry> readCache(const QString &path) {
    QFile file(path);
    QList<CacheEntry> entries;
    if (!file.open(QIODevice::ReadOnly)) return entries;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        // Skips the empty piece after the last newline and lines without a tab or a fingerprint. A
        // line ending right after its tab is kept: its empty name is a valid answer.
        if (tab > 0) entries.append({line.left(tab), line.mid(tab + 1)});
    }
    return entries;
}

// Reads the file again, drops an older entry of the same fingerprint and puts the new one first.
void writeCache(const QString &path, const QByteArray &fingerprint, const QByteArray &renderer) {
    QList<CacheEntry> entries = readCache(path);
    entries.removeIf([&](const CacheEntry &entry) { return entry.fingerprint == fingerprint; });
    entries.prepend({fingerprint, renderer});
    QByteArray bytes;
    // With eight other entries stored, the new one makes nine and the last is lost. The order is
    // that of writing: a lookup does not move an entry forward.
    for (qsizetype i = 0; i < std::min<qsizetype>(entries.size(), kCachedEntries); ++i)
        bytes += entries[i].fingerprint + '\t' + entries[i].renderer + '\n';
    // A failed write costs only the saved answer; the one in memory still serves this run.
    if (!app::paths::writePrivateFile(path, bytes)) qCWarning(lcSceneGraph) << "cannot write" << path;
}

} // namespace

// Compared in lower case; "swr" counts only at the start, not inside another name. An empty name
// gives false, so apply() tests for that itself.
bool isSoftwareRasteriser(const QByteArray &glRenderer) {
    const QByteArray name = glRenderer.toLower();
    return name.contains("llvmpipe") || name.contains("softpipe") || name.contains("software rasterizer") ||
           name.startsWith("swr");
}

// Collects labelled lines and hashes them, so a change in one of them leads to a new fingerprint
// and a new probe.
QByteArray driverFingerprint() {
    QByteArray key = "platform " + QGuiApplication::platformName().toUtf8() + '\n';
    key += "server " + x11ServerIdentity() + '\n';
    key += renderDevices();
    const QString folder = libraryFolder();
    for (const char *library : kGlLibraries)
        key += QByteArray(library) + ' ' + fileIdentity(folder + u'/' + QLatin1String(library)) + '\n';
    // A variable set to an empty text still adds a line and so differs from one that is not set.
    for (const char *variable : kDriverVariables)
        if (qEnvironmentVariableIsSet(variable)) key += QByteArray(variable) + '=' + qgetenv(variable) + '\n';
    // Hexadecimal digits hold no tab or newline, which the cache uses as separators.
    return QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
}

SceneGraphChoice::SceneGraphChoice(const QString &probeProgram, const QString &cacheFile)
    : cacheFile_(cacheFile) {
    // Being set is enough, whatever the value. Then nothing is fingerprinted or probed, and
    // apply() leaves the graphics API alone.
    userChose_ =
        qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND");
    if (userChose_) return;
    fingerprint_ = driverFingerprint();
    for (const CacheEntry &entry : readCache(cacheFile_)) {
        if (entry.fingerprint == fingerprint_) {
            // With the answer known, apply() neither waits nor writes the cache.
            decided_ = true;
            renderer_ = entry.renderer;
            return;
        }
    }
    // probe_ stays null here, which is how apply() knows to ask in this process.
    if (!QFileInfo(probeProgram).isExecutable()) {
        qCWarning(lcSceneGraph) << "no probe program at" << probeProgram << "- asking in this process";
        return;
    }
    probe_ = std::make_unique<QProcess>();
    // The probe's error output goes straight to that of the app; its standard output is kept for
    // apply() to read as the answer.
    probe_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe_->start(probeProgram, {});
}

// A probe may still run when apply() was not called; it is killed and given up to a second to end.
SceneGraphChoice::~SceneGraphChoice() {
    if (probe_ && probe_->state() != QProcess::NotRunning) {
        probe_->kill();
        probe_->waitForFinished(1000);
    }
}

// Returns the renderer's name, or an empty text both when the user chose and when there is no
// usable OpenGL. A second call reuses the first decision.
QByteArray SceneGraphChoice::apply() {
    if (userChose_) return {};
    if (!decided_) {
        if (probe_) {
            const bool answered = probe_->waitForFinished(kProbeTimeoutMs) &&
                                  probe_->exitStatus() == QProcess::NormalExit && probe_->exitCode() == 0;
            if (answered) {
                // An empty output from a probe that ended well means no OpenGL, and is cached like
                // a name.
                renderer_ = probe_->readAllStandardOutput().trimmed();
                writeCache(cacheFile_, fingerprint_, renderer_);
            } else {
                // A driver that crashes or hangs the probe would do the same to the window.
                qCWarning(lcSceneGraph) << "the OpenGL probe gave no answer:" << probe_->errorString();
                // Ends a probe that still hangs. Nothing is cached on this path, so the next start
                // probes again, while this run takes the empty name and draws in software.
                probe_->kill();
                renderer_.clear();
            }
        } else {
            // Loads the driver into this process; caching the result spares later starts with the
            // same fingerprint from doing so.
            renderer_ = probeGlRenderer();
            writeCache(cacheFile_, fingerprint_, renderer_);
        }
        decided_ = true;
    }
    // Without a usable OpenGL the software scene graph is the only one that can draw.
    if (renderer_.isEmpty() || isSoftwareRasteriser(renderer_)) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        // It draws a frame only when something changed; drawn at once rather than after the 5 ms Qt
        // otherwise waits for more changes, a tab change shows in half the time.
        if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME")) qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    }
    return renderer_;
}

} // namespace marlune::ui
