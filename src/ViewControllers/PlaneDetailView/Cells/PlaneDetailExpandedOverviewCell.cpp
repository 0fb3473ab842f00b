/*
 * Builds the route and schedule row of the aircraft detail and draws the round plane marker that
 * rides on its progress bar. The constructor creates the labels and views without positions;
 * layoutSubviews gives them fixed vertical places and widths that follow the row. Texts and
 * visibility are left to the owner, through the accessors. setProgress hands the value to the bar
 * and moves the marker along the bar's geometry, so layoutSubviews sizes both first and then calls
 * it again with the bar's own value. setTimeConstraints stores the caption shifts and lays the row
 * out at once.
 */
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailExpandedOverviewCell.h>

#include <Platform/UI/AttributedString.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/LiveLabel.h>
#include <TARNUI/ProgressView.h>
#include <TARNUI/TARNLabel.h>

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

using namespace DetailLabelStyle;

namespace {

// Clock times keep their digits in fixed columns as they change.
QLabel* makeClockLabel(QWidget* parent, Qt::Alignment alignment)
{
    QFont font = pixelFont(13, QFont::Medium);
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    return makeLabel(parent, font, PlaneDetailPalette::valueColor(), alignment);
}

} // namespace

FilledCircularView::FilledCircularView(QWidget* parent)
    : QWidget(parent)
{
    // Leaves the corners outside the circle unpainted, so the bar and the row show through around
    // the marker.
    setAttribute(Qt::WA_TranslucentBackground);
}

void FilledCircularView::setFillColor(const QColor& colour)
{
    // An unchanged colour costs no repaint.
    if (m_fillColor == colour)
        return;
    m_fillColor = colour;
    update();
}

void FilledCircularView::setBackgroundColor(const QColor& colour)
{
    m_backgroundColor = colour;
    update();
}

void FilledCircularView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    // A corner radius of half the height makes a circle as long as the view is square, as in the
    // row, where it is 20 by 20. The clip set from it keeps the glyph inside the disc.
    circle.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.setClipPath(circle);
    painter.fillPath(circle, m_backgroundColor);
    // Loaded at the first paint and shared by all instances for the rest of the run. If that load
    // fails it is not tried again, and the views show the plain disc.
    static const QImage glyph = sv::imageNamed(QStringLiteral("route-plane"), QSize(48, 48));
    if (glyph.isNull())
        return;
    // The glyph's shape filled with the fill colour.
    sv::drawImage(painter, QRectF(rect()).adjusted(2, 2, -2, -2),
        sv::imageWithRenderingMode(glyph, sv::ImageRenderingMode::AlwaysTemplate),
        m_fillColor.isValid() ? m_fillColor : QColor(Qt::black));
}

PlaneDetailExpandedOverviewCell::PlaneDetailExpandedOverviewCell(QWidget* parent)
    : PlaneDetailCell(parent)
{
    using namespace PlaneDetailPalette;
    m_departureAirportCode = makeLabel(this, pixelFont(34, QFont::Bold), valueColor(), Qt::AlignLeft);
    m_arrivalAirportCode = makeLabel(this, pixelFont(34, QFont::Bold), valueColor(), Qt::AlignRight);
    m_departureAirportCity = makeLabel(this, pixelFont(13, QFont::Normal), titleColor(), Qt::AlignLeft);
    m_arrivalAirportCity = makeLabel(this, pixelFont(13, QFont::Normal), titleColor(), Qt::AlignRight);
    m_departureTime = makeAttributedLabel(this, pixelFont(12), valueColor(), Qt::AlignLeft);
    m_arrivalTime = makeAttributedLabel(this, pixelFont(12), valueColor(), Qt::AlignRight);
    const QFont caption = pixelFont(10, QFont::Medium);
    m_departureScheduledLabel = makeLabel<TARNLabel>(this, caption, titleColor(), Qt::AlignLeft);
    m_departureActualLabel = makeLabel<TARNLabel>(this, caption, titleColor(), Qt::AlignLeft);
    m_arrivalScheduledLabel = makeLabel<TARNLabel>(this, caption, titleColor(), Qt::AlignLeft);
    m_arrivalActualLabel = makeLabel<TARNLabel>(this, caption, titleColor(), Qt::AlignLeft);
    m_departureScheduled = makeClockLabel(this, Qt::AlignRight);
    m_departureActual = makeClockLabel(this, Qt::AlignRight);
    m_arrivalScheduled = makeClockLabel(this, Qt::AlignRight);
    m_arrivalActual = makeClockLabel(this, Qt::AlignRight);
    m_departureActCircularView = new CircularView(this);
    m_arrivalActCircularView = new CircularView(this);
    m_distanceTravelled = makeLabel<sv::LiveLabel>(this, pixelFont(13, QFont::Medium), valueColor(), Qt::AlignLeft);
    m_distanceRemaining = makeLabel<sv::LiveLabel>(this, pixelFont(13, QFont::Medium), valueColor(), Qt::AlignRight);
    // The row's own white fills every pixel under them.
    m_distanceTravelled->setBackdrop(this);
    m_distanceRemaining->setBackdrop(this);
    m_totalTravelTimeLabel = makeLabel(this, pixelFont(12, QFont::Normal), titleColor(), Qt::AlignHCenter);
    m_progressLabel = makeLabel(this, pixelFont(10, QFont::Medium), titleColor(), Qt::AlignHCenter);
    m_progressLabel->hide();
    m_progressView = new ProgressView(this);
    m_progressView->setBarBackgroundColor(QColor(229, 235, 241));
    // Created after the progress bar, because Qt stacks later siblings on top and the marker has
    // to cover the bar.
    m_circularView = new FilledCircularView(this);
    m_airlineImageView = new CircularImageView(this);
    m_airlineImageView->hide();
}

