#include "SceneGraphChoice.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace marlune::ui {

bool isSoftwareRasteriser(const QByteArray &glRenderer) {
    const QByteArray name = glRenderer.toLower();
    return name.contains("llvmpipe") || name.contains("softpipe") || name.contains("software rasterizer") ||
           name.startsWith("swr");
}

QByteArray chooseSceneGraph() {
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return {};
    QByteArray renderer;
    QOpenGLContext context;
    QOffscreenSurface surface;
    if (context.create()) {
        surface.setFormat(context.format());
        surface.create();
        if (context.makeCurrent(&surface)) {
            if (const auto *name = context.functions()->glGetString(GL_RENDERER))
                renderer = reinterpret_cast<const char *>(name);
            context.doneCurrent();
        }
    }
    // Without a usable OpenGL the software scene graph is the only one that can draw.
    if (renderer.isEmpty() || isSoftwareRasteriser(renderer))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return renderer;
}

} // namespace marlune::ui
