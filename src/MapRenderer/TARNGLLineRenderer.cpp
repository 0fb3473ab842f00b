#include <MapRenderer/TARNGLLineRenderer.h>

#include <MapRenderer/TARNShader.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <cmath>

namespace {

// Arrays grow in steps of a thousand entries, so a long path costs few reallocations.
constexpr size_t kGrowth = 1000;

template <typename T> void reserveStep(std::vector<T>& list)
{
    if (list.size() == list.capacity())
        list.reserve(list.capacity() + kGrowth);
}

QVector2D normalised(QVector2D v)
{
    const float length = v.length();
    return length > 0 ? v / length : QVector2D();
}

float cross(QVector2D a, QVector2D b)
{
    return a.x() * b.y() - a.y() * b.x();
}

QVector2D position(const TARNLineVertex& v)
{
    return { v.x, v.y };
}

TARNLineVertex makeVertex(QVector2D p, float s, float t, float q, QVector4D color, float type)
{
    return { p.x(), p.y(), s, t, q, color.x(), color.y(), color.z(), color.w(), type };
}

QVector4D colorOf(const TARNLineVertex& v)
{
    return { v.r, v.g, v.b, v.a };
}

} // namespace

TARNGLLineRenderer::TARNGLLineRenderer() = default;

TARNGLLineRenderer::~TARNGLLineRenderer() = default;

void TARNGLLineRenderer::setupGL()
{
    m_shader = std::make_unique<TARNLineShader>();
    m_shader->loadShader();
    m_buffers.create();
}

void TARNGLLineRenderer::teardown()
{
    m_buffers.destroy();
    m_shader.reset();
    m_points = {};
    m_extended = {};
    m_triangles = {};
    m_indices = {};
}

void TARNGLLineRenderer::reset()
{
    m_points.clear();
    m_pointBounds = QRectF();
    m_triangles.clear();
    m_indices.clear();
    m_newStrip = false;
    m_currentTexOffset = 0;
}

void TARNGLLineRenderer::addPoint(QVector2D point, int type, QVector4D color)
{
    const size_t count = m_points.size();
    if (count >= 1 && position(m_points[count - 1]) == point)
        return;
    if (count >= 2 && position(m_points[count - 2]) == point)
        return;
    reserveStep(m_points);
    m_points.push_back(makeVertex(point, 0, 0, 0, color, float(type)));
    m_pointBounds = m_pointBounds.united(QRectF(point.x(), point.y(), 1, 1));
}

void TARNGLLineRenderer::appendTriangleVertex(const TARNLineVertex& vertex)
{
    reserveStep(m_triangles);
    reserveStep(m_indices);
    m_triangles.push_back(vertex);
    const unsigned index = unsigned(m_triangles.size() - 1);
    // A flagged break joins the next vertex by a degenerate pair.
    if (m_newStrip && !m_indices.empty()) {
        m_indices.push_back(m_indices.back());
        m_indices.push_back(index);
        m_newStrip = false;
    }
    m_indices.push_back(index);
}

QVector2D TARNGLLineRenderer::calculateUVForPoints(QVector2D p0, QVector2D p1)
{
    const float u0 = m_currentTexOffset - std::floor(m_currentTexOffset);
    const float u1 = u0 + (p1 - p0).length() / (m_lineWidth * 4);
    m_currentTexOffset = u1;
    return { u0, u1 };
}

void TARNGLLineRenderer::createQuadWithUV(
    QVector2D uv, float type, QVector4D c1, QVector4D c2, QVector2D p0, QVector2D p1, QVector2D p2, QVector2D p3)
{
    // Projective texture mapping: each corner's q comes from where the diagonals cross, so
    // a trapezoid shows the dash without a seam along its diagonal.
    const QVector2D r = p2 - p0;
    const QVector2D q = p3 - p1;
    const float den = cross(r, q);
    if (den == 0)
        return;
    const float t = cross(p1 - p0, q) / den;
    const float s = cross(p1 - p0, r) / den;
    if (!(t > 0 && t < 1 && s > 0 && s < 1))
        return;
    const float u0 = uv.x();
    const float u1 = uv.y();
    float w = 1 / (1 - s);
    appendTriangleVertex(makeVertex(p1, u0 * w, w, w, c1, type));
    w = 1 / (1 - t);
    appendTriangleVertex(makeVertex(p0, u0 * w, 0, w, c1, type));
    w = 1 / t;
    appendTriangleVertex(makeVertex(p2, u1 * w, w, w, c2, type));
    w = 1 / s;
    appendTriangleVertex(makeVertex(p3, u1 * w, 0, w, c2, type));
}

