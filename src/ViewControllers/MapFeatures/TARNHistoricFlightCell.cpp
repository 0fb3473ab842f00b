#include <ViewControllers/MapFeatures/TARNHistoricFlightCell.h>

#include <Platform/Foundation/Values.h>
#include <Platform/UI/TruncatingLabel.h>
#include <ViewControllers/MapView/Data/TARNHistoricFlight.h>

namespace {

// The warning image's own orange, darkened to be read as text: for an event without a colour
// of its own.
const QColor kEventColour(196, 125, 14);

} // namespace

TARNHistoricFlightCell::TARNHistoricFlightCell(const QString& reuseIdentifier, QWidget* parent)
    : DetailTableViewCell(CellStyle::Subtitle, reuseIdentifier, parent)
    , m_eventLabel(new sv::TruncatingLabel(contentView()))
{
    m_eventLabel->setObjectName(QStringLiteral("eventLabel"));
    m_eventLabel->setTextFormat(Qt::PlainText);
    m_eventLabel->setFont(detailTextLabel()->font());
    m_eventLabel->hide();
}

void TARNHistoricFlightCell::showEventOf(const TARNHistoricFlight& flight)
{
    const QString text = flight.hasAlert() && TARNHistoricFlight::isPresent(flight.alertText)
        ? sv::stringValue(flight.alertText).trimmed()
        : QString();
    QColor colour = TARNHistoricFlight::isPresent(flight.alertColour)
        ? QColor::fromString(sv::stringValue(flight.alertColour).trimmed())
        : QColor();
    if (!colour.isValid())
        colour = kEventColour;
    QPalette palette = m_eventLabel->palette();
    palette.setColor(QPalette::WindowText, colour);
    m_eventLabel->setPalette(palette);
    m_eventLabel->setText(text);
    m_eventLabel->setVisible(!text.isEmpty());
    setNeedsLayout();
}

void TARNHistoricFlightCell::layoutSubviews()
{
    DetailTableViewCell::layoutSubviews();
    if (m_eventLabel->isHidden())
        return;
    // The three lines together, centred in the row as the two are without an event.
    QLabel* title = textLabel();
    QLabel* detail = detailTextLabel();
    const int eventHeight = m_eventLabel->sizeHint().height();
    const int top = (contentView()->height() - title->height() - detail->height() - eventHeight) / 2;
    title->move(title->x(), top);
    detail->move(detail->x(), top + title->height());
    m_eventLabel->setGeometry(detail->x(), detail->y() + detail->height(), detail->width(), eventHeight);
}

void TARNHistoricFlightCell::prepareForReuse()
{
    DetailTableViewCell::prepareForReuse();
    m_eventLabel->clear();
    m_eventLabel->hide();
}
