#pragma once

#include <LiveTraffic/TARNAnnotation.h>

#include <QRectF>
#include <QString>

#include <array>

struct TARNGlyphAtlas;

// Lays out one label text as glyph quads from the glyph atlas over a rounded, translucent
// black background; the text is centred on the anchor with its top at the anchor's y.
class TARNGLTextRenderer {
public:
    static constexpr int kMaxGlyphs = 20;
    static constexpr int kMaxQuads = kMaxGlyphs + 9;

    explicit TARNGLTextRenderer(const TARNGlyphAtlas& atlas);

    // The quads (glyphs first, then the background pieces) in scratch memory that stays valid
    // until the next call; `totalQuads` and `rect` receive the count and the label's box.
    const GLQuad* generateCoordsForString(const QString& text, QPointF anchor, int& totalQuads, QRectF& rect);

private:
    const TARNGlyphAtlas& m_atlas;
    std::array<GLQuad, kMaxQuads> m_tmpQuads {};
};

// A quad over a screen rectangle (top-down) showing a texture rectangle, one colour.
[[nodiscard]] GLQuad quadForRect(const QRectF& screen, const QRectF& texture, const GLColor& color);
