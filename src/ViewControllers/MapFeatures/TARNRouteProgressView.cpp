/*
 * Shows a route as a strip with one page per leg: airport names, terminal lines and a bar with
 * dots and a progress marker. The setters store the data and end in performLayout, which sizes the
 * pages, places the labels and repaints the drawing view; that view keeps no copy but asks its
 * delegate for the values when it paints. During a scroll performLayout stands back, and
 * scrollViewDidScroll moves the content and the next airport's labels instead. Label positions are
 * worked out in page coordinates, where the first page starts at 0, and shifted by the side inset
 * when applied.
 */
#include <ViewControllers/MapFeatures/TARNRouteProgressView.h>

#include <DataManagers/AirportManager.h>
#include <DataManagers/TARNFlightDataManager.h>
#include <LiveTraffic/TARNAirport.h>
#include <Platform/Foundation/Values.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/TruncatingLabel.h>

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace {

constexpr int kLabelGap = 6;
constexpr int kAirportLabelY = 12;
constexpr int kTerminalLabelY = 28;
constexpr int kLabelHeight = 20;
const QColor kBlue(0, 122, 255);
const QColor kGrey(121, 123, 131);

QFont bodyFont()
{
    QFont font;
    font.setPixelSize(17);
    return font;
}

QFont captionFont()
{
    QFont font;
    font.setPixelSize(12);
    return font;
}

QFont footnoteFont()
{
    QFont font;
    font.setPixelSize(13);
    return font;
}

// Two entries, the least that make up one leg, so the view still has a page and a bar to draw.
QList<RouteAirport> placeholderRoute()
{
    const RouteAirport unknown { QStringLiteral("N/A"), AirportNames::unknown() };
    return { unknown, unknown };
}

} // namespace

TARNRouteProgressView::TARNRouteProgressView(QWidget* parent)
    : QWidget(parent)
    , m_scrollView(new sv::ScrollView(this))
    , m_contentLayer(new QWidget(this))
    , m_content(new QWidget(m_contentLayer))
    , m_drawingView(new TARNRouteProgressInternalView(m_content))
    , m_distanceTravelledLabel(new QLabel(QStringLiteral("N/A"), this))
    , m_totalDistanceLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("routeProgressView"));
    m_scrollView->setObjectName(QStringLiteral("routeProgressScrollView"));
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setDelegate(this);
    // The strip's content reaches past its pages into the side insets (the first airport's name
    // starts a little left of its dot): it is drawn above the scroll view, which clips, and
    // follows its offset; the scroll view beneath takes the pointer.
    m_contentLayer->setObjectName(QStringLiteral("routeProgressContent"));
    m_contentLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_drawingView->setDelegate(this);
    for (QLabel* label : { m_distanceTravelledLabel, m_totalDistanceLabel }) {
        label->setFont(footnoteFont());
        label->hide();
    }
    // Fixed here because it hangs on the left edge; the total on the right depends on the width
    // and is placed in performLayout.
    m_distanceTravelledLabel->setGeometry(16, 65, 100, 20);
    QPalette blue = m_distanceTravelledLabel->palette();
    blue.setColor(QPalette::WindowText, kBlue);
    m_distanceTravelledLabel->setPalette(blue);
    m_totalDistanceLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette grey = m_totalDistanceLabel->palette();
    grey.setColor(QPalette::WindowText, kGrey);
    m_totalDistanceLabel->setPalette(grey);
}

TARNRouteProgressView::~TARNRouteProgressView()
{
    // The scroll view is a child widget and is destroyed by the QWidget base, after this class's
    // own members are gone. Clearing the delegate keeps a late scroll callback from reaching them.
    m_scrollView->setDelegate(nullptr);
}

// Unwraps the guarded pointers in route order; a label destroyed elsewhere appears as null.
QList<QLabel*> TARNRouteProgressView::airportLabels() const
{
    QList<QLabel*> labels;
    for (const auto& label : m_airportLabels)
        labels << label.data();
    return labels;
}

