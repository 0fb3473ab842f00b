#pragma once

#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailCell.h>

#include <QPointer>

class GraphView;

// The row that shows the detail's one altitude and speed graph: it borrows the graph view each
// time it is handed out, and sizes it to itself.
class PlaneDetailGraphCell : public PlaneDetailCell {
    Q_OBJECT
public:
    explicit PlaneDetailGraphCell(QWidget* parent = nullptr);
    // A row that goes takes no graph with it: the graph goes back where it came from.
    ~PlaneDetailGraphCell() override;

    [[nodiscard]] GraphView* graph() const { return m_graph; }
    // Moves the graph view into this row.
    void setGraph(GraphView* graph);

    void layoutSubviews() override;

private:
    QPointer<GraphView> m_graph;
    QPointer<QWidget> m_graphHome;
};
