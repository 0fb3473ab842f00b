#include <MapRenderer/TARNGLTextRenderer.h>

#include <MapRenderer/TARNAtlasManager.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr GLColor kGlyphColor { 1, 1, 1, 1 };
constexpr GLColor kBackgroundColor { 0, 0, 0, 0.7f };

void shift(GLQuad& quad, float dx, float dy)
{
    for (GLQuadVertex* v : { &quad.bl, &quad.br, &quad.tl, &quad.tr }) {
        v->geometryVertex.x += dx;
        v->geometryVertex.y += dy;
    }
}

} // namespace

GLQuad quadForRect(const QRectF& screen, const QRectF& texture, const GLColor& color)
{
    const auto vertex = [&color](double x, double y, double s, double t) {
        return GLQuadVertex { { float(x), float(y) }, { float(s), float(t) }, color };
    };
    // The top edge of the picture lies at the top of the rectangle, which the strip order
    // names "bottom" (bl, br) after the picture's own upright frame.
    return { vertex(screen.left(), screen.top(), texture.left(), texture.top()),
        vertex(screen.right(), screen.top(), texture.right(), texture.top()),
        vertex(screen.left(), screen.bottom(), texture.left(), texture.bottom()),
        vertex(screen.right(), screen.bottom(), texture.right(), texture.bottom()) };
}

TARNGLTextRenderer::TARNGLTextRenderer(const TARNGlyphAtlas& atlas)
    : m_atlas(atlas)
{
}

const GLQuad* TARNGLTextRenderer::generateCoordsForString(
    const QString& text, QPointF anchor, int& totalQuads, QRectF& rect)
{
    const double c = m_atlas.pieces.value(QStringLiteral("bg_tl")).size.height();
    int count = 0;
    double pen = 0;
    double maxH = 0;
    const int length = std::min<int>(int(text.size()), kMaxGlyphs);
    for (int i = 0; i < length; ++i) {
        const TARNGlyphEntry* glyph = m_atlas.glyph(text.at(i));
        if (!glyph)
            continue;
        const QRectF& r = glyph->glCoords.glCoords;
        const double w = glyph->size.width();
        const double h = glyph->size.height();
        const double left = std::floor(pen);
        m_tmpQuads[size_t(count++)]
            = quadForRect(QRectF(QPointF(left, 0), QPointF(std::floor(pen + w), std::floor(h))), r, kGlyphColor);
        pen += glyph->advance.width();
        maxH = std::max(maxH, h);
    }
    const int glyphs = count;

    const double W = pen + 4;
    const double H = std::max(maxH, 2 * c);
    const double mw = W - 2 * c;
    const double mh = std::max(maxH - 2 * c, 0.0);
    const double columns[4] = { 0, std::floor(c), std::floor(c + mw), std::floor(2 * c + mw) };
    const double rows[4] = { 0, std::floor(c), std::floor(c + mh), std::floor(2 * c + mh) };
    static const char* const kPieces[3][3]
        = { { "bg_tl", "bg_tm", "bg_tr" }, { "bg_ml", "bg_mm", "bg_mr" }, { "bg_bl", "bg_bm", "bg_br" } };
    for (int row = 0; row < 3; ++row) {
        if (row == 1 && mh <= 0)
            continue;
        for (int column = 0; column < 3; ++column) {
            const QRectF texture = m_atlas.pieces.value(QLatin1String(kPieces[row][column])).glCoords;
            m_tmpQuads[size_t(count++)]
                = quadForRect(QRectF(QPointF(columns[column], rows[row]), QPointF(columns[column + 1], rows[row + 1])),
                    texture, kBackgroundColor);
        }
    }

    rect = QRectF(std::floor(anchor.x() - W / 2), std::floor(anchor.y() - H / 2), W, H);
    const float glyphDx = float(std::floor(anchor.x() - pen / 2));
    const float backgroundDx = float(std::floor(anchor.x() - W / 2));
    const float dy = float(std::floor(anchor.y()));
    for (int i = 0; i < count; ++i)
        shift(m_tmpQuads[size_t(i)], i < glyphs ? glyphDx : backgroundDx, dy);
    totalQuads = count;
    return m_tmpQuads.data();
}
