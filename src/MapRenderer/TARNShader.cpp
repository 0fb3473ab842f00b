#include <MapRenderer/TARNShader.h>

#include <MapRenderer/TARNGLFunctions.h>
#include <MapRenderer/TARNShaderProcessor.h>

TARNShader::~TARNShader()
{
    if (m_program != 0 && QOpenGLContext::currentContext())
        currentGLFunctions()->glDeleteProgram(m_program);
}

void TARNShader::use(const float* projectionMatrix) const
{
    auto* f = currentGLFunctions();
    f->glUseProgram(m_program);
    if (m_uProjectionMatrix >= 0)
        f->glUniformMatrix4fv(m_uProjectionMatrix, 1, GL_FALSE, projectionMatrix);
    if (m_uTexture >= 0)
        f->glUniform1i(m_uTexture, 0);
}

void TARNShader::buildProgram(const QString& baseName)
{
    TARNShaderProcessor processor;
    m_program = processor.buildProgram(TARNShaderProcessor::bundleShaderSource(baseName + QStringLiteral(".vsh")),
        TARNShaderProcessor::bundleShaderSource(baseName + QStringLiteral(".fsh")));
}

GLint TARNShader::attributeLocation(const char* name) const
{
    return currentGLFunctions()->glGetAttribLocation(m_program, name);
}

GLint TARNShader::uniformLocation(const char* name) const
{
    return currentGLFunctions()->glGetUniformLocation(m_program, name);
}

void TARNAnnotationShader::loadShader()
{
    buildProgram(QStringLiteral("Annotation"));
    m_position = attributeLocation("a_position");
    m_texCoord = attributeLocation("a_texCoord");
    m_uProjectionMatrix = uniformLocation("u_projectionMatrix");
    m_uTexture = uniformLocation("u_texture");
}

void TARNLabelShader::loadShader()
{
    buildProgram(QStringLiteral("Label"));
    m_position = attributeLocation("a_position");
    m_texCoord = attributeLocation("a_texCoord");
    m_color = attributeLocation("a_color");
    m_uProjectionMatrix = uniformLocation("u_projectionMatrix");
    m_uTexture = uniformLocation("u_texture");
}

void TARNImageLabelShader::loadShader()
{
    buildProgram(QStringLiteral("ImageLabel"));
    m_position = attributeLocation("a_position");
    m_texCoord = attributeLocation("a_texCoord");
    m_uProjectionMatrix = uniformLocation("u_projectionMatrix");
    m_uTexture = uniformLocation("u_texture");
}

void TARNLineShader::loadShader()
{
    buildProgram(QStringLiteral("Line"));
    m_position = attributeLocation("a_position");
    m_color = attributeLocation("a_color");
    m_texCoord = attributeLocation("a_texCoord");
    m_type = attributeLocation("a_type");
    m_uWireframe = uniformLocation("u_renderWireframe");
    m_uTexture = uniformLocation("u_texture");
    m_uProjectionMatrix = uniformLocation("u_projectionMatrix");
}

void TARNDayNightShader::loadShader()
{
    buildProgram(QStringLiteral("DayNight"));
    m_position = attributeLocation("a_position");
    m_color = attributeLocation("a_color");
    m_uProjectionMatrix = uniformLocation("u_projectionMatrix");
}
