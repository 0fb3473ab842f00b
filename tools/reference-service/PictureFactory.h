#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>

class QImage;

namespace refsvc {

// Draws the pictures the service hands out (airline logos, aircraft-type pictures, photos) as PNG
// bytes. Needs a QGuiApplication for its text.
class PictureFactory {
public:
    // An image as PNG bytes.
    [[nodiscard]] static QByteArray png(const QImage& image);
    // The airline's two livery colours, fixed by its code.
    [[nodiscard]] static QColor primaryColour(const QByteArray& airlineCode);
    [[nodiscard]] static QColor secondaryColour(const QByteArray& airlineCode);

    // Thumbs are small enough for a map label; full logos are three times larger.
    [[nodiscard]] static QByteArray airlineLogo(const QByteArray& airlineCode, bool thumb);
    [[nodiscard]] static QByteArray aircraftTypePicture(const QByteArray& airlineCode, const QByteArray& type);
    [[nodiscard]] static QByteArray photo(
        const QByteArray& registration, const QByteArray& airlineCode, int index, bool thumb);
    [[nodiscard]] static QByteArray photo(
        const QByteArray& registration, const QByteArray& airlineCode, int index, QSize size);
};

} // namespace refsvc
