#include "Image.h"

#include "Platform/Foundation/ApplicationPaths.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace sv {

namespace {
QString assetPath(const QString& name)
{
    for (const QString& candidate :
         {QStringLiteral(":/assets/%1.svg"), QStringLiteral(":/assets/%1.png"), QStringLiteral("images/%1.png"),
          QStringLiteral("images/%1.svg")}) {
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

} // namespace sv
