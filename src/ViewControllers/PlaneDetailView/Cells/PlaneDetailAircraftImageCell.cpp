/*
 * Draws two rolling cloud waves over an aircraft picture and rests whenever they cannot be seen.
 * The wish to animate is kept apart from the timer: visibility, window and application changes
 * lead to updateRunning(), which alone starts or stops it. Each tick steps two phases and asks for
 * a repaint of the bottom strip, through a surface of its own if there is a backdrop, and
 * paintEvent() turns the phases into outlines. The cell serves as that backdrop and keeps its
 * picture clear of the strip.
 */
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailAircraftImageCell.h>

#include <Platform/UI/Application.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/SubSurface.h>

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

DynamicCloudView::DynamicCloudView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setTimerType(Qt::PreciseTimer);
    // Whole-number division gives 33 ms, a little over 30 frames a second. A full turn of the
    // solid wave takes 360 steps, so about 12 seconds.
    m_timer.setInterval(1000 / kFramesPerSecond);
    connect(&m_timer, &QTimer::timeout, this, &DynamicCloudView::redraw);
    if (auto* application = sv::Application::shared())
        connect(application, &sv::Application::stateChanged, this, &DynamicCloudView::updateRunning);
    // A new view is not visible yet, so this only records the wish; the Show event starts the
    // timer.
    startAnimating();
}

void DynamicCloudView::startAnimating()
{
    m_wantsAnimation = true;
    updateRunning();
}

void DynamicCloudView::stopAnimating()
{
    m_wantsAnimation = false;
    updateRunning();
}

bool DynamicCloudView::canBeSeen() const
{
    if (!isVisible() || width() <= 0 || height() <= 0)
        return false;
    const QWidget* top = window();
    if (top && (top->windowState() & Qt::WindowMinimized))
        return false;
    const auto* application = sv::Application::shared();
    return !application || application->applicationState() != sv::Application::State::Background;
}

void DynamicCloudView::updateRunning()
{
    const bool wanted = m_wantsAnimation && canBeSeen();
    // The strip's surface watches whether the views around clip the strip away (a sheet
    // lowered past the window's edge): meanwhile no frame runs.
    if (m_surface)
        m_surface->setActive(wanted);
    const bool run = wanted && (!m_surface || m_surface->isAreaShown());
    // The timer is touched only on a change: starting a running QTimer again would begin its
    // interval anew and delay the next frame.
    if (run && !m_timer.isActive())
        m_timer.start();
    else if (!run && m_timer.isActive())
        m_timer.stop();
}

void DynamicCloudView::setBackdrop(QWidget* backdrop)
{
    delete m_surface;
    m_surface = backdrop ? new sv::SubSurface(this, backdrop) : nullptr;
    if (!m_surface)
        return;
    connect(m_surface, &sv::SubSurface::areaShownChanged, this, &DynamicCloudView::updateRunning);
    m_surface->setArea(strip());
    updateRunning();
}

QRect DynamicCloudView::strip() const
{
    // In a view 100 high this is rows 72 to 99. A view lower than 28 would give a negative top,
    // which the intersection cuts off.
    return QRect(0, height() - kStripHeight, width(), kStripHeight) & rect();
}

void DynamicCloudView::redraw()
{
    m_primaryAngle += kPrimaryStep;
    m_secondaryAngle += kSecondaryStep;
    // Above the strip the waves never reach: nothing else changes.
    if (m_surface)
        m_surface->update();
    else
        update(strip());
}

QPolygonF DynamicCloudView::wave(const QSizeF& size, double phase, double centreAboveBottom, double amplitude)
{
    const double w = size.width();
    const double h = size.height();
    QPolygonF outline;
    outline << QPointF(0, h);
    double angle = phase;
    // The loop runs past the right edge: at width 10 the vertices stand at 0, 3, 6, 9 and 12.
    // Ending at 9 would slope the outline down to the corner and leave a notch.
    for (double x = 0; x <= w + kVertexSpacing; x += kVertexSpacing) {
        outline << QPointF(x, (h - centreAboveBottom) + amplitude * std::sin(angle));
        // The step is negative, so a growing phase carries the crests to the right. One wavelength
        // is 72 vertices, or 216 points.
        angle += kPhaseStepPerVertex;
    }
    outline << QPointF(w, h);
    return outline;
}

void DynamicCloudView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255));
    painter.drawPolygon(wave(size(), m_primaryAngle, kSolidWaveHeight, kSolidWaveHeight));
    // Half-transparent white over solid white stays white, so this wave shows only where it rises
    // above the first.
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.5f));
    painter.drawPolygon(
        wave(size(), m_secondaryAngle + kSecondaryPhaseOffset, kTranslucentWaveHeight, kTranslucentWaveHeight));
}

bool DynamicCloudView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        if (m_surface)
            m_surface->setArea(strip());
        [[fallthrough]];
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        if (window() != m_watchedWindow) {
            if (m_watchedWindow)
                m_watchedWindow->removeEventFilter(this);
            m_watchedWindow = window();
            if (m_watchedWindow)
                m_watchedWindow->installEventFilter(this);
        }
        updateRunning();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool DynamicCloudView::eventFilter(QObject* watched, QEvent* event)
{
    // A minimised or hidden window shows no clouds.
    if (watched == m_watchedWindow
        && (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Hide
            || event->type() == QEvent::Show))
        updateRunning();
    return QWidget::eventFilter(watched, event);
}

PlaneDetailAircraftImageCell::PlaneDetailAircraftImageCell(QWidget* parent)
    : PlaneDetailCell(parent)
{
    setBackgroundColor(QColor(102, 172, 236));
    m_imageView = new sv::ImageView(this);
    m_imageView->setContentMode(sv::ContentMode::ScaleAspectFit);
    m_separator = makeSeparator(this, QColor(221, 221, 221));
    m_clouds = new DynamicCloudView(this);
    // The cell's own blue fills every row of the clouds' strip.
    m_clouds->setBackdrop(this);
    m_clouds->raise();
}

void PlaneDetailAircraftImageCell::prepareForReuse()
{
    PlaneDetailCell::prepareForReuse();
    m_clouds->startAnimating();
}

void PlaneDetailAircraftImageCell::layoutSubviews()
{
    // The picture stands above the highest crest of the waves, which roll along below it: a
    // type picture's caption runs along its foot, where the waves would hide half of it.
    const int crest = int(std::ceil(DynamicCloudView::kCrestHeight));
    // In a cell of 320 by 200 the picture is 300 by 166 and ends at row 172, where the strip
    // begins. A cell too small for it gets an empty size, not a negative one.
    m_imageView->setGeometry(10, 6, std::max(0, width() - 20), std::max(0, height() - 6 - crest));
    m_clouds->setGeometry(rect());
    m_separator->setGeometry(0, height() - 1, width(), 1);
    // The clouds cover the whole cell and stand above the separator until it is raised here.
    m_separator->raise();
}
