#pragma once

#include <QOpenGLContext>
#include <QOpenGLFunctions>

// The GL functions of the current context: every GL call of the renderer runs with the map's
// context current.
[[nodiscard]] inline QOpenGLFunctions* currentGLFunctions()
{
    return QOpenGLContext::currentContext()->functions();
}
