#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

class QPainter;
class QRectF;

namespace sv {

// How an image is drawn: as it is, or as a template whose alpha is filled with the tint of the
// view that draws it. Automatic draws as it is. The mode travels with the image's copies.
enum class ImageRenderingMode { Automatic, AlwaysOriginal, AlwaysTemplate };

// An image asset by name: the application's compiled-in assets (":/assets/<name>.svg|png"),
// then the bundle's "images/<name>.png|svg". A null image when there is none.
[[nodiscard]] QImage imageNamed(const QString& name, QSize size = {});
[[nodiscard]] QIcon iconNamed(const QString& name);
// A template image: its alpha drawn in `colour`.
[[nodiscard]] QImage tintedImage(const QImage& image, const QColor& colour);
[[nodiscard]] QImage imageWithRenderingMode(const QImage& image, ImageRenderingMode mode);
[[nodiscard]] ImageRenderingMode renderingMode(const QImage& image);
// Draws `image` into `target`, filled with `tint` when it is a template.
void drawImage(QPainter& painter, const QRectF& target, const QImage& image, const QColor& tint);

} // namespace sv
