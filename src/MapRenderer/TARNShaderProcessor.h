#pragma once

#include <QByteArray>
#include <QString>

using GLuint = unsigned int;
using GLenum = unsigned int;

// Compiles and links the renderer's GLSL ES programs. The sources ship with the
// application, so a program that does not build is a packaging fault: the processor logs
// "GLSL Program Error: ..." with the source and the driver's log, makes sure the message
// has reached the log, and ends the process with status 1.
class TARNShaderProcessor {
public:
    [[nodiscard]] GLuint buildProgram(const QByteArray& vertexSource, const QByteArray& fragmentSource);
    [[nodiscard]] GLuint buildShader(const QByteArray& source, GLenum shaderType);

    // Reads a shader source from the bundle's "shaders" folder; a missing file is the same
    // packaging fault as a source that does not compile.
    [[nodiscard]] static QByteArray bundleShaderSource(const QString& fileName);

private:
    [[noreturn]] static void stopWithProgramError(const QByteArray& source, const QByteArray& infoLog);
};
