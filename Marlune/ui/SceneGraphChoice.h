#pragma once
// Picks Qt Quick's scene graph before the first window exists. The OpenGL scene graph redraws the
// whole window for every frame; where the OpenGL driver draws on the CPU (Mesa's llvmpipe or
// softpipe: virtual machines, remote sessions, X servers without a GPU) that costs far more than
// Qt Quick's software scene graph, which redraws only what changed. There the window uses the
// software one; a backend the user chose (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is left alone.
//
//   QGuiApplication app(argc, argv);
//   marlune::ui::chooseSceneGraph();   // before the first window

#include <QByteArray>

namespace marlune::ui {

// True for the renderer names (GL_RENDERER) of drivers that rasterise on the CPU.
bool isSoftwareRasteriser(const QByteArray &glRenderer);

// Answers the renderer it asked about ("" when the user chose a backend or OpenGL is missing).
QByteArray chooseSceneGraph();

} // namespace marlune::ui
