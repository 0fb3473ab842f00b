#pragma once

#include <LiveTraffic/TARNAnnotation.h>
#include <MapRenderer/TARNAtlasManager.h>
#include <MapRenderer/TARNStreamBuffers.h>

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSizeF>

#include <memory>
#include <vector>

class TARNGLTextRenderer;
class TARNImageLabelShader;
class TARNLabelShader;
class TARNShader;

// Builds the labels under the aircraft markers of a frame into one triangle strip: texts
// (registration, flight number or callsign) from the glyph atlas, or airline logos from a
// logo atlas packed whenever a new airline comes into view. Text quads are laid out once per
// data refresh of a marker and only moved per frame. GUI thread, map context current.
class TARNGLLabelRenderer {
public:
    TARNGLLabelRenderer();
    ~TARNGLLabelRenderer();
    TARNGLLabelRenderer(const TARNGLLabelRenderer&) = delete;
    TARNGLLabelRenderer& operator=(const TARNGLLabelRenderer&) = delete;

    void setupGL();
    void teardown();

    [[nodiscard]] TARNShader* activeLabelShader() const;
    // The texture the active labels are drawn from.
    [[nodiscard]] QString activeTextureName() const;

    // Fills the label buffers for the markers drawn into a view of that size; returns the
    // index count. Marker fields are read, so the caller holds the marker collection.
    unsigned generateLabelsForAnnotations(
        const std::vector<TARNAnnotationPtr>& annotations, QSizeF viewSize, double screenScale);
    unsigned generateTextLabelsForAnnotations(const std::vector<TARNAnnotationPtr>& annotations, QSizeF viewSize);
    unsigned generateImageLabelsForAnnotations(
        const std::vector<TARNAnnotationPtr>& annotations, QSizeF viewSize, double screenScale);
    void draw(const float* projectionMatrix, unsigned indexCount);

    // The airlines of the current logo atlas and where each logo lies in it. Any thread.
    [[nodiscard]] QHash<QString, QImage> cachedImageLabels() const;
    [[nodiscard]] QHash<QString, TARNAtlasRect> imageLabelAtlasCoords() const;
    [[nodiscard]] int logoAtlasBuilds() const { return m_logoAtlasBuilds; }

    [[nodiscard]] const std::vector<GLQuad>& frameQuads() const { return m_quads; }

private:
    unsigned upload(const TARNShader& shader, bool withColor);

    std::unique_ptr<TARNLabelShader> m_labelShader;
    std::unique_ptr<TARNImageLabelShader> m_imageLabelShader;
    std::unique_ptr<TARNGLTextRenderer> m_textRenderer;
    TARNStreamBuffers m_buffers;

    // Per-frame scratch, kept so that a steady map allocates nothing.
    std::vector<GLQuad> m_quads;
    std::vector<unsigned> m_indices;
    QHash<QString, QImage> m_frameLogos;

    mutable QMutex m_cacheMutex;
    QHash<QString, QImage> m_cachedImageLabels;
    QHash<QString, TARNAtlasRect> m_imageLabelAtlasCoords;
    int m_logoAtlasBuilds = 0;
};

// Indices joining n quads into one strip: 4k … 4k+3 per quad, with the degenerate pair
// 4k+3, 4(k+1) between quads. 6n − 2 indices, 4 for one quad, none for none.
void fillQuadStripIndices(std::vector<unsigned>& indices, size_t quadCount);
