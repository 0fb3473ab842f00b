#pragma once

#include <QPainterPath>
#include <QPointF>

class QPainter;
class QWidget;

// A view with a soft shadow around it. A widget cannot draw outside itself, so the view that
// holds it draws the shadow under it (the pane's root view does, for the pane, the tab bar and
// the photo frame).
class ShadowCaster {
public:
    virtual ~ShadowCaster() = default;
    // The outline in the view's own coordinates.
    [[nodiscard]] virtual QPainterPath shadowPath() const = 0;
    // 0 for no shadow.
    [[nodiscard]] virtual double shadowOpacity() const = 0;
    [[nodiscard]] virtual QPointF shadowOffset() const { return {}; }
    [[nodiscard]] virtual double shadowRadius() const { return 3.0; }

    // Draws the shadows of those children of `holder` that cast one, under them.
    static void paintChildShadows(QPainter& painter, const QWidget& holder, const QRect& dirty);
    // The area a caster's shadow may touch, in its holder's coordinates.
    [[nodiscard]] static QRect shadowRect(const QWidget& caster);
};
