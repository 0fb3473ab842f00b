#pragma once

// What the live traffic model uses of the map renderer: the marker atlas tables, the
// airline-logo cache and the overlay view's selection. The renderer installs one object
// at start-up; until then markers fall back to having no atlas entry and no selection.
//
// Thread rules: the atlas look-ups and the logo cache may be asked from any thread (rows are
// applied on the networking queue); the selection is only touched on the main thread.

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class TARNAnnotation;

// One entry of the marker atlas: its texture rectangle (0 to 1, y growing down the atlas
// image) and its size in pixels.
struct TARNAtlasEntry {
    QRectF textureRect { 0, 0, 0, 0 };
    QSizeF pixelSize { 0, 0 };
};

class TARNRendererServices {
public:
    virtual ~TARNRendererServices() = default;

    // Marker type name for a whole aircraft type code; null when the table has none.
    [[nodiscard]] virtual QString markerLookupFull(const QString& typeCode) const = 0;
    // Marker type name for the first three characters of a type code; null when none.
    [[nodiscard]] virtual QString markerLookupShort(const QString& typePrefix) const = 0;
    [[nodiscard]] virtual std::optional<TARNAtlasEntry> annotationAtlasEntry(const QString& name) const = 0;
    // The marker atlas image the texture rectangles refer to; null when there is none.
    [[nodiscard]] virtual QImage annotationAtlasImage() const { return {}; }
    // The cached logo of an airline code; null while it is being fetched or when none came.
    [[nodiscard]] virtual QImage fetchAirlineLogoImage(const QString& icao, const QString& hex) = 0;

    // Main thread only.
    [[nodiscard]] virtual std::shared_ptr<TARNAnnotation> selectedAnnotation() const = 0;
    // Stores the selection only: no selection callbacks, no delegate.
    virtual void setSelectedAnnotation(const std::shared_ptr<TARNAnnotation>& annotation) = 0;
    virtual void selectAnnotation(const std::shared_ptr<TARNAnnotation>& annotation) = 0;

    // The installed services, or null. The installer keeps the object alive for the run
    // (or installs null before destroying it).
    static void install(TARNRendererServices* services);
    [[nodiscard]] static TARNRendererServices* shared();
};
