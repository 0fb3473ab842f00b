#include <ViewControllers/DetailPaneView/ShadowCaster.h>

#include <QPainter>
#include <QWidget>

#include <cmath>

void ShadowCaster::paintChildShadows(QPainter& painter, const QWidget& holder, const QRect& dirty)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (QObject* child : holder.children()) {
        auto* view = qobject_cast<QWidget*>(child);
        auto* caster = dynamic_cast<ShadowCaster*>(child);
        if (!view || !caster || !view->isVisible() || view->width() <= 0 || view->height() <= 0)
            continue;
        const double opacity = caster->shadowOpacity();
        if (opacity <= 0 || !shadowRect(*view).intersects(dirty))
            continue;
        const QPainterPath path = caster->shadowPath().translated(QPointF(view->pos()) + caster->shadowOffset());
        // Rings fading outwards stand in for a blur of the outline; the view covers the inside.
        const int rings = std::max(1, int(std::ceil(caster->shadowRadius())));
        for (int ring = rings; ring >= 1; --ring) {
            QColor colour(0, 0, 0);
            colour.setAlphaF(std::min(1.0, opacity * 1.6 / rings));
            painter.setPen(QPen(colour, 2.0 * ring));
            painter.drawPath(path);
        }
    }
    painter.restore();
}

QRect ShadowCaster::shadowRect(const QWidget& caster)
{
    const auto* shadow = dynamic_cast<const ShadowCaster*>(&caster);
    const int reach = shadow ? int(std::ceil(shadow->shadowRadius())) + 2 : 0;
    const QPoint offset = shadow ? shadow->shadowOffset().toPoint() : QPoint();
    return caster.geometry().translated(offset).adjusted(-reach, -reach - 10, reach, reach);
}
