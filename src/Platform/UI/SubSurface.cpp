#include <Platform/UI/SubSurface.h>

#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <utility>

namespace sv {

// The child window: a raster surface of its own, which takes no input (clicks and the wheel
// reach the widgets under it) and never the keyboard.
class SubSurfaceWindow : public QWindow {
public:
    SubSurfaceWindow(QWindow* parent, std::function<void()> exposed)
        : QWindow(parent)
        , m_store(this)
        , m_exposed(std::move(exposed))
    {
        setSurfaceType(QSurface::RasterSurface);
        setFlags(Qt::SubWindow | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    }

    [[nodiscard]] QBackingStore& store() { return m_store; }

protected:
    void exposeEvent(QExposeEvent*) override
    {
        if (isExposed())
            m_exposed();
    }

private:
    QBackingStore m_store;
    std::function<void()> m_exposed;
};

namespace {

QRect rectInWindow(const QWidget* widget, const QWidget* top)
{
    return QRect(widget->mapTo(top, QPoint()), widget->size());
}

// A GL widget's picture (a QOpenGLWidget's, or a QQuickWidget's such as a web view's) reaches
// the screen only through the window's composition: drawn over the area, it cannot be copied
// into the child window but by reading it back from GL, on every frame.
bool drawsGlOver(const QWidget* widget, const QWidget* top, const QRegion& area)
{
    if (widget->inherits("QOpenGLWidget") || widget->inherits("QQuickWidget"))
        return true;
    for (const QObject* child : widget->children()) {
        const auto* view = qobject_cast<const QWidget*>(child);
        if (view && !view->isWindow() && view->isVisible() && area.intersects(rectInWindow(view, top))
            && drawsGlOver(view, top, area))
            return true;
    }
    return false;
}

// Draws the part of `widget` that lies under `rect` (in the window's coordinates) into a
// painter whose origin is rect's top left.
void renderPart(QPainter& painter, QWidget* widget, const QWidget* top, const QRect& rect)
{
    const QPoint at = widget->mapTo(top, QPoint());
    const QRect part = rect.translated(-at) & widget->rect();
    if (part.isEmpty())
        return;
    // render() places the top left of the part it draws at the target offset.
    widget->render(&painter, part.topLeft() + at - rect.topLeft(), QRegion(part), QWidget::DrawChildren);
}

} // namespace

SubSurface::SubSurface(QWidget* source, QWidget* base)
    : QObject(source)
    , m_source(source)
    , m_base(base)
{
}

SubSurface::~SubSurface()
{
    delete m_window.data();
}

QWindow* SubSurface::window() const
{
    return m_window;
}

void SubSurface::setArea(const QRect& area)
{
    if (area == m_area)
        return;
    m_area = area;
    if (m_active)
        queueSync();
}

void SubSurface::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active) {
        queueSync();
        return;
    }
    watchWindow(nullptr);
    if (retire() && m_source)
        m_source->update(m_area);
}

void SubSurface::update()
{
    sync(true);
}

bool SubSurface::eventFilter(QObject* watched, QEvent* event)
{
    // Every change of the window's picture (a view moved, shown, hidden or drawn anew) comes
    // to it as an update request: the child window follows once it has been drawn.
    if (watched == m_watchedTop && event->type() == QEvent::UpdateRequest)
        queueSync();
    return QObject::eventFilter(watched, event);
}

void SubSurface::watchWindow(QWidget* top)
{
    if (top == m_watchedTop)
        return;
    if (m_watchedTop)
        m_watchedTop->removeEventFilter(this);
    m_watchedTop = top;
    if (top)
        top->installEventFilter(this);
}

void SubSurface::queueSync()
{
    if (m_syncQueued)
        return;
    m_syncQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_syncQueued = false;
            sync(false);
        },
        Qt::QueuedConnection);
}

SubSurface::Route SubSurface::route(Placement& placement) const
{
    if (!m_source || !m_base || m_area.isEmpty() || !m_source->isVisible())
        return Route::Nowhere;
    QWidget* top = m_source->window();
    if (!top->isVisible() || (top->windowState() & Qt::WindowMinimized))
        return Route::Nowhere;

    // The area as the views around it clip it. Nothing of it shows once they clip it away, and
    // nothing need be drawn: a repaint of a widget out of sight, however small, still makes Qt
    // compose a window that holds a GL widget.
    QRegion shown(m_area.translated(m_source->mapTo(top, QPoint())));
    bool baseAltered = false;
    for (const QWidget* view = m_source; view && !shown.isEmpty(); view = view->parentWidget()) {
        const QRect frame = rectInWindow(view, top);
        shown &= frame;
        if (!view->mask().isEmpty())
            shown &= view->mask().translated(frame.topLeft());
        // What an effect makes of base's pixels (a fade) shows only in the window's picture.
        if ((view == m_base || view->isAncestorOf(m_base)) && view->graphicsEffect())
            baseAltered = true;
        if (view->isWindow())
            break;
    }
    if (shown.isEmpty())
        return Route::Nowhere;
    placement.rect = shown.boundingRect();
    placement.shape = shown == QRegion(placement.rect) ? QRegion() : shown.translated(-placement.rect.topLeft());

    bool glOver = false;
    const auto collectAbove = [&](const QWidget* view, std::vector<QPointer<QWidget>>& into) {
        const QObjectList& siblings = view->parentWidget()->children();
        for (qsizetype i = siblings.indexOf(view) + 1; i < siblings.size() && !glOver; ++i) {
            auto* sibling = qobject_cast<QWidget*>(siblings.at(i));
            if (!sibling || sibling->isWindow() || !sibling->isVisible()
                || !shown.intersects(rectInWindow(sibling, top)))
                continue;
            glOver = drawsGlOver(sibling, top, shown);
            into.emplace_back(sibling);
        }
    };
    // The views within base stacked above the source there (a picture laid over a row's text),
    // which base draws, then everything stacked above base, from the nearest up.
    if (m_base->isAncestorOf(m_source))
        for (const QWidget* view = m_source; view != m_base && !glOver; view = view->parentWidget())
            collectAbove(view, placement.within);
    for (const QWidget* view = m_base; view && !view->isWindow() && !glOver; view = view->parentWidget())
        collectAbove(view, placement.overlays);
    placement.overlaysDrawn = !glOver;
    const QWindow* topWindow = top->windowHandle();
    // A window drawn without GL flushes a small repaint as a small area already.
    if (!m_active || glOver || baseAltered || (m_base != m_source && !m_base->isAncestorOf(m_source)) || !topWindow
        || topWindow->surfaceType() == QSurface::RasterSurface)
        return Route::Window;
    // Each render() walks every widget of the window first: one for all of them costs less.
    QWidget* holder = m_base;
    for (const QPointer<QWidget>& overlay : placement.overlays)
        while (holder && !holder->isAncestorOf(overlay))
            holder = holder->parentWidget();
    placement.holder = holder == m_base || !drawsGlOver(holder, top, shown) ? holder : nullptr;
    return Route::OwnSurface;
}

