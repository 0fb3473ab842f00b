#include <Application/TARNGradientView.h>

#include <QLinearGradient>
#include <QPainter>

TARNGradientView::TARNGradientView(QWidget* parent)
    : QWidget(parent)
{
}

void TARNGradientView::setColors(const QList<QColor>& colors)
{
    m_colors = colors;
    update();
}

void TARNGradientView::setLocations(const QList<qreal>& locations)
{
    m_locations = locations;
    update();
}

void TARNGradientView::setStartPoint(QPointF point)
{
    m_startPoint = point;
    update();
}

void TARNGradientView::setEndPoint(QPointF point)
{
    m_endPoint = point;
    update();
}

void TARNGradientView::paintEvent(QPaintEvent*)
{
    if (m_colors.isEmpty())
        return;
    QLinearGradient gradient(m_startPoint, m_endPoint);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    const bool evenly = m_locations.size() != m_colors.size();
    for (qsizetype i = 0; i < m_colors.size(); ++i) {
        const qreal at = evenly ? (m_colors.size() == 1 ? 0.0 : qreal(i) / qreal(m_colors.size() - 1)) : m_locations[i];
        gradient.setColorAt(qBound<qreal>(0.0, at, 1.0), m_colors[i]);
    }
    QPainter painter(this);
    painter.fillRect(rect(), gradient);
}