unsigned TARNGLLineRenderer::recalculateWithViewport(const QRectF& viewport)
{
    m_currentTexOffset = 0;
    m_triangles.clear();
    m_indices.clear();
    m_newStrip = false;
    const size_t n = m_points.size();
    if (n < 2 || !m_pointBounds.intersects(viewport))
        return 0;

    // The path with a mirrored point before its start and after its end, so that the end
    // segments are mitred against a straight continuation.
    m_extended.resize(n + 2);
    for (size_t i = 0; i < n; ++i)
        m_extended[i + 1] = m_points[i];
    m_extended[0] = m_points[0];
    const QVector2D first = 2 * position(m_points[0]) - position(m_points[1]);
    m_extended[0].x = first.x();
    m_extended[0].y = first.y();
    m_extended[0].type = 1;
    m_extended[n + 1] = m_points[n - 1];
    const QVector2D last = 2 * position(m_points[n - 1]) - position(m_points[n - 2]);
    m_extended[n + 1].x = last.x();
    m_extended[n + 1].y = last.y();
    m_extended[n + 1].type = 1;

    const float h = m_lineWidth * 0.5f;
    for (size_t i = 0; i + 2 <= n; ++i) {
        const TARNLineVertex& va = m_extended[i];
        const TARNLineVertex& vb = m_extended[i + 1];
        const TARNLineVertex& vc = m_extended[i + 2];
        const TARNLineVertex& vd = m_extended[i + 3];
        const QVector2D a = position(va), b = position(vb), c = position(vc), d = position(vd);
        if (b == c)
            continue;
        if (!viewport.contains(b.toPointF()) && !viewport.contains(c.toPointF())) {
            m_newStrip = true;
            continue;
        }
        const QVector2D dirBC = normalised(c - b);
        // A point repeated across a skipped segment leaves no direction; carry this one.
        QVector2D dirAB = normalised(b - a);
        if (dirAB.isNull())
            dirAB = dirBC;
        QVector2D dirCD = normalised(d - c);
        if (dirCD.isNull())
            dirCD = dirBC;
        const QVector2D normAB = normalised({ -dirAB.y(), dirAB.x() });
        const QVector2D normBC = normalised({ -dirBC.y(), dirBC.x() });
        const QVector2D normCD = normalised({ -dirCD.y(), dirCD.x() });
        const QVector2D miter = normalised(normBC + normCD);

        const QVector4D colorB = colorOf(vb);
        if (QVector2D::dotProduct(dirAB, normBC) > 0) {
            appendTriangleVertex(makeVertex(b + h * normAB, 0, 0, 0, colorB, vb.type));
            appendTriangleVertex(makeVertex(b + h * normBC, 0, 0, 0, colorB, vb.type));
        } else {
            appendTriangleVertex(makeVertex(b - h * normBC, 0, 0, 0, colorB, vb.type));
            appendTriangleVertex(makeVertex(b - h * normAB, 0, 0, 0, colorB, vb.type));
        }
        appendTriangleVertex(makeVertex(b, 0, 0, 0, colorB, vb.type));

        QVector2D endDirection = miter;
        float endLength = 0;
        if (QVector2D::dotProduct(dirBC, dirCD) < -m_miterLimit || miter.isNull()) {
            endDirection = normBC;
            endLength = h;
        } else {
            endLength = h / QVector2D::dotProduct(normBC, miter);
        }
        const QVector2D uv = calculateUVForPoints(b, c);
        createQuadWithUV(uv, vb.type, colorB, colorOf(vc), b - h * normBC, b + h * normBC, c + endLength * endDirection,
            c - endLength * endDirection);
    }
    if (QOpenGLContext::currentContext() && m_buffers.isCreated()) {
        m_buffers.upload(
            m_triangles.data(), m_triangles.size() * sizeof(TARNLineVertex), m_indices.data(), m_indices.size());
        constexpr size_t stride = sizeof(TARNLineVertex);
        TARNStreamBuffers::setAttribute(m_shader->position(), 2, stride, offsetof(TARNLineVertex, x));
        TARNStreamBuffers::setAttribute(m_shader->texCoord(), 3, stride, offsetof(TARNLineVertex, s));
        TARNStreamBuffers::setAttribute(m_shader->color(), 4, stride, offsetof(TARNLineVertex, r));
        TARNStreamBuffers::setAttribute(m_shader->type(), 1, stride, offsetof(TARNLineVertex, type));
        m_buffers.release();
    }
    return unsigned(m_indices.size());
}

void TARNGLLineRenderer::render()
{
    if (m_indices.empty() || !m_buffers.isCreated())
        return;
    auto* f = QOpenGLContext::currentContext()->functions();
    // The dash texture is a power of two, so it may repeat along the line.
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    m_buffers.draw(m_indices.size());
}
