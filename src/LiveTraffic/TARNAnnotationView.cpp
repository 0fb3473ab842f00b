#include <LiveTraffic/TARNAnnotationView.h>

#include <LiveTraffic/TARNRendererServices.h>

#include <QPainter>

#include <cmath>

TARNAnnotationView::TARNAnnotationView(
    const TARNAnnotationPtr& annotation, const QString& reuseIdentifier, QWidget* parent)
    : sv::MapAnnotationView(reuseIdentifier, parent)
    , m_annotation(annotation)
{
    resize(kSide, kSide);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void TARNAnnotationView::setAnnotation(const TARNAnnotationPtr& annotation)
{
    m_annotation = annotation;
    update();
}

QString TARNAnnotationView::calloutTitle() const
{
    const TARNAnnotationPtr marker = m_annotation.lock();
    return marker ? marker->title() : QString();
}

QString TARNAnnotationView::calloutSubtitle() const
{
    const TARNAnnotationPtr marker = m_annotation.lock();
    return marker ? marker->subtitle() : QString();
}

void TARNAnnotationView::paintEvent(QPaintEvent*)
{
    const TARNAnnotationPtr marker = m_annotation.lock();
    if (!marker)
        return;
    const QImage image = marker->imageRepresentation();
    if (image.isNull())
        return;
    const QSizeF size = image.deviceIndependentSize();
    QPainter painter(this);
    painter.drawImage(
        QPointF(std::floor(width() * 0.5 - size.width() * 0.5), std::floor(height() * 0.5 - size.height() * 0.5)),
        image);
}

TARNAnnotationRendererView::TARNAnnotationRendererView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void TARNAnnotationRendererView::setAnnotation(const TARNAnnotationPtr& annotation)
{
    m_annotation = annotation;
    update();
}

void TARNAnnotationRendererView::setRotationEnabled(bool enabled)
{
    m_rotationEnabled = enabled;
    update();
}

void TARNAnnotationRendererView::paintEvent(QPaintEvent*)
{
    const TARNAnnotationPtr marker = m_annotation.lock();
    TARNRendererServices* services = TARNRendererServices::shared();
    if (!marker || !services)
        return;
    const QImage atlas = services->annotationAtlasImage();
    const std::optional<TARNAtlasEntry> entry = services->annotationAtlasEntry(marker->annotationName());
    if (atlas.isNull() || !entry)
        return;
    const double scale = devicePixelRatioF();
    const double atlasWidth = atlas.width(), atlasHeight = atlas.height();
    const QRectF& r = entry->textureRect;
    const double w = atlasWidth / scale * r.width();
    const double h = atlasHeight / scale * r.height();
    const QRectF destination(width() * 0.5 - w * 0.5, height() * 0.5 - h * 0.5, w, h);
    const QRectF source(
        scale * (atlasWidth / scale * r.x()), scale * (atlasHeight / scale * r.y()), scale * w, scale * h);
    QPainter painter(this);
    drawInRectFromRect(painter, destination, source, atlas, *marker);
}

void TARNAnnotationRendererView::drawInRectFromRect(QPainter& painter, const QRectF& destination, const QRectF& source,
    const QImage& atlas, const TARNAnnotation& marker)
{
    const QImage cut = atlas.copy(source.toAlignedRect());
    if (cut.isNull())
        return;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    if (m_rotationEnabled && !marker.clampRotation()) {
        painter.translate(destination.center());
        painter.rotate(double(float(marker.rotation() * 0.01745327)) * 57.2957795);
        painter.translate(-destination.center());
    }
    // Qt's frame already runs top-down, so the atlas picture is drawn as it stands.
    painter.drawImage(destination, cut);
    painter.restore();
}
