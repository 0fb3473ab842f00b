#pragma once

#include <ViewControllers/DetailPaneView/GraphDataPoint.h>

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <optional>

// Told when the user scrubs the graph to other samples.
class GraphViewDelegate {
public:
    virtual ~GraphViewDelegate() = default;
    virtual void graphViewDidChangeHighlight() = 0;
};

// The graph's drawing layer: strokes the prepared paths in their series' colours, later
// series over earlier ones. Takes no input; touches go to the graph view under it.
//
// The stroked lines are kept as a picture until the paths or the size change, so that the
// repaints of a scrolling list or a moving pane only copy it.
class GraphViewRenderer : public QWidget {
    Q_OBJECT
public:
    explicit GraphViewRenderer(QWidget* parent = nullptr);

    [[nodiscard]] const QList<QColor>& colors() const { return m_colors; }
    [[nodiscard]] const QList<QPainterPath>& paths() const { return m_paths; }
    void setPaths(QList<QPainterPath> paths);
    // Draws the paths into `painter` as the renderer does on screen.
    void drawPaths(QPainter& painter) const;
    // Whether the kept picture shows the current paths at the current size.
    [[nodiscard]] bool hasDrawnPicture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QColor> m_colors;
    QList<QPainterPath> m_paths;
    QImage m_picture;
};

// The altitude and speed profile of the selected flight: one line per series, each scaled on
// its own to the full height of the drawing area, all sharing one horizontal axis on which the
// samples are spaced by index. A horizontal drag scrubs through the flight: the samples under
// the finger become the highlighted points, marked by a thin red bar.
class GraphView : public QWidget {
    Q_OBJECT
public:
    // The drawing area is the view inset by this on every side.
    static constexpr double kInset = 24.0;
    // Squared: points within half a point of the last kept one are not drawn.
    static constexpr double kSimplifyTolerance = 0.25;
    // Squared: the drawn line passes within a quarter point of every laid-out point, a
    // difference no eye can see at a two-point line width.
    static constexpr double kDrawingTolerance = 0.0625;
    // A scrub begins only for movements within this many degrees of horizontal.
    static constexpr double kMaximumScrubAngle = 20.0;

    explicit GraphView(QWidget* parent = nullptr);

    [[nodiscard]] const GraphRows& data() const { return m_data; }
    // Lays the graph out again.
    void setData(GraphRows rows);

    // The laid-out, reduced points, one list per series; empty until the graph is first laid
    // out with a size and data, then kept while the view has no size or data.
    [[nodiscard]] const std::vector<GraphSeries>& renderData() const { return m_renderData; }
    [[nodiscard]] const GraphSeries& highlightedPoints() const { return m_highlightedPoints; }
    [[nodiscard]] GraphViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(GraphViewDelegate* delegate) { m_delegate = delegate; }
    [[nodiscard]] GraphViewRenderer* renderer() const { return m_renderer; }
    [[nodiscard]] QWidget* scrubView() const { return m_scrubView; }

    // Highlights the samples under the horizontal position x, as a scrub does; nothing when x
    // lies outside every series.
    void scrubToX(double x);
    // Whether a drag with this velocity scrubs: within the scrub angle of horizontal, or still.
    [[nodiscard]] static bool scrubShouldBeginForVelocity(double vx, double vy);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateRenderData();
    void layoutScrubBar();

    QWidget* m_scrubView = nullptr;
    GraphViewRenderer* m_renderer = nullptr;
    std::vector<GraphSeries> m_renderData;
    GraphSeries m_highlightedPoints;
    GraphViewDelegate* m_delegate = nullptr;
    GraphRows m_data;
};
