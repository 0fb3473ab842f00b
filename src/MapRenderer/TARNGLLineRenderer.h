#pragma once

#include <QRectF>
#include <QVector2D>
#include <QVector4D>

#include <memory>
#include <vector>

#include <MapRenderer/TARNStreamBuffers.h>

class TARNLineShader;

// One vertex of the flight-path line: position in view points (origin top-left), projective
// texture coordinate, colour and segment type (0 solid, 1 dashed). 40 bytes.
struct TARNLineVertex {
    float x = 0;
    float y = 0;
    float s = 0;
    float t = 0;
    float q = 0;
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
    float type = 0;
};
static_assert(sizeof(TARNLineVertex) == 40);

// Turns the selected aircraft's path, as screen points with colours and segment types,
// into one triangle strip: a quad per segment, mitred at its far end, a small triangle
// closing each join, and a dash texture that runs on without a break from segment to
// segment. Off-screen segments are left out and break the strip with a degenerate pair.
// GUI thread, map context current.
class TARNGLLineRenderer {
public:
    static constexpr float kLineWidth = 3.0f;
    static constexpr float kMiterLimit = 0.75f;

    TARNGLLineRenderer();
    ~TARNGLLineRenderer();
    TARNGLLineRenderer(const TARNGLLineRenderer&) = delete;
    TARNGLLineRenderer& operator=(const TARNGLLineRenderer&) = delete;

    // Builds the line program and the buffers; needs the context.
    void setupGL();
    void teardown();
    [[nodiscard]] TARNLineShader* shader() const { return m_shader.get(); }

    // Empties both lists, keeping their memory for the next frame.
    void reset();
    // Appends an input point; a repeat of the last point, or of the one before it, is dropped.
    void addPoint(QVector2D point, int type, QVector4D color);
    // Builds the strip for the view's bounds and uploads it; returns the index count.
    unsigned recalculateWithViewport(const QRectF& viewport);
    // Draws the uploaded strip with the dash texture bound on unit 0.
    void render();

    [[nodiscard]] QVector2D calculateUVForPoints(QVector2D p0, QVector2D p1);
    void createQuadWithUV(
        QVector2D uv, float type, QVector4D c1, QVector4D c2, QVector2D p0, QVector2D p1, QVector2D p2, QVector2D p3);

    [[nodiscard]] const std::vector<TARNLineVertex>& inputPoints() const { return m_points; }
    [[nodiscard]] const std::vector<TARNLineVertex>& triangleVertices() const { return m_triangles; }
    [[nodiscard]] const std::vector<unsigned>& triangleIndices() const { return m_indices; }
    [[nodiscard]] float currentTexOffset() const { return m_currentTexOffset; }

private:
    void appendTriangleVertex(const TARNLineVertex& vertex);

    float m_lineWidth = kLineWidth;
    float m_miterLimit = kMiterLimit;
    float m_currentTexOffset = 0;

    std::vector<TARNLineVertex> m_points;
    QRectF m_pointBounds;
    std::vector<TARNLineVertex> m_extended;
    std::vector<TARNLineVertex> m_triangles;
    std::vector<unsigned> m_indices;
    bool m_newStrip = false;

    std::unique_ptr<TARNLineShader> m_shader;
    TARNStreamBuffers m_buffers;
};
