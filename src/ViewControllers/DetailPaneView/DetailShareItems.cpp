#include <ViewControllers/DetailPaneView/DetailShareItems.h>

#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNQuadTreeManager.h>

#include <QPainter>
#include <QWidget>

QUrl DetailShareItems::webAddress(const TARNAnnotation& annotation, const QString& base)
{
    QString code;
    const bool aircraft = annotation.isPlane();
    // Rows are applied to markers inside the collection's guard; read them there too.
    TARNQuadTreeManager::sharedInstance().performWithMarkers([&] {
        if (aircraft)
            code = static_cast<const TARNPlane&>(annotation).callsign();
        else if (const auto* airport = dynamic_cast<const TARNAirport*>(&annotation))
            code = airport->iata();
    });
    return webAddress(aircraft, code, base);
}

QUrl DetailShareItems::webAddress(bool aircraft, const QString& code, const QString& base)
{
    const QByteArray root = base.toUtf8();
    if (code.isEmpty())
        return QUrl::fromEncoded(root + "/");
    // A call sign is the server's text: escaped, it can only ever name one page of the site.
    const QByteArray segment = QUrl::toPercentEncoding(code);
    return QUrl::fromEncoded(root + (aircraft ? "/flight/" : "/airport/") + segment, QUrl::StrictMode);
}

QImage DetailShareItems::snapshot(QWidget* mapScreen, QWidget* pane, const QImage& logo)
{
    if (!mapScreen || mapScreen->width() <= 0 || mapScreen->height() <= 0)
        return {};
    // The map screen as it is on screen (its GL map included), then the pane's views over it.
    QImage image = mapScreen->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return {};
    if (pane) {
        QPainter painter(&image);
        const QPoint offset = mapScreen->mapFromGlobal(pane->mapToGlobal(QPoint(0, 0)));
        pane->render(&painter, offset, QRegion(), QWidget::DrawChildren);
    }
    if (!logo.isNull())
        drawBadge(image, logo);
    return image;
}

void DetailShareItems::drawBadge(QImage& image, const QImage& logo)
{
    if (logo.isNull() || logo.height() <= 0)
        return;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double W = image.width() / image.devicePixelRatio();
    const double l = double(kLogoHeight) * logo.width() / logo.height();
    painter.fillRect(
        QRectF(W - l - 2 * kLogoInset, 0, l + 2 * kLogoInset, kBadgeHeight), QColor(0, 0, 0, int(0.9 * 255)));
    painter.drawImage(QRectF(W - l - kLogoInset, kLogoInset, l, kLogoHeight), logo);
}
