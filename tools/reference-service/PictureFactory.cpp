#include "PictureFactory.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace refsvc {

namespace {

quint32 codeHash(const QByteArray& code)
{
    const QByteArray digest = QCryptographicHash::hash(code, QCryptographicHash::Sha1);
    return quint32(quint8(digest[0])) << 16 | quint32(quint8(digest[1])) << 8 | quint32(quint8(digest[2]));
}

// A side view of an airliner filling the rectangle, nose to the right.
void drawAirliner(QPainter& painter, const QRectF& box, const QColor& body, const QColor& tail)
{
    const double w = box.width();
    const double h = box.height();
    const double x = box.left();
    const double y = box.top();
    QPainterPath fuselage;
    fuselage.addRoundedRect(QRectF(x + 0.05 * w, y + 0.42 * h, 0.88 * w, 0.16 * h), 0.08 * h, 0.08 * h);
    painter.setPen(Qt::NoPen);
    painter.setBrush(body);
    painter.drawPath(fuselage);
    QPainterPath fin;
    fin.moveTo(x + 0.06 * w, y + 0.44 * h);
    fin.lineTo(x + 0.02 * w, y + 0.12 * h);
    fin.lineTo(x + 0.12 * w, y + 0.12 * h);
    fin.lineTo(x + 0.22 * w, y + 0.44 * h);
    painter.setBrush(tail);
    painter.drawPath(fin);
    QPainterPath wing;
    wing.moveTo(x + 0.38 * w, y + 0.52 * h);
    wing.lineTo(x + 0.62 * w, y + 0.52 * h);
    wing.lineTo(x + 0.40 * w, y + 0.80 * h);
    wing.lineTo(x + 0.33 * w, y + 0.80 * h);
    painter.setBrush(body.darker(125));
    painter.drawPath(wing);
    painter.setBrush(tail);
    painter.drawRect(QRectF(x + 0.15 * w, y + 0.53 * h, 0.76 * w, 0.025 * h));
    painter.setBrush(QColor(40, 60, 90));
    for (int i = 0; i < 14; ++i)
        painter.drawEllipse(QRectF(x + (0.25 + 0.045 * i) * w, y + 0.455 * h, 0.018 * w, 0.03 * h));
}

} // namespace

QByteArray PictureFactory::png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QColor PictureFactory::primaryColour(const QByteArray& airlineCode)
{
    return QColor::fromHsv(int(codeHash(airlineCode) % 360), 200, 170);
}

QColor PictureFactory::secondaryColour(const QByteArray& airlineCode)
{
    return QColor::fromHsv(int((codeHash(airlineCode) / 360 + 150) % 360), 120, 250);
}

QByteArray PictureFactory::airlineLogo(const QByteArray& airlineCode, bool thumb)
{
    const QSize size = thumb ? QSize(96, 32) : QSize(288, 96);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(primaryColour(airlineCode));
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), size.height() * 0.25, size.height() * 0.25);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(int(size.height() * 0.6));
    painter.setFont(font);
    painter.setPen(secondaryColour(airlineCode));
    painter.drawText(QRectF(QPointF(0, 0), QSizeF(size)), Qt::AlignCenter, QString::fromLatin1(airlineCode));
    painter.end();
    return png(image);
}

QByteArray PictureFactory::aircraftTypePicture(const QByteArray& airlineCode, const QByteArray& type)
{
    QImage image(QSize(320, 200), QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(image.rect(), QColor(245, 246, 248));
    drawAirliner(painter, QRectF(10, 10, 300, 160), QColor(250, 250, 250), primaryColour(airlineCode));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(QColor(60, 60, 60));
    painter.drawText(QRectF(0, 170, 320, 28), Qt::AlignCenter,
        QStringLiteral("%1 %2").arg(QString::fromLatin1(airlineCode), QString::fromLatin1(type)));
    painter.end();
    return png(image);
}

QByteArray PictureFactory::photo(const QByteArray& registration, const QByteArray& airlineCode, int index, bool thumb)
{
    return photo(registration, airlineCode, index, thumb ? QSize(160, 107) : QSize(800, 534));
}

QByteArray PictureFactory::photo(const QByteArray& registration, const QByteArray& airlineCode, int index, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsv(205 + index * 10, 140, 235));
    sky.setColorAt(1, QColor::fromHsv(200, 40, 250));
    painter.fillRect(image.rect(), sky);
    const double w = size.width();
    const double h = size.height();
    drawAirliner(
        painter, QRectF(0.05 * w, 0.1 * h, 0.9 * w, 0.7 * h), QColor(252, 252, 252), primaryColour(airlineCode));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(int(h * 0.09));
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    painter.drawText(QRectF(0, 0.82 * h, w, 0.16 * h), Qt::AlignCenter, QString::fromLatin1(registration));
    painter.end();
    return png(image);
}

} // namespace refsvc
