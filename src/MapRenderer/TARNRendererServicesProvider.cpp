#include <MapRenderer/TARNRendererServicesProvider.h>

#include <MapRenderer/TARNAtlasManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <MapRenderer/TARNTextureManager.h>

#include <mutex>

void TARNRendererServicesProvider::installShared()
{
    static TARNRendererServicesProvider provider;
    static std::once_flag once;
    std::call_once(once, [] { TARNRendererServices::install(&provider); });
}

QString TARNRendererServicesProvider::markerLookupFull(const QString& typeCode) const
{
    return TARNAtlasManager::sharedInstance().markerTypeForFullCode(typeCode);
}

QString TARNRendererServicesProvider::markerLookupShort(const QString& typePrefix) const
{
    return TARNAtlasManager::sharedInstance().markerTypeForShortCode(typePrefix);
}

std::optional<TARNAtlasEntry> TARNRendererServicesProvider::annotationAtlasEntry(const QString& name) const
{
    const auto entry = TARNAtlasManager::sharedInstance().annotationAtlasEntry(name);
    if (!entry)
        return std::nullopt;
    return TARNAtlasEntry { entry->glCoords, entry->size };
}

QImage TARNRendererServicesProvider::fetchAirlineLogoImage(const QString& icao, const QString& hex)
{
    return TARNTextureManager::sharedInstance().fetchAirlineLogoImageWithICAO(icao, hex);
}

std::shared_ptr<TARNAnnotation> TARNRendererServicesProvider::selectedAnnotation() const
{
    const TARNGLMapView* view = TARNGLMapView::current();
    return view ? view->selectedAnnotation() : nullptr;
}

void TARNRendererServicesProvider::setSelectedAnnotation(const std::shared_ptr<TARNAnnotation>& annotation)
{
    if (TARNGLMapView* view = TARNGLMapView::current())
        view->setSelectedAnnotation(annotation);
}

void TARNRendererServicesProvider::selectAnnotation(const std::shared_ptr<TARNAnnotation>& annotation)
{
    if (TARNGLMapView* view = TARNGLMapView::current())
        view->selectAnnotation(annotation);
}
