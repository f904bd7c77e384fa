/*
 * Makes a short-lived context current on an offscreen surface and copies the driver's renderer
 * string; a step that fails leaves the result empty.
 */
#include "GlRendererProbe.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace marlune::ui {

QByteArray probeGlRenderer() {
    QByteArray renderer;
    QOpenGLContext context;
    QOffscreenSurface surface;
    if (context.create()) {
        // The surface takes the format the context really got, since makeCurrent needs the two to
        // be compatible.
        surface.setFormat(context.format());
        surface.create();
        if (context.makeCurrent(&surface)) {
            if (const auto *name = context.functions()->glGetString(GL_RENDERER))
                renderer = reinterpret_cast<const char *>(name);
            context.doneCurrent();
        }
    }
    // The name has to stay on one line, because the cache in SceneGraphChoice ends an entry at a
    // newline.
    return renderer.replace('\n', ' ');
}

} // namespace marlune::ui
