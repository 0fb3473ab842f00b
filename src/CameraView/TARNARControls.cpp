#include <CameraView/TARNARControls.h>

#include <QPainter>
#include <QPainterPath>

TARNARButton::TARNARButton(Glyph glyph, QWidget* parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void TARNARButton::setGlyph(Glyph glyph)
{
    m_glyph = glyph;
    update();
}

void TARNARButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, isDown() ? 255 : 217));
    painter.drawEllipse(QRectF(rect()));
    // The glyph fills the circle less 12 points on each side.
    const QRectF glyph = QRectF(rect()).adjusted(15, 15, -15, -15);
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (m_glyph) {
    case Glyph::Close:
        painter.drawLine(glyph.topLeft(), glyph.bottomRight());
        painter.drawLine(glyph.topRight(), glyph.bottomLeft());
        break;
    case Glyph::Pause:
        painter.drawLine(QPointF(glyph.left() + glyph.width() * 0.25, glyph.top()),
            QPointF(glyph.left() + glyph.width() * 0.25, glyph.bottom()));
        painter.drawLine(QPointF(glyph.left() + glyph.width() * 0.75, glyph.top()),
            QPointF(glyph.left() + glyph.width() * 0.75, glyph.bottom()));
        break;
    case Glyph::Resume: {
        QPainterPath triangle;
        triangle.moveTo(glyph.left() + 2, glyph.top());
        triangle.lineTo(glyph.right(), glyph.center().y());
        triangle.lineTo(glyph.left() + 2, glyph.bottom());
        triangle.closeSubpath();
        painter.setBrush(Qt::white);
        painter.drawPath(triangle);
        break;
    }
    case Glyph::Share: {
        const double mid = glyph.center().x();
        painter.drawLine(QPointF(mid, glyph.top()), QPointF(mid, glyph.center().y() + 3));
        painter.drawLine(QPointF(mid - 5, glyph.top() + 5), QPointF(mid, glyph.top()));
        painter.drawLine(QPointF(mid + 5, glyph.top() + 5), QPointF(mid, glyph.top()));
        painter.drawPolyline(QList<QPointF> { QPointF(glyph.left(), glyph.center().y()), glyph.bottomLeft(),
            glyph.bottomRight(), QPointF(glyph.right(), glyph.center().y()) });
        break;
    }
    }
}

ARLabel::ARLabel(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ARLabel::setText(const QString& text)
{
    m_text = text;
    update();
}

void ARLabel::updateContent()
{
    if (m_text.isEmpty())
        return;
    const QPoint centre = geometry().center();
    const int textWidth = std::min(300, fontMetrics().horizontalAdvance(m_text));
    resize(textWidth + 30, 30);
    move(centre - QPoint(width() / 2, height() / 2));
}

void ARLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRectF(rect()), 15, 15);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}
