#include <Platform/UI/Image.h>

#include <Platform/Foundation/ApplicationPaths.h>

#include <QFile>
#include <QPainter>
#include <QRectF>
#include <QSvgRenderer>

namespace sv {

namespace {
constexpr const char* kRenderingModeKey = "sv-rendering-mode";

QString assetPath(const QString& name)
{
    for (const QString& candidate : { QStringLiteral(":/assets/%1.svg"), QStringLiteral(":/assets/%1.png"),
             QStringLiteral("images/%1.png"), QStringLiteral("images/%1.svg") }) {
        QString path = candidate.arg(name);
        if (!path.startsWith(QLatin1Char(':')))
            path = ApplicationPaths::bundleFile(path);
        if (QFile::exists(path))
            return path;
    }
    return {};
}
} // namespace

QImage imageNamed(const QString& name, QSize size)
{
    const QString path = assetPath(name);
    if (path.isEmpty())
        return {};
    if (path.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid())
            return {};
        const QSize target = size.isValid() ? size : renderer.defaultSize();
        QImage image(target, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        return image;
    }
    QImage image(path);
    if (size.isValid() && !image.isNull())
        image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QIcon iconNamed(const QString& name)
{
    const QString path = assetPath(name);
    return path.isEmpty() ? QIcon() : QIcon(path);
}

QImage tintedImage(const QImage& image, const QColor& colour)
{
    if (image.isNull())
        return image;
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), colour);
    return result;
}

QImage imageWithRenderingMode(const QImage& image, ImageRenderingMode mode)
{
    QImage result = image;
    result.setText(QString::fromLatin1(kRenderingModeKey), QString::number(int(mode)));
    return result;
}

ImageRenderingMode renderingMode(const QImage& image)
{
    bool ok = false;
    const int value = image.text(QString::fromLatin1(kRenderingModeKey)).toInt(&ok);
    if (!ok || value < 0 || value > int(ImageRenderingMode::AlwaysTemplate))
        return ImageRenderingMode::Automatic;
    return ImageRenderingMode(value);
}

void drawImage(QPainter& painter, const QRectF& target, const QImage& image, const QColor& tint)
{
    if (image.isNull() || target.isEmpty())
        return;
    if (renderingMode(image) == ImageRenderingMode::AlwaysTemplate && tint.isValid())
        painter.drawImage(target, tintedImage(image, tint));
    else
        painter.drawImage(target, image);
}

} // namespace sv
