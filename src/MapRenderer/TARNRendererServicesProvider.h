#pragma once

#include <LiveTraffic/TARNRendererServices.h>

// The renderer's side of what the live-traffic model asks of it: the marker-type tables and
// the marker atlas of TARNAtlasManager, the logo cache of TARNTextureManager and the
// selection of the GL map view on screen.
class TARNRendererServicesProvider : public TARNRendererServices {
public:
    // Installs the one provider for the run; later calls do nothing.
    static void installShared();

    [[nodiscard]] QString markerLookupFull(const QString& typeCode) const override;
    [[nodiscard]] QString markerLookupShort(const QString& typePrefix) const override;
    [[nodiscard]] std::optional<TARNAtlasEntry> annotationAtlasEntry(const QString& name) const override;
    [[nodiscard]] QImage fetchAirlineLogoImage(const QString& icao, const QString& hex) override;
    [[nodiscard]] std::shared_ptr<TARNAnnotation> selectedAnnotation() const override;
    void setSelectedAnnotation(const std::shared_ptr<TARNAnnotation>& annotation) override;
    void selectAnnotation(const std::shared_ptr<TARNAnnotation>& annotation) override;
};
