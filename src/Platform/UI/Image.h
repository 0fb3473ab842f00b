#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

namespace sv {

// An image asset by name: the application's compiled-in assets (":/assets/<name>.svg|png"),
// then the bundle's "images/<name>.png|svg". A null image when there is none.
[[nodiscard]] QImage imageNamed(const QString& name, QSize size = {});
[[nodiscard]] QIcon iconNamed(const QString& name);
// A template image: its alpha drawn in `colour`.
[[nodiscard]] QImage tintedImage(const QImage& image, const QColor& colour);

} // namespace sv
