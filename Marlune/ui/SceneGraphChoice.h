#pragma once
// Picks Qt Quick's scene graph before the first window exists. The OpenGL scene graph redraws the
// whole window for every frame; where the OpenGL driver draws on the CPU (Mesa's llvmpipe or
// softpipe: virtual machines, remote sessions, X servers without a GPU) that costs far more than
// Qt Quick's software scene graph, which redraws only what changed. There the window uses the
// software one; a backend the user chose (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is left alone.
//
// Asking the driver for its name means making an OpenGL context, which loads the driver (for
// llvmpipe: Mesa and LLVM, some 130 ms and 50 MB that stay mapped). So the app never asks in its own
// process: the answer is remembered per driver fingerprint in the cache folder, and on a miss a
// short-lived probe program asks while the app goes on starting.
//
//   QGuiApplication app(argc, argv);
//   marlune::ui::SceneGraphChoice sceneGraph(probePath, cachePath);   // starts the probe on a miss
//   ...                                                               // the app's other start-up work
//   sceneGraph.apply();                                               // before the first window

#include <QByteArray>
#include <QString>

#include <memory>

class QProcess;

namespace marlune::ui {

// True for the renderer names (GL_RENDERER) of drivers that rasterise on the CPU.
bool isSoftwareRasteriser(const QByteArray &glRenderer);

// What decides which driver a context would get: the windowing platform, the X server and the
// extensions it offers, the render devices' kernel drivers, the OpenGL libraries installed (their
// files' identity, which changes with each driver update) and the environment variables that steer
// them. Needs the QGuiApplication.
QByteArray driverFingerprint();

class SceneGraphChoice {
public:
    // `probeProgram` prints probeGlRenderer()'s answer (GlRendererProbe.h) on one line; `cacheFile`
    // keeps the answers per fingerprint. Starts the probe when the answer for this fingerprint is not cached.
    SceneGraphChoice(const QString &probeProgram, const QString &cacheFile);
    ~SceneGraphChoice();
    SceneGraphChoice(const SceneGraphChoice &) = delete;
    SceneGraphChoice &operator=(const SceneGraphChoice &) = delete;

    // Sets the scene graph (waiting for the probe when one runs; a probe that fails or hangs counts
    // as no OpenGL, and is asked again at the next start) and answers the renderer's name. With the
    // software scene graph, frames are drawn as soon as a change asks for one
    // (QT_QPA_UPDATE_IDLE_TIME=0 unless set).
    QByteArray apply();

    // Whether the constructor started the probe (no cached answer).
    bool probing() const { return probe_ != nullptr; }

private:
    QString cacheFile_;
    QByteArray fingerprint_;
    bool userChose_ = false;
    bool decided_ = false;
    QByteArray renderer_;
    std::unique_ptr<QProcess> probe_;
};

} // namespace marlune::ui
