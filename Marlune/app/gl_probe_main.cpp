// marlune-gl-probe: prints the renderer's name an OpenGL context on this display reports, on one line
// (empty when none can be made). `marlune` runs it when it has no remembered answer for the display
// and driver, so the OpenGL driver is never loaded into the app only to be asked its name.
#include "Marlune/ui/GlRendererProbe.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QByteArray renderer = marlune::ui::probeGlRenderer();
    std::printf("%s\n", renderer.constData());
    return std::fflush(stdout) == 0 ? 0 : 1;
}
