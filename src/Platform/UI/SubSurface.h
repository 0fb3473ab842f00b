#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRegion>

#include <optional>
#include <tuple>
#include <vector>

class QWidget;
class QWindow;

namespace sv {

class SubSurfaceWindow;

// Shows a small area of a widget that changes often (an animation) through a child window of
// its own, so that each change costs what the area costs. In a window that holds a GL widget
// (the map), Qt composes the whole window with the GL picture and copies it to the screen for
// any widget repaint, however small; the child window's raster surface is copied alone, a few
// rows of pixels.
//
// The child window shows the area as the window would: `base`, which must paint every pixel
// of the area, with everything the window stacks above base there (a bar, a popover, an alert
// laid over it), clipped as the views around it clip base. It follows every change of the
// window, its moves and its overlays; while the area moves on with each of the window's
// pictures (a slide, a scroll), the window draws it, and the child window comes back once it
// rests. Wherever it cannot show the area so (an effect on base or around it, a GL widget over
// it, a window drawn without GL), it stays away and the area is redrawn as any widget is. Where
// nothing of the area can be seen (clipped away, or under views that paint every pixel of it),
// nothing is drawn at all.
class SubSurface : public QObject {
    Q_OBJECT
public:
    // `source` draws the changing picture; `base` is source or an ancestor of it.
    SubSurface(QWidget* source, QWidget* base);
    ~SubSurface() override;

    // The changing area, in the source's coordinates.
    [[nodiscard]] QRect area() const { return m_area; }
    void setArea(const QRect& area);

    // On while the source animates; off, the area is drawn with the window like any widget.
    void setActive(bool active);
    [[nodiscard]] bool isActive() const { return m_active; }

    // Shows the source's new picture in the area: through the child window while it is in use,
    // otherwise by repainting the area of the source.
    void update();

    // Whether any of the area can be seen, as far as the views around it clip it and the views
    // over it let it show through: followed while active, and assumed until the first look.
    [[nodiscard]] bool isAreaShown() const { return m_areaShown; }

    // Whether the child window shows the area now, and that window (tests look at it).
    [[nodiscard]] bool isInUse() const { return m_inUse; }
    [[nodiscard]] QWindow* window() const;

signals:
    void areaShownChanged(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Placement {
        QRect rect; // in the window's coordinates
        QRegion shape; // within rect; empty when all of rect shows
        // Views within base stacked above the source there, which base draws.
        std::vector<QPointer<QWidget>> within;
        // Views stacked above base there.
        std::vector<QPointer<QWidget>> overlays;
        // False when a GL widget lies over the area: its picture cannot be drawn here.
        bool overlaysDrawn = true;
        // The nearest view that holds base and every overlay, drawn in one go when nothing of
        // GL lies under the area in it; otherwise null, and base and each overlay are drawn.
        QPointer<QWidget> holder;
    };

    // Where the area's picture goes: nowhere (nothing of it can be seen), through the window
    // as any widget's, or through the child window.
    enum class Route { Nowhere, Window, OwnSurface };

    [[nodiscard]] Route route(Placement& placement) const;
    // Whether `views` paint every pixel of the area of `placement` fully opaque.
    [[nodiscard]] bool hiddenBy(const std::vector<QPointer<QWidget>>& views, const Placement& placement) const;
    // Follows the window; with `changed`, the source has a new picture of the area to show.
    void sync(bool changed);
    void queueSync();
    void draw();
    // Whether the area, now at `rect`, is on the move; the window's own drawing shows it then.
    bool isOnTheMove(const QRect& rect);
    // Takes the child window away; true when it was showing the area.
    bool retire();
    void watchWindow(QWidget* top);

    QPointer<QWidget> m_source;
    QPointer<QWidget> m_base;
    QRect m_area;
    bool m_active = false;
    bool m_areaShown = true;
    bool m_inUse = false;
    bool m_syncQueued = false;
    Placement m_placement;
    // The placement whose views over the source were last looked at, and whether they hid the
    // area.
    std::optional<std::tuple<QRect, QRegion, std::vector<QPointer<QWidget>>>> m_covering;
    bool m_covered = false;
    // The area's place at the last look, and whether it had moved then.
    QRect m_lastRect;
    bool m_moving = false;
    QPointer<QWidget> m_watchedTop;
    QPointer<SubSurfaceWindow> m_window;
};

} // namespace sv