QList<QLabel*> TARNRouteProgressView::terminalLabels() const
{
    QList<QLabel*> labels;
    for (const auto& label : m_terminalLabels)
        labels << label.data();
    return labels;
}

// The first call fixes the route, and later calls merely lay out again. A first list with fewer
// than two airports is replaced by the placeholder route, which then stays.
void TARNRouteProgressView::setAirportData(const QList<RouteAirport>& airportData)
{
    if (!m_hasAirportData) {
        m_airportData = airportData.size() < 2 ? placeholderRoute() : airportData;
        m_hasAirportData = true;
        buildLabels();
    }
    performLayout();
}

// Makes one name and one terminal line per airport, so index i means the same airport in both
// lists and in m_airportData.
void TARNRouteProgressView::buildLabels()
{
    for (const auto& label : std::as_const(m_airportLabels))
        delete label.data();
    for (const auto& label : std::as_const(m_terminalLabels))
        delete label.data();
    m_airportLabels.clear();
    m_terminalLabels.clear();
    QWidget* content = m_content;
    for (int i = 0; i < m_airportData.size(); ++i) {
        const RouteAirport& record = m_airportData.at(i);
        const QString& code = record.code;
        const std::shared_ptr<TARNAirport> airport = AirportManager::sharedManager().fetchAirportWithIATA(code);
        // An airport the manager does not know keeps its code as given.
        const QString shownCode = airport ? airport->formattedCode() : code;

        // A name cut to its share of the strip ends in an ellipsis, as the platform's labels end
        // theirs, rather than in half a letter at its edge.
        auto* name = new sv::TruncatingLabel(content);
        name->setText(m_showFullAirportNames ? record.names.city : shownCode);
        name->setObjectName(QStringLiteral("airportLabel%1").arg(i));
        name->setFont(bodyFont());
        // A child added to a parent that is already visible stays hidden until shown.
        name->show();
        m_airportLabels.append(name);

        auto* terminal = new sv::TruncatingLabel(content);
        terminal->setText(m_showAirportNameUnderTitle ? QStringLiteral("%1 (%2)").arg(record.names.name, shownCode)
                                                      : QStringLiteral("N/A"));
        terminal->setObjectName(QStringLiteral("terminalLabel%1").arg(i));
        terminal->setFont(captionFont());
        // The first airport sits at the left end of its page and the others arrive at the right
        // end, so their text leans towards that side.
        terminal->setAlignment((i > 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        QPalette palette = terminal->palette();
        palette.setColor(QPalette::WindowText, kGrey);
        terminal->setPalette(palette);
        terminal->setVisible(m_showTerminals);
        m_terminalLabels.append(terminal);
    }
}

// percentageIntoJourney is on a scale of 0 to 100 and applies to the current hop; pieces() divides
// it by 100.
void TARNRouteProgressView::setProgressData(const QVariantMap& data)
{
    m_progress = float(sv::doubleValue(data.value(QStringLiteral("percentageIntoJourney"))));
    m_currentDistance = float(sv::doubleValue(data.value(QStringLiteral("distanceFromDeparture"))));
    m_totalDistance = float(sv::doubleValue(data.value(QStringLiteral("totalDistance"))));
    m_totalHops = int(sv::integerValue(data.value(QStringLiteral("totalHops"))));
    m_currentHop = int(sv::integerValue(data.value(QStringLiteral("currentHop"))));
    const TARNFlightDataManager& flights = TARNFlightDataManager::sharedInstance();
    m_distanceTravelledLabel->setText(flights.formattedDistanceWithMiles(m_currentDistance));
    m_totalDistanceLabel->setText(flights.formattedDistanceWithMiles(m_totalDistance));
    // Comes before the scroll below, because the content size has to cover the current hop's page
    // before the offset can point there.
    performLayout();
    // Jumps once, without animation, to the leg being flown: hop 2 on 300-wide pages gives offset
    // 600. Later updates leave the user's position alone.
    if (!m_hasScrolledToLatestHop) {
        m_hasScrolledToLatestHop = true;
        m_scrollView->setContentOffset(QPointF(m_currentHop * m_scrollView->width(), 0), false);
    }
}

// Hop n leaves from label n and arrives at label n + 1, so hop 1 of a three-airport route writes
// labels 1 and 2. Nothing is written for a hop outside the route or before the labels exist. A
// blank terminal reads "Terminal N/A".
void TARNRouteProgressView::setArrTermDepTerm(const QString& arrivalTerminal, const QString& departureTerminal)
{
    const auto text = [](const QString& terminal) {
        const QString trimmed = terminal.trimmed();
        return QStringLiteral("Terminal %1").arg(trimmed.isEmpty() ? QStringLiteral("N/A") : trimmed);
    };
    if (m_currentHop >= 0 && m_currentHop + 1 < m_terminalLabels.size()) {
        m_terminalLabels.at(m_currentHop)->setText(text(departureTerminal));
        m_terminalLabels.at(m_currentHop + 1)->setText(text(arrivalTerminal));
    }
    performLayout();
}

void TARNRouteProgressView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    performLayout();
}

// Places one label for the given scroll offset. With 300-wide pages, label 1 of width 100 lies at
// 200 to 300, flush with the right end of page 0. Once the offset reaches 200 it jumps to 294,
// just left of where page 1 starts, and so serves as that leg's departure name.
void TARNRouteProgressView::placeLabel(
    const QList<QPointer<QLabel>>& labels, int index, const QFont& font, int y, double offset)
{
    QLabel* label = labels.at(index);
    const double pageWidth = m_scrollView->width();
    const double x = index * pageWidth;
    const QFontMetricsF metrics(font);
    const double natural = metrics.horizontalAdvance(label->text());
    const double page = width() - 2.0 * kSideInset;
    // Each name may take half the strip, and more where the names beside it leave room: a short
    // neighbour does not cut a long name that would fit beside it.
    const double half = page / 2;
    // Neighbours count with at most half the page each. On a 300-wide page, a neighbour of 60
    // leaves 300 - 60 - 12 = 228, while a neighbour of 400 counts as 150 and leaves this label its
    // half, 150. A missing neighbour at either end of the route counts as 0.
    double widestNeighbour = 0;
    for (const QLabel* neighbour : { labels.value(index - 1).data(), labels.value(index + 1).data() })
        if (neighbour)
            widestNeighbour = std::max(widestNeighbour, std::min(half, metrics.horizontalAdvance(neighbour->text())));
    const double widest = std::max(half, page - widestNeighbour - 2 * kLabelGap);
    const double w = std::min(natural, widest);
    // A cut text has to start at the label's left edge, including a terminal line that buildLabels
    // aligned right.
    if (natural > widest)
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // For the first label both outcomes below come to -6, so it stays put at any offset.
    const double edge = index == 0 ? 0 : x - w;
    const double threshold = index == 0 ? edge - kLabelGap : edge;
    const double left = offset >= threshold ? x - kLabelGap : threshold;
    // The width is rounded up so that a fraction of a pixel does not cut off the last letter.
    setContentGeometry(label, QRect(int(left), y, int(std::ceil(w)), kLabelHeight));
}

// Inverse of setContentGeometry: turns a widget's position inside m_content into page coordinates.
// Use the two as a pair, or labels drift by one inset with each move.
QRect TARNRouteProgressView::contentGeometry(const QWidget* view)
{
    return view->geometry().translated(-kSideInset, 0);
}

// The shift gives content left of the first page, such as the first label at -6, a place inside
// m_content, which would otherwise clip it.
void TARNRouteProgressView::setContentGeometry(QWidget* view, const QRect& rect)
{
    view->setGeometry(rect.translated(kSideInset, 0));
}

void TARNRouteProgressView::followContentOffset()
{
    // The content's own frame starts one inset left of the first page.
    m_content->move(int(-m_scrollView->contentOffset().x()), 0);
}

// Brings all geometry in line with the current data, flags and size, and can be called repeatedly.
// A call during a drag or its run-out does nothing, so changes made then show at the next call
// after it.
void TARNRouteProgressView::performLayout()
{
    // Moving labels under a finger would fight the scroll.
    if (m_scrollView->isDragging() || m_scrollView->isDecelerating())
        return;
    const QRect page = rect().adjusted(kSideInset, 0, -kSideInset, 0);
    // At least one page, so the sizes hold before any airports are set.
    const int legs = std::max(1, int(m_airportData.size()) - 1);
    m_scrollView->setGeometry(page);
    m_scrollView->setContentSize(QSizeF(legs * page.width(), page.height()));
    m_contentLayer->setGeometry(rect());
    m_content->resize(legs * page.width() + 2 * kSideInset, page.height());
    followContentOffset();
    // Covers the whole of m_content, insets included, since the inset shift turns the negative x
    // into 0.
    setContentGeometry(m_drawingView, QRect(-kSideInset, 0, legs * page.width() + 2 * kSideInset, page.height()));
    // Ends 22 short of the right edge; the text is right-aligned within the 100.
    m_totalDistanceLabel->setGeometry(width() - 122, 65, 100, 20);
    m_distanceTravelledLabel->setVisible(m_showDistances);
    m_totalDistanceLabel->setVisible(m_showDistances);
    const double offset = m_scrollView->contentOffset().x();
    for (int i = 0; i < m_airportLabels.size(); ++i)
        placeLabel(m_airportLabels, i, bodyFont(), kAirportLabelY, offset);
    for (int i = 0; i < m_terminalLabels.size(); ++i) {
        placeLabel(m_terminalLabels, i, captionFont(), kTerminalLabelY, offset);
        m_terminalLabels.at(i)->setVisible(m_showTerminals);
    }
    // Progress or flags may have changed without any change of size, in which case Qt would not
    // repaint by itself.
    m_drawingView->update();
}

// Keeps the arriving airport's labels in sight during a scroll, where performLayout does not run.
// With fewer than two labels or no width there is no next airport to hold, and the content just
// follows the offset.
void TARNRouteProgressView::scrollViewDidScroll(sv::ScrollView& scrollView)
{
    followContentOffset();
    const double offset = scrollView.contentOffset().x();
    const double pageWidth = scrollView.width();
    const int count = int(m_airportLabels.size());
    if (count < 2 || pageWidth <= 0)
        return;
    // The last page is limited to count - 2 so that page + 1 is still a label: three airports give
    // pages 0 and 1.
    int page = int(offset / pageWidth);
    if (page >= count - 1)
        page = count - 2;
    if (offset >= 0) {
        for (QLabel* label : { m_airportLabels.value(page + 1).data(), m_terminalLabels.value(page + 1).data() }) {
            if (!label)
                continue;
            // Moving forward, a label overtaken by the left edge is held there: at offset 230 one
            // at 200 goes to 224. Moving back, a label passing the right edge is held at that
            // side: on 300-wide pages, one of width 100 at 294 goes to 280 at offset 80 and
            // reaches 200 at offset 0, where placeLabel would put it. The + 1 is needed because
            // QRect::right() is one less than x plus width.
            const QRect frame = contentGeometry(label);
            if (offset > m_lastContentOffset && frame.x() < offset)
                setContentGeometry(label, frame.translated(int(offset - kLabelGap) - frame.x(), 0));
            else if (offset < m_lastContentOffset && frame.right() + 1 > offset + pageWidth)
                setContentGeometry(label, frame.translated(int(offset + pageWidth - frame.width()) - frame.x(), 0));
        }
    }
    // Gives the next call its direction of movement.
    m_lastContentOffset = int(offset);
}

// --- Drawing ----------------------------------------------------------------------------------

TARNRouteProgressInternalView::TARNRouteProgressInternalView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("routeProgressDrawing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Works out the drawing as a list in painting order, bars before the dots at their ends and the
// marker last. It is empty without a delegate or with fewer than two airports.
QList<TARNRouteProgressInternalView::Piece> TARNRouteProgressInternalView::pieces() const
{
    QList<Piece> drawn;
    if (!m_delegate)
        return drawn;
    const int legs = int(m_delegate->airportData().size()) - 1;
    if (legs < 1)
        return drawn;
    const QSizeF dot = sv::imageNamed(QStringLiteral("progressHopActive")).size();
    const QSizeF marker = sv::imageNamed(QStringLiteral("progressMarker")).size();
    const bool showProgress = m_delegate->showProgress();
    // Leaves room for the text above: the terminal lines end at 48, and without them the names end
    // at 32.
    const double y = m_delegate->showTerminals() ? 53 : 40;
    // The legs share the width equally. A width of 344 with two legs gives 150 each, with dots at
    // 16, 166 and 316.
    const double segment = (width() - 44.0) / legs;
    const double progress = m_delegate->progress();
    const int current = m_delegate->currentHop();
    double x = 16;
    double markerX = 0;
    for (int i = 0; i < legs; ++i) {
        const bool startActive = showProgress && progress >= 0 && i <= current;
        // A leg's end dot lights up once the leg is behind, or when the current leg reaches 100
        // percent. On hop 1 at 50 percent, dots 0 and 1 are active and dot 2 is not.
        const bool endActive = showProgress && (i < current || (progress >= 100 && i <= current));
        drawn.append({ Piece::Kind::InactiveBar, QRectF(x + dot.width(), y + 2, segment, 2) });
        double filled = 0;
        if (showProgress && i <= current) {
            // Legs already flown are filled completely and the current one in proportion: 40
            // percent of 150 is 60. A negative progress fills nothing.
            filled = std::max(0.0, i < current ? segment : segment * progress / 100);
            drawn.append({ Piece::Kind::ActiveBar, QRectF(x + dot.width(), y + 2, filled, 2) });
        }
        // Centres the marker on the end of the filled part.
        if (i == current && showProgress)
            markerX = x + dot.width() + filled - marker.width() / 2;
        // Later legs start at the dot the previous leg has already added, so just the first leg
        // adds its own start.
        if (i == 0)
            drawn.append(
                { startActive ? Piece::Kind::ActiveDot : Piece::Kind::InactiveDot, QRectF(QPointF(x, y), dot) });
        x += segment;
        drawn.append({ endActive ? Piece::Kind::ActiveDot : Piece::Kind::InactiveDot, QRectF(QPointF(x, y), dot) });
    }
    // The bars run from y + 2 to y + 4, so y + 3 puts the marker's middle on them.
    if (showProgress)
        drawn.append({ Piece::Kind::Marker, QRectF(QPointF(markerX, y + 3 - marker.height() / 2), marker) });
    return drawn;
}

// Paints the pieces in list order, each image stretched to its rectangle, so later ones cover
// earlier ones.
void TARNRouteProgressInternalView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Piece& piece : pieces()) {
        QString name;
        switch (piece.kind) {
        case Piece::Kind::ActiveDot:
            name = QStringLiteral("progressHopActive");
            break;
        case Piece::Kind::InactiveDot:
            name = QStringLiteral("progressHopInactive");
            break;
        case Piece::Kind::InactiveBar:
            name = QStringLiteral("progressBarInactive");
            break;
        case Piece::Kind::ActiveBar:
            name = QStringLiteral("progressBarActive");
            break;
        case Piece::Kind::Marker:
            name = QStringLiteral("progressMarker");
            break;
        }
        // The active bar has no width at 0 percent and is left out.
        if (piece.rect.width() > 0)
            painter.drawImage(piece.rect, sv::imageNamed(name));
    }
}
