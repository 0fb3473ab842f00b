#pragma once

#include <QPointF>
#include <QString>
#include <QWidget>

class QLabel;

namespace sv {

// A view pinned to a coordinate of a MapView (`MapView::addAnnotationView`) that the map can
// select: a click on it selects it and, when it can show a callout, opens a bubble above it
// with its title and subtitle; a click elsewhere on the map closes the bubble again. The view
// itself draws whatever its subclass draws and lets the map have every mouse event, so that a
// drag that starts on it still moves the map.
class MapAnnotationView : public QWidget {
    Q_OBJECT
public:
    explicit MapAnnotationView(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    [[nodiscard]] QString reuseIdentifier() const { return m_reuseIdentifier; }
    [[nodiscard]] bool canShowCallout() const { return m_canShowCallout; }
    void setCanShowCallout(bool can) { m_canShowCallout = can; }
    // Where the bubble's point sits, from the middle of the view's top edge (points; x to the
    // right, y down).
    [[nodiscard]] QPointF calloutOffset() const { return m_calloutOffset; }
    void setCalloutOffset(const QPointF& offset) { m_calloutOffset = offset; }
    [[nodiscard]] bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }

    // The bubble's two lines; a view without a title shows no bubble.
    [[nodiscard]] virtual QString calloutTitle() const { return {}; }
    [[nodiscard]] virtual QString calloutSubtitle() const { return {}; }

private:
    QString m_reuseIdentifier;
    bool m_canShowCallout = false;
    bool m_selected = false;
    QPointF m_calloutOffset;
};

// The bubble a selected annotation view shows: a white rounded card with the title over the
// subtitle and a point towards the view. Clicks on it stay on it.
class MapCalloutView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPointHeight = 9;

    explicit MapCalloutView(QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& subtitle);
    [[nodiscard]] QLabel* titleLabel() const { return m_titleLabel; }
    [[nodiscard]] QLabel* subtitleLabel() const { return m_subtitleLabel; }
    // Places the bubble so that its point is at `tip`, kept inside `bounds` sideways.
    void pointAt(const QPointF& tip, const QRect& bounds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* m_titleLabel = nullptr;
    QLabel* m_subtitleLabel = nullptr;
    double m_pointX = 0;
};

} // namespace sv
