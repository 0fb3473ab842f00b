#include <MapRenderer/TARNGLLabelRenderer.h>

#include <MapRenderer/TARNAtlasManager.h>
#include <MapRenderer/TARNGLTextRenderer.h>
#include <MapRenderer/TARNShader.h>

#include <Application/TARNSettingsManager.h>
#include <LiveTraffic/TARNPlane.h>

#include <QMap>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const QString kLogoAtlasTexture = QStringLiteral("TARNImageLabelTextureAtlasName");
const QSizeF kLogoAtlasSize(1024, 512);
constexpr double kLabelGap = 5; // points between a marker's lower edge and its label
constexpr double kLogoHeight = 20;
constexpr GLColor kNoColor {};

bool logoLabelsWanted()
{
    return TARNSettingsManager::sharedInstance().planeLabelContent() == PlaneLabelContent::airlineLogo;
}

// The top edge of a marker's label, top-down: 5 points below the marker's lower edge.
double labelTop(const TARNAnnotation& marker, double viewHeight)
{
    return viewHeight - (marker.screenPoint().y() - (marker.size().height() * 0.5 + kLabelGap));
}

} // namespace

void fillQuadStripIndices(std::vector<unsigned>& indices, size_t quadCount)
{
    indices.clear();
    if (quadCount == 0)
        return;
    indices.reserve(quadCount * 6);
    for (size_t k = 0; k < quadCount; ++k) {
        const unsigned base = unsigned(4 * k);
        indices.insert(indices.end(), { base, base + 1, base + 2, base + 3 });
        if (k + 1 < quadCount)
            indices.insert(indices.end(), { base + 3, base + 4 });
    }
}

TARNGLLabelRenderer::TARNGLLabelRenderer() = default;

TARNGLLabelRenderer::~TARNGLLabelRenderer() = default;

void TARNGLLabelRenderer::setupGL()
{
    m_buffers.create();
    m_labelShader = std::make_unique<TARNLabelShader>();
    m_labelShader->loadShader();
    m_imageLabelShader = std::make_unique<TARNImageLabelShader>();
    m_imageLabelShader->loadShader();
    m_textRenderer = std::make_unique<TARNGLTextRenderer>(TARNAtlasManager::sharedInstance().glyphAtlasMetadata());
}

void TARNGLLabelRenderer::teardown()
{
    m_labelShader.reset();
    m_imageLabelShader.reset();
    m_buffers.destroy();
}

TARNShader* TARNGLLabelRenderer::activeLabelShader() const
{
    if (logoLabelsWanted())
        return m_imageLabelShader.get();
    return m_labelShader.get();
}

QString TARNGLLabelRenderer::activeTextureName() const
{
    return logoLabelsWanted() ? kLogoAtlasTexture : QString::fromLatin1(TARNAtlasManager::kGlyphTextureAtlasName);
}

unsigned TARNGLLabelRenderer::generateLabelsForAnnotations(
    const std::vector<TARNAnnotationPtr>& annotations, QSizeF viewSize, double screenScale)
{
    if (logoLabelsWanted())
        return generateImageLabelsForAnnotations(annotations, viewSize, screenScale);
    return generateTextLabelsForAnnotations(annotations, viewSize);
}

unsigned TARNGLLabelRenderer::generateTextLabelsForAnnotations(
    const std::vector<TARNAnnotationPtr>& annotations, QSizeF viewSize)
{
    m_quads.clear();
    for (const TARNAnnotationPtr& marker : annotations) {
        const TARNLabelContent content = marker->labelContent();
        const QString* text = std::get_if<QString>(&content);
        if (!text)
            continue;
        if (marker->shouldUpdateLabelVertices() || !marker->cachedLabelQuads()) {
            int count = 0;
            QRectF rect;
            const GLQuad* quads = m_textRenderer->generateCoordsForString(*text, QPointF(0, 0), count, rect);
            auto copy = std::make_unique<GLQuad[]>(size_t(count));
            std::copy(quads, quads + count, copy.get());
            marker->setCachedLabelQuads(std::move(copy), count);
            marker->setCachedLabelRect(rect);
            marker->setShouldUpdateLabelVertices(false);
        }
        const float dx = float(std::floor(marker->screenPoint().x()));
        const float dy = float(std::floor(labelTop(*marker, viewSize.height())));
        const GLQuad* quads = marker->cachedLabelQuads();
        // Background first, then the glyphs, so the text lies on top.
        for (int i = marker->numCachedLabelQuads() - 1; i >= 0; --i) {
            GLQuad quad = quads[i];
            for (GLQuadVertex* v : { &quad.bl, &quad.br, &quad.tl, &quad.tr }) {
                v->geometryVertex.x += dx;
                v->geometryVertex.y += dy;
            }
            m_quads.push_back(quad);
        }
    }
    return upload(*m_labelShader, true);
}

