#include <LiveTraffic/TARNAnnotation.h>

#include <LiveTraffic/TARNRendererServices.h>

#include <Platform/Foundation/DispatchQueue.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {
std::atomic<TARNRendererServices*> g_rendererServices { nullptr };
}

void TARNRendererServices::install(TARNRendererServices* services)
{
    g_rendererServices.store(services, std::memory_order_release);
}

TARNRendererServices* TARNRendererServices::shared()
{
    return g_rendererServices.load(std::memory_order_acquire);
}

TARNMatrix4 TARNMatrix4::translation(float x, float y, float z)
{
    TARNMatrix4 result;
    result.m[12] = x;
    result.m[13] = y;
    result.m[14] = z;
    return result;
}

TARNMatrix4 TARNMatrix4::scaling(float x, float y, float z)
{
    TARNMatrix4 result;
    result.m[0] = x;
    result.m[5] = y;
    result.m[10] = z;
    return result;
}

TARNMatrix4 TARNMatrix4::rotationZ(float radians)
{
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    TARNMatrix4 result;
    result.m[0] = c;
    result.m[1] = s;
    result.m[4] = -s;
    result.m[5] = c;
    return result;
}

TARNMatrix4 TARNMatrix4::operator*(const TARNMatrix4& other) const
{
    TARNMatrix4 result;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += at(row, k) * other.at(k, column);
            result.m[column * 4 + row] = sum;
        }
    }
    return result;
}

TARNAnnotation::TARNAnnotation() = default;
TARNAnnotation::~TARNAnnotation() = default;

void TARNAnnotation::setScreenPoint(const QPointF& point)
{
    const GLVector2 stored { float(point.x()), float(point.y()) };
    if (stored.x != m_screenPoint.x || stored.y != m_screenPoint.y)
        m_shouldUpdateVertices = true;
    m_screenPoint = stored;
}

void TARNAnnotation::setSize(const QSizeF& size)
{
    const GLVector2 stored { float(size.width()), float(size.height()) };
    if (stored.x != m_size.x || stored.y != m_size.y)
        m_shouldUpdateMatrix = true;
    m_size = stored;
}

void TARNAnnotation::setRotation(double rotation)
{
    if (rotation != m_rotation)
        m_shouldUpdateMatrix = true;
    m_rotation = rotation;
}

void TARNAnnotation::setAnimatedRotation(double rotation)
{
    if (rotation == animatedRotation())
        return;
    drawState().animatedRotation = rotation;
    m_shouldUseAnimatedRotation = true;
    m_shouldUpdateMatrix = true;
}

TARNAnnotationDrawState& TARNAnnotation::drawState()
{
    if (!m_draw) {
        m_draw = std::make_unique<TARNAnnotationDrawState>();
        m_shouldUpdateMatrix = true;
        m_shouldUpdateVertices = true;
        m_shouldUpdateTexCoords = true;
    }
    return *m_draw;
}

const GLQuad& TARNAnnotation::glQuad() const
{
    static const GLQuad empty {};
    return m_draw ? m_draw->quad : empty;
}

// The quad keeps the texture coordinates; the base marker has no image of its own to look up.
GLTexCoords TARNAnnotation::glTexCoords()
{
    const GLQuad& quad = glQuad();
    return { quad.bl.textureVertex, quad.br.textureVertex, quad.tl.textureVertex, quad.tr.textureVertex };
}

void TARNAnnotation::setGlTexCoords(const GLTexCoords& coords)
{
    GLQuad& quad = drawState().quad;
    quad.bl.textureVertex = coords.bl;
    quad.br.textureVertex = coords.br;
    quad.tl.textureVertex = coords.tl;
    quad.tr.textureVertex = coords.tr;
}

TARNMatrix4 TARNAnnotation::modelMatrix()
{
    TARNAnnotationDrawState& draw = drawState();
    if (m_shouldUpdateMatrix) {
        TARNMatrix4 matrix;
        if (!m_clampRotation) {
            const double heading = m_shouldUseAnimatedRotation ? draw.animatedRotation : m_rotation;
            if (heading != 0) {
                const auto angle = float(double(float(heading)) * -0.017453292519943295);
                matrix = TARNMatrix4::rotationZ(angle);
            }
        }
        const auto scale = float(this->scale());
        if (this->scale() != 1.0)
            matrix = matrix * TARNMatrix4::scaling(scale, scale, 0);
        const float width = m_size.x;
        const float height = m_size.y;
        matrix = matrix * TARNMatrix4::translation(-0.5f * width * scale, -0.5f * height * scale, 0);
        draw.matrix = matrix;
        m_shouldUpdateMatrix = false;
    }
    return TARNMatrix4::translation(m_screenPoint.x, m_screenPoint.y, 0) * draw.matrix;
}

