#include <MapRenderer/TARNShaderProcessor.h>

#include <MapRenderer/MapRendererLogging.h>
#include <MapRenderer/TARNGLFunctions.h>

#include <Platform/Foundation/ApplicationPaths.h>

#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kMaxInfoLogLength = 1024;

// The driver's log of a shader or program, at most kMaxInfoLogLength characters.
template <typename ReadLog> QByteArray infoLog(GLuint object, ReadLog readLog)
{
    QByteArray log(kMaxInfoLogLength, '\0');
    GLsizei length = 0;
    (currentGLFunctions()->*readLog)(object, kMaxInfoLogLength, &length, log.data());
    log.truncate(length);
    return log;
}

} // namespace

GLuint TARNShaderProcessor::buildProgram(const QByteArray& vertexSource, const QByteArray& fragmentSource)
{
    const GLuint vertexShader = buildShader(vertexSource, GL_VERTEX_SHADER);
    const GLuint fragmentShader = buildShader(fragmentSource, GL_FRAGMENT_SHADER);

    auto* f = currentGLFunctions();
    const GLuint program = f->glCreateProgram();
    f->glAttachShader(program, vertexShader);
    f->glAttachShader(program, fragmentShader);
    f->glLinkProgram(program);

    GLint linked = GL_FALSE;
    f->glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
        stopWithProgramError(vertexSource, infoLog(program, &QOpenGLFunctions::glGetProgramInfoLog));
    // The program keeps what it needs of them.
    f->glDeleteShader(vertexShader);
    f->glDeleteShader(fragmentShader);
    return program;
}

GLuint TARNShaderProcessor::buildShader(const QByteArray& source, GLenum shaderType)
{
    auto* f = currentGLFunctions();
    const GLuint shader = f->glCreateShader(shaderType);
    const char* text = source.constData();
    const GLint length = GLint(source.size());
    f->glShaderSource(shader, 1, &text, &length);
    f->glCompileShader(shader);

    GLint compiled = GL_FALSE;
    f->glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE)
        stopWithProgramError(source, infoLog(shader, &QOpenGLFunctions::glGetShaderInfoLog));
    return shader;
}

QByteArray TARNShaderProcessor::bundleShaderSource(const QString& fileName)
{
    const QString path = sv::ApplicationPaths::bundleFile(QStringLiteral("shaders/") + fileName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        stopWithProgramError(QByteArray("missing shader file ") + path.toUtf8(), file.errorString().toUtf8());
    return file.readAll();
}

void TARNShaderProcessor::stopWithProgramError(const QByteArray& source, const QByteArray& infoLog)
{
    // Logged as one message so that the reason travels with the stop, whatever handler the
    // log goes to; both standard streams are flushed before the process ends.
    qCCritical(lcMapRenderer).noquote() << QStringLiteral("GLSL Program Error: %1").arg(QString::fromUtf8(source))
                                        << "\n"
                                        << QString::fromUtf8(infoLog);
    std::fwrite(infoLog.constData(), 1, size_t(infoLog.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(1);
}