void PlaneDetailExpandedOverviewCell::setTimeConstraints(int departure, int arrival)
{
    if (m_departureConstraint == departure && m_arrivalConstraint == arrival)
        return;
    m_departureConstraint = departure;
    m_arrivalConstraint = arrival;
    layoutSubviews();
}

void PlaneDetailExpandedOverviewCell::setProgress(double progress)
{
    // The bar gets the value as it came; the clamp below to 0 to 1 applies to the marker's place
    // alone.
    m_progressView->setProgressValue(progress);
    const QRect bar = m_progressView->geometry();
    const int size = m_circularView->width();
    // At a row width of 375 the bar starts at 19 and is 337 wide, so progress 0.5 gives 19 + 169 =
    // 188 and the 20 wide marker is moved to x = 178. Its centre stays within the bar's ends, so
    // half of it may stick out: x runs from 9 to 345.
    const int centre = bar.left() + int(std::lround(std::clamp(progress, 0.0, 1.0) * bar.width()));
    m_circularView->move(
        std::clamp(centre - size / 2, bar.left() - size / 2, bar.right() - size / 2), bar.center().y() - size / 2);
}

void PlaneDetailExpandedOverviewCell::layoutSubviews()
{
    const int w = width();
    const int inset = 15;
    // Half of the width between the insets, 172 at a width of 375. The left texts then run from 15
    // to 183 and the right ones from 192 to 360.
    const int half = (w - 2 * inset) / 2;
    // The route, in the first 83 points that a row without schedule shows.
    m_departureAirportCode->setGeometry(inset, 8, 110, 40);
    m_arrivalAirportCode->setGeometry(w - inset - 110, 8, 110, 40);
    m_airlineImageView->setGeometry((w - 30) / 2, 13, 30, 30);
    m_departureAirportCity->setGeometry(inset, 46, half - 4, 17);
    m_arrivalAirportCity->setGeometry(w - inset - half + 4, 46, half - 4, 17);
    m_progressView->setGeometry(inset + 4, 71, std::max(0, w - 2 * inset - 8), 4);
    m_circularView->resize(20, 20);
    // Has to follow the two lines above, since it reads the bar's geometry and the marker's width.
    // It keeps the marker at its progress when the row changes width.
    setProgress(m_progressView->progressValue());

    // The schedule below it.
    m_departureTime->setGeometry(inset, 90, half - 4, 22);
    m_arrivalTime->setGeometry(w - inset - half + 4, 90, half - 4, 22);
    const auto placeTimes = [&](int left, int shift, TARNLabel* scheduledCaption, QLabel* scheduled,
                                TARNLabel* actualCaption, QLabel* actual, CircularView* dot) {
        // The shift moves the captions' left edge while the right edge stays at left + half - 4,
        // so the clock times do not move. The caption gives up or gains the width.
        const int columnWidth = half - 4 - shift;
        scheduledCaption->setGeometry(left + shift, 120, columnWidth - 46, 16);
        scheduled->setGeometry(left + shift + columnWidth - 46, 120, 46, 16);
        actualCaption->setGeometry(left + shift, 142, columnWidth - 46, 16);
        actual->setGeometry(left + shift + columnWidth - 46, 142, 46, 16);
        // The dot starts 14 before the clock time, over the end of the caption's area, and is
        // centred on the actual line: 146 + 4 equals 142 + 8.
        dot->setGeometry(left + shift + columnWidth - 60, 146, 8, 8);
    };
    placeTimes(inset, m_departureConstraint, m_departureScheduledLabel, m_departureScheduled, m_departureActualLabel,
        m_departureActual, m_departureActCircularView);
    // An arrival constraint of 25, the default, means no shift. With 10 the shift is -15, so at a
    // width of 375 the captions start at 176 instead of 191 and the times still end at 359.
    placeTimes(w / 2 + 4, m_arrivalConstraint - 25, m_arrivalScheduledLabel, m_arrivalScheduled, m_arrivalActualLabel,
        m_arrivalActual, m_arrivalActCircularView);
    m_distanceTravelled->setGeometry(inset, 172, half - 4, 17);
    m_distanceRemaining->setGeometry(w - inset - half + 4, 172, half - 4, 17);
    m_totalTravelTimeLabel->setGeometry(inset, 194, w - 2 * inset, 16);
    m_progressLabel->setGeometry(inset, 76, w - 2 * inset, 12);
}