const GLQuad& TARNAnnotation::quadWithViewportRect(const QRectF& viewport)
{
    GLQuad& quad = drawState().quad;
    if (m_shouldUpdateTexCoords) {
        const GLTexCoords coords = glTexCoords();
        quad.bl.textureVertex = coords.bl;
        quad.br.textureVertex = coords.br;
        quad.tl.textureVertex = coords.tl;
        quad.tr.textureVertex = coords.tr;
        m_shouldUpdateTexCoords = false;
    }
    if (!m_shouldUpdateVertices && !m_shouldUpdateMatrix)
        return quad;

    const TARNMatrix4 matrix = modelMatrix();
    const float width = m_size.x;
    const float height = m_size.y;
    const auto viewportHeight = float(viewport.height());
    auto project = [&](float x, float y) {
        const float X = matrix.at(0, 0) * x + matrix.at(0, 1) * y + matrix.at(0, 3);
        const float Y = matrix.at(1, 0) * x + matrix.at(1, 1) * y + matrix.at(1, 3);
        const float W = matrix.at(3, 0) * x + matrix.at(3, 1) * y + matrix.at(3, 3);
        return GLVector2 { X / W, viewportHeight - Y / W };
    };
    quad.bl.geometryVertex = project(0, 0);
    quad.br.geometryVertex = project(width, 0);
    quad.tl.geometryVertex = project(0, height);
    quad.tr.geometryVertex = project(width, height);
    m_shouldUpdateVertices = false;
    return quad;
}

QRectF TARNAnnotation::boundingBox()
{
    const TARNMatrix4 matrix = modelMatrix();
    const double a = matrix.at(0, 0), b = matrix.at(1, 0), c = matrix.at(0, 1), d = matrix.at(1, 1);
    const double tx = matrix.at(0, 3), ty = matrix.at(1, 3);
    const double w = m_size.x, h = m_size.y;
    const double xs[4] = { tx, a * w + tx, c * h + tx, a * w + c * h + tx };
    const double ys[4] = { ty, b * w + ty, d * h + ty, b * w + d * h + ty };
    const auto [minX, maxX] = std::minmax_element(std::begin(xs), std::end(xs));
    const auto [minY, maxY] = std::minmax_element(std::begin(ys), std::end(ys));
    return QRectF(*minX, *minY, *maxX - *minX, *maxY - *minY);
}

void TARNAnnotation::setCachedLabelQuads(std::unique_ptr<GLQuad[]> quads, int count)
{
    TARNAnnotationDrawState& draw = drawState();
    draw.labelQuads = std::move(quads);
    draw.labelQuadCount = draw.labelQuads ? count : 0;
}

void TARNAnnotation::didSelectAnnotation(TARNLiveTrafficContext&)
{
    m_selected = true;
    m_shouldUpdateTexCoords = true;
}

void TARNAnnotation::didDeselectAnnotation(TARNLiveTrafficContext&)
{
    m_selected = false;
    m_shouldUpdateTexCoords = true;
}

void TARNAnnotation::willBeRemovedFromQuadTree()
{
    if (!m_selected)
        return;
    TARNRendererServices* services = TARNRendererServices::shared();
    if (services && services->selectedAnnotation().get() == this)
        services->setSelectedAnnotation(nullptr);
}

double TARNAnnotation::animatedRotationWithProgress(double) const
{
    return m_rotation;
}

void TARNAnnotation::markDataUpdated()
{
    m_shouldUpdateMatrix = true;
    m_hasHadInitialDataUpdate = true;
}

GLTexCoords TARNAnnotation::texCoordsForAtlasEntry(const QString& name, bool fallBackToDefault)
{
    std::optional<TARNAtlasEntry> entry;
    if (TARNRendererServices* services = TARNRendererServices::shared()) {
        entry = services->annotationAtlasEntry(name);
        if (!entry && fallBackToDefault)
            entry = services->annotationAtlasEntry(QStringLiteral("B737"));
    }
    const TARNAtlasEntry e = entry.value_or(TARNAtlasEntry {});
    setSize(e.pixelSize);
    const QRectF& r = e.textureRect;
    const auto x = float(r.x()), y = float(r.y()), w = float(r.width()), h = float(r.height());
    GLTexCoords coords;
    coords.bl = { x, y + h };
    coords.br = { x + w, y + h };
    coords.tl = { x, y };
    coords.tr = { x + w, y };
    return coords;
}