bool SubSurface::hiddenBy(const std::vector<QPointer<QWidget>>& views, const Placement& placement) const
{
    const QWidget* top = m_base->window();
    const qreal ratio = top->devicePixelRatioF();
    QImage picture((QSizeF(placement.rect.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        for (const QPointer<QWidget>& view : views) {
            if (view)
                renderPart(painter, view, top, placement.rect);
        }
    }
    const QRegion shown = placement.shape.isEmpty() ? QRegion(QRect(QPoint(), placement.rect.size())) : placement.shape;
    for (const QRect& part : shown) {
        const QRect pixels
            = QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio).toAlignedRect() & picture.rect();
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                if (qAlpha(row[x]) != 255)
                    return false;
        }
    }
    return true;
}

void SubSurface::sync(bool changed)
{
    watchWindow(m_active && m_source ? m_source->window() : nullptr);
    Placement placement;
    Route way = route(placement);
    std::vector<QPointer<QWidget>> over = placement.within;
    over.insert(over.end(), placement.overlays.begin(), placement.overlays.end());
    if (m_active && way != Route::Nowhere && placement.overlaysDrawn && !over.empty()) {
        // Views over the source that paint every pixel of the area (a bar the list runs under,
        // a picture laid over a row's text) leave nothing of it to see. Looked at again whenever
        // the window's picture or the placement changes; a frame of the source's changes
        // nothing over it.
        auto covering = std::make_tuple(placement.rect, placement.shape, std::move(over));
        if (!changed || !m_covering || *m_covering != covering) {
            m_covered = hiddenBy(std::get<2>(covering), placement);
            m_covering = std::move(covering);
        }
        if (m_covered)
            way = Route::Nowhere;
    }
    if (m_active && (way != Route::Nowhere) != m_areaShown) {
        m_areaShown = way != Route::Nowhere;
        emit areaShownChanged(m_areaShown);
    }
    if (way == Route::OwnSurface && isOnTheMove(placement.rect))
        way = Route::Window;
    if (way != Route::OwnSurface) {
        // The window's own picture of the area is as old as the last repaint before the child
        // window showed it.
        const bool wasShown = retire();
        if (way == Route::Window && (changed || wasShown))
            m_source->update(m_area);
        return;
    }
    QWindow* parent = m_source->window()->windowHandle();
    if (!m_window || m_window->parent() != parent) {
        delete m_window.data();
        m_window = new SubSurfaceWindow(parent, [this] { draw(); });
        m_inUse = false;
    }
    if (m_window->geometry() != placement.rect) {
        m_window->setGeometry(placement.rect);
        m_window->store().resize(placement.rect.size());
    }
    if (!m_inUse || placement.shape != m_placement.shape)
        m_window->setMask(placement.shape);
    m_placement = std::move(placement);
    m_inUse = true;
    draw();
    if (!m_window->isVisible())
        m_window->show();
}

void SubSurface::draw()
{
    if (!m_inUse || !m_window || !m_base)
        return;
    const QWidget* top = m_base->window();
    const QRect rect = m_placement.rect;
    const QRect local(QPoint(), rect.size());
    QBackingStore& store = m_window->store();
    store.beginPaint(local);
    {
        QPainter painter(store.paintDevice());
        if (m_placement.holder) {
            // What lies under base in it, base hides.
            renderPart(painter, m_placement.holder, top, rect);
        } else {
            renderPart(painter, m_base, top, rect);
            for (const QPointer<QWidget>& overlay : m_placement.overlays) {
                if (overlay)
                    renderPart(painter, overlay, top, rect);
            }
        }
    }
    store.endPaint();
    store.flush(local);
}

bool SubSurface::isOnTheMove(const QRect& rect)
{
    // The child window follows the window's picture once the window has shown it: while the
    // area moves on with every picture (the pane's slide, the list's scroll), it would show
    // the area a moment where it was, over the views that have moved on. Meanwhile the window
    // draws the area itself, and the child window comes back once the area rests.
    const bool moving = (m_inUse && rect != m_placement.rect) || (m_moving && rect != m_lastRect);
    m_moving = moving;
    m_lastRect = rect;
    return moving;
}

bool SubSurface::retire()
{
    if (m_window && m_window->isVisible())
        m_window->hide();
    m_placement = {};
    return std::exchange(m_inUse, false);
}

} // namespace sv
