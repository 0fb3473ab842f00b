#pragma once

#include <QString>

using GLuint = unsigned int;
using GLint = int;

// One of the renderer's GLSL ES programs with the locations of its attributes and
// uniforms. Each subclass builds its own program in loadShader(); destruction deletes it
// (the owner destroys shaders with the GL context current).
class TARNShader {
public:
    TARNShader() = default;
    virtual ~TARNShader();
    TARNShader(const TARNShader&) = delete;
    TARNShader& operator=(const TARNShader&) = delete;

    virtual void loadShader() { }

    [[nodiscard]] GLuint program() const { return m_program; }
    [[nodiscard]] GLint position() const { return m_position; }
    [[nodiscard]] GLint texCoord() const { return m_texCoord; }
    [[nodiscard]] GLint color() const { return m_color; }
    [[nodiscard]] GLint uTexture() const { return m_uTexture; }
    [[nodiscard]] GLint uProjectionMatrix() const { return m_uProjectionMatrix; }

    // Uses the program and sets its projection (column-major 4×4) and sampler unit 0.
    void use(const float* projectionMatrix) const;

protected:
    // Builds the program from "<baseName>.vsh" and "<baseName>.fsh" in the bundle's shaders.
    void buildProgram(const QString& baseName);
    [[nodiscard]] GLint attributeLocation(const char* name) const;
    [[nodiscard]] GLint uniformLocation(const char* name) const;

    GLuint m_program = 0;
    GLint m_position = -1;
    GLint m_texCoord = -1;
    GLint m_color = -1;
    GLint m_uTexture = -1;
    GLint m_uProjectionMatrix = -1;
};

// Markers from the marker atlas.
class TARNAnnotationShader : public TARNShader {
public:
    void loadShader() override;
};

// Text labels: glyph atlas texels times the vertex colour.
class TARNLabelShader : public TARNShader {
public:
    void loadShader() override;
};

// Airline-logo labels from the logo atlas.
class TARNImageLabelShader : public TARNShader {
public:
    void loadShader() override;
};

// The selected aircraft's flight path, solid or dashed per vertex.
class TARNLineShader : public TARNShader {
public:
    void loadShader() override;
    [[nodiscard]] GLint type() const { return m_type; }
    [[nodiscard]] GLint uWireframe() const { return m_uWireframe; }

private:
    GLint m_type = -1;
    GLint m_uWireframe = -1;
};

// The day/night shade: flat colour per vertex, no texture.
class TARNDayNightShader : public TARNShader {
public:
    void loadShader() override;
};
