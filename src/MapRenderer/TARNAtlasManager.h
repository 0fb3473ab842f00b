#pragma once

#include <Platform/Foundation/NotificationCenter.h>

#include <QHash>
#include <QImage>
#include <QMap>
#include <QMutex>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <functional>
#include <optional>

// Where an image lies in an atlas: its rectangle in texture coordinates (0..1, y growing
// down the atlas image) and its size in atlas points.
struct TARNAtlasRect {
    QRectF glCoords;
    QSizeF size;
};

// One character of the glyph atlas.
struct TARNGlyphEntry {
    TARNAtlasRect glCoords;
    QSizeF advance;
    QSizeF size; // width and height of the glyph's cell
    QSizeF translation; // the baseline's distance from the cell's top
};

// The glyph atlas's lookup: printable ASCII by code, plus the nine background pieces.
struct TARNGlyphAtlas {
    std::array<std::optional<TARNGlyphEntry>, 128> glyphs;
    QHash<QString, TARNAtlasRect> pieces;

    [[nodiscard]] const TARNGlyphEntry* glyph(QChar c) const
    {
        const ushort code = c.unicode();
        return code < glyphs.size() && glyphs[code] ? &*glyphs[code] : nullptr;
    }
    [[nodiscard]] int glyphCount() const;
};

// Turns marker names and characters into rectangles of texture atlases: the marker atlas
// shipped in the bundle ("atlas_25" for phones, "atlas_35" for tablets), the glyph atlas
// drawn at run time, and atlases packed at run time from images (airline logos). It also
// keeps the two marker-type tables of the "markers" file.
class TARNAtlasManager {
public:
    // Names under which the atlases are registered with the texture manager.
    static constexpr const char* kMarkerTextureAtlasName = "TARNMarkerTextureAtlasName";
    static constexpr const char* kGlyphTextureAtlasName = "TARNGlyphTextureAtlasName";

    static TARNAtlasManager& sharedInstance();

    TARNAtlasManager();
    ~TARNAtlasManager();
    TARNAtlasManager(const TARNAtlasManager&) = delete;
    TARNAtlasManager& operator=(const TARNAtlasManager&) = delete;

    // Marker-type tables; safe to read from any thread.
    [[nodiscard]] QHash<QString, QString> markerLookupShort() const;
    [[nodiscard]] QHash<QString, QString> markerLookupFull() const;
    [[nodiscard]] QString markerTypeForFullCode(const QString& code) const;
    [[nodiscard]] QString markerTypeForShortCode(const QString& prefix) const;
    void parseMarkerList();

    // Marker atlas; safe to read from any thread.
    [[nodiscard]] QHash<QString, TARNAtlasRect> annotationAtlasMetadata() const;
    [[nodiscard]] std::optional<TARNAtlasRect> annotationAtlasEntry(const QString& name) const;
    [[nodiscard]] QImage annotationAtlasImage() const;
    [[nodiscard]] QString annotationAtlasName() const;

    // The glyph atlas; GUI thread.
    [[nodiscard]] const TARNGlyphAtlas& glyphAtlasMetadata() const { return m_glyphAtlas; }

    // Tablets use the larger markers. The desktop window plays a tablet unless told otherwise.
    void setUsesTabletAtlas(bool tablet) { m_usesTabletAtlas = tablet; }
    [[nodiscard]] bool usesTabletAtlas() const { return m_usesTabletAtlas; }

    // Loads the marker atlas at the screen's scale and builds the glyph atlas; registers
    // both textures with the texture manager. GUI thread, GL context current.
    void loadAtlases(double screenScale = 1.0);
    void generateGlyphAtlas(double screenScale = 1.0);

    // Called before packing with the painter, the entries, the atlas size and the pen.
    using RenderBlock = std::function<void(QPainter&, QHash<QString, TARNAtlasRect>&, QSizeF, double& x, double& y)>;
    // Packs the images row by row into a new texture registered under `name`; images that
    // do not fit get no entry. Keys are packed in sorted order.
    void generateAtlasWithName(const QString& name, QSizeF size, double screenScale,
        QHash<QString, TARNAtlasRect>& metaDataContainer, const QMap<QString, QImage>& imageCollection,
        const RenderBlock& renderBlock);
    // Draws the atlas as generateAtlasWithName() would, without a GL context (tests, tools).
    [[nodiscard]] QImage drawAtlas(QSizeF size, double screenScale, QHash<QString, TARNAtlasRect>& metaDataContainer,
        const QMap<QString, QImage>& imageCollection, const RenderBlock& renderBlock) const;

    [[nodiscard]] static TARNAtlasRect glTexCoordForRect(const QRectF& rect, QSizeF atlasSize);
    // Records the nine background pieces cut from the 5 × 5 rounded rectangle at the origin.
    static void recordBackgroundPieces(QHash<QString, TARNAtlasRect>& container, QSizeF atlasSize);

    void cleanup();

    // Run on the GUI thread after the "markers" file was reloaded, before the redraw request:
    // the map screen makes every marker rebuild its texture coordinates and labels.
    void setMarkerTablesReloadedHandler(std::function<void()> handler) { m_markerTablesReloaded = std::move(handler); }

private:
    [[nodiscard]] QImage drawGlyphAtlas(double screenScale);

    mutable QMutex m_mutex;
    QHash<QString, QString> m_markerLookupShort;
    QHash<QString, QString> m_markerLookupFull;
    QHash<QString, TARNAtlasRect> m_annotationAtlasMetadata;
    QImage m_annotationAtlasImage;
    QString m_annotationAtlasName;
    TARNGlyphAtlas m_glyphAtlas;
    bool m_usesTabletAtlas = true;
    std::function<void()> m_markerTablesReloaded;
    sv::NotificationObserver m_metadataNotifier;
};