unsigned TARNGLLabelRenderer::generateImageLabelsForAnnotations(
    const std::vector<TARNAnnotationPtr>& annotations, QSizeF viewSize, double screenScale)
{
    // The logos of this frame, one per airline.
    m_frameLogos.clear();
    bool rebuild = false;
    const QHash<QString, QImage> cached = cachedImageLabels();
    for (const TARNAnnotationPtr& marker : annotations) {
        if (!marker->isPlane())
            continue;
        const TARNLabelContent content = marker->labelContent();
        const QImage* logo = std::get_if<QImage>(&content);
        if (!logo || logo->isNull())
            continue;
        const QString code = static_cast<TARNPlane&>(*marker).airlineICAO();
        if (m_frameLogos.contains(code))
            continue;
        m_frameLogos.insert(code, *logo);
        rebuild = rebuild || !cached.contains(code);
    }
    if (rebuild) {
        QHash<QString, TARNAtlasRect> coords;
        QMap<QString, QImage> images;
        for (auto it = m_frameLogos.cbegin(); it != m_frameLogos.cend(); ++it)
            images.insert(it.key(), it.value());
        TARNAtlasManager::sharedInstance().generateAtlasWithName(kLogoAtlasTexture, kLogoAtlasSize, screenScale, coords,
            images, [](QPainter& painter, QHash<QString, TARNAtlasRect>& container, QSizeF size, double&, double& y) {
                TARNAtlasManager::recordBackgroundPieces(container, size);
                QPainterPath path;
                path.addRoundedRect(QRectF(0, 0, 5, 5), 2, 2);
                painter.fillPath(path, QColor::fromRgbF(1, 1, 1, 0.9f));
                y += 7;
            });
        QMutexLocker lock(&m_cacheMutex);
        m_cachedImageLabels = m_frameLogos;
        m_imageLabelAtlasCoords = coords;
        ++m_logoAtlasBuilds;
    }

    m_quads.clear();
    const QHash<QString, TARNAtlasRect> coords = imageLabelAtlasCoords();
    const double maxWidth = screenScale == 1.0 ? 60 : 40;
    static const char* const kPieces[9]
        = { "bg_tl", "bg_tm", "bg_tr", "bg_ml", "bg_mm", "bg_mr", "bg_bl", "bg_bm", "bg_br" };
    for (const TARNAnnotationPtr& marker : annotations) {
        if (!marker->isPlane())
            continue;
        const auto entry = coords.constFind(static_cast<TARNPlane&>(*marker).airlineICAO());
        if (entry == coords.cend())
            continue;
        const double w = entry->size.width();
        const double h = entry->size.height();
        if (w <= 0 || h <= 0)
            continue;
        // Aspect kept, within maxWidth × 20 points.
        const double f = std::min(maxWidth / w, kLogoHeight / h);
        const double logoW = std::ceil(w * f);
        const double logoH = std::ceil(h * f);
        const double x0 = marker->screenPoint().x() - (logoW + 4) * 0.5;
        const double y0 = labelTop(*marker, viewSize.height());
        const double columns[4]
            = { std::floor(x0), std::floor(x0 + 2), std::floor(x0 + 2 + logoW), std::floor(x0 + 4 + logoW) };
        const double rows[4]
            = { std::floor(y0), std::floor(y0 + 2), std::floor(y0 + 2 + logoH), std::floor(y0 + 4 + logoH) };
        for (int i = 0; i < 9; ++i) {
            const int row = i / 3;
            const int column = i % 3;
            m_quads.push_back(
                quadForRect(QRectF(QPointF(columns[column], rows[row]), QPointF(columns[column + 1], rows[row + 1])),
                    coords.value(QLatin1String(kPieces[i])).glCoords, kNoColor));
        }
        m_quads.push_back(
            quadForRect(QRectF(QPointF(columns[1], rows[1]), QPointF(columns[2], rows[2])), entry->glCoords, kNoColor));
    }
    return upload(*m_imageLabelShader, false);
}

unsigned TARNGLLabelRenderer::upload(const TARNShader& shader, bool withColor)
{
    fillQuadStripIndices(m_indices, m_quads.size());
    if (m_indices.empty() || !m_buffers.isCreated())
        return unsigned(m_indices.size());
    m_buffers.upload(m_quads.data(), m_quads.size() * sizeof(GLQuad), m_indices.data(), m_indices.size());
    constexpr size_t stride = sizeof(GLQuadVertex);
    TARNStreamBuffers::setAttribute(shader.position(), 2, stride, offsetof(GLQuadVertex, geometryVertex));
    TARNStreamBuffers::setAttribute(shader.texCoord(), 2, stride, offsetof(GLQuadVertex, textureVertex));
    if (withColor)
        TARNStreamBuffers::setAttribute(shader.color(), 4, stride, offsetof(GLQuadVertex, color));
    m_buffers.release();
    return unsigned(m_indices.size());
}

void TARNGLLabelRenderer::draw(const float* projectionMatrix, unsigned indexCount)
{
    TARNShader* shader = activeLabelShader();
    if (!shader || indexCount == 0)
        return;
    shader->use(projectionMatrix);
    m_buffers.draw(indexCount);
    QOpenGLContext::currentContext()->functions()->glUseProgram(0);
}

QHash<QString, QImage> TARNGLLabelRenderer::cachedImageLabels() const
{
    QMutexLocker lock(&m_cacheMutex);
    return m_cachedImageLabels;
}

QHash<QString, TARNAtlasRect> TARNGLLabelRenderer::imageLabelAtlasCoords() const
{
    QMutexLocker lock(&m_cacheMutex);
    return m_imageLabelAtlasCoords;
}
