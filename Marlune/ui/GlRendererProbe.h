#pragma once
// The OpenGL renderer's name a context on this display reports ("" when none can be made). Loads the
// OpenGL driver into the calling process, so the app leaves this to the probe program
// (marlune-gl-probe); see SceneGraphChoice.

#include <QByteArray>

namespace marlune::ui {

QByteArray probeGlRenderer();

} // namespace marlune::ui
