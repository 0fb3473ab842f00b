#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailGraphCell.h>

#include <ViewControllers/DetailPaneView/GraphView.h>

PlaneDetailGraphCell::PlaneDetailGraphCell(QWidget* parent)
    : PlaneDetailCell(parent)
{
    setBackgroundColor(QColor(34, 42, 51));
}

PlaneDetailGraphCell::~PlaneDetailGraphCell()
{
    if (m_graph && m_graph->parentWidget() == this) {
        m_graph->hide();
        m_graph->setParent(m_graphHome);
    }
}

void PlaneDetailGraphCell::setGraph(GraphView* graph)
{
    m_graph = graph;
    if (!graph)
        return;
    if (graph->parentWidget() != this) {
        // Another row may hold it; its first home is the detail's own view.
        if (!m_graphHome) {
            auto* previous = qobject_cast<PlaneDetailGraphCell*>(graph->parentWidget());
            m_graphHome = previous ? previous->m_graphHome.data() : graph->parentWidget();
        }
        graph->setParent(this);
        graph->show();
    }
    layoutSubviews();
}

void PlaneDetailGraphCell::layoutSubviews()
{
    if (m_graph && m_graph->geometry() != rect())
        m_graph->setGeometry(rect());
}
