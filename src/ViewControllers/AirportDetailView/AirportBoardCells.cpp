#include <ViewControllers/AirportDetailView/AirportBoardCells.h>

#include <Platform/UI/Control.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/TruncatingLabel.h>
#include <TARNUI/CircularProgressView.h>
#include <TARNUI/ProgressView.h>

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QLabel>

namespace {

void setOpacity(QWidget* view, double opacity)
{
    if (opacity >= 1.0) {
        view->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(opacity);
    view->setGraphicsEffect(effect);
}

// Texts that may be too long for their row end in an ellipsis; the time is given its room.
QLabel* label(
    QWidget* parent, const char* name, const QColor& colour, int pointSize, bool bold = false, bool truncates = true)
{
    auto* text = truncates ? new sv::TruncatingLabel(parent) : new QLabel(parent);
    text->setObjectName(QLatin1String(name));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, colour);
    text->setPalette(palette);
    QFont font = text->font();
    font.setPointSize(pointSize);
    if (bold)
        font.setWeight(QFont::DemiBold);
    text->setFont(font);
    return text;
}

} // namespace

AirportOverviewCell::AirportOverviewCell(CellStyle style, const QString& reuseIdentifier, QWidget* parent)
    : sv::TableViewCell(style, reuseIdentifier, parent)
{
    setBackgroundColor(kBoardBackground);
    setSelectionStyle(SelectionStyle::None);
    for (std::size_t i = 0; i < m_rings.size(); ++i)
        m_rings[i] = new CircularProgressView(contentView());
}

void AirportOverviewCell::fill(const std::array<AirportBoardRows::OverviewRing, 4>& rings)
{
    for (std::size_t i = 0; i < m_rings.size(); ++i) {
        m_rings[i]->titleLabel()->setText(rings[i].title);
        m_rings[i]->setBarForegroundColor(rings[i].color);
        m_rings[i]->setPercentage(rings[i].fraction);
    }
}

void AirportOverviewCell::layoutSubviews()
{
    sv::TableViewCell::layoutSubviews();
    const QRect bounds = contentView()->rect();
    const int size = std::min(bounds.height() - 8, 64);
    const int step = bounds.width() / 4;
    for (std::size_t i = 0; i < m_rings.size(); ++i)
        m_rings[i]->setGeometry(int(i) * step + (step - size) / 2, (bounds.height() - size) / 2, size, size);
}

AirportBoardCell::AirportBoardCell(CellStyle style, const QString& reuseIdentifier, QWidget* parent)
    : sv::TableViewCell(style, reuseIdentifier, parent)
{
    setBackgroundColor(kBoardBackground);
    QWidget* content = contentView();
    m_destinationLabel = label(content, "destinationLabel", Qt::white, 14, true);
    m_terminalLabel = label(content, "terminalLabel", QColor(255, 255, 255, 190), 11);
    m_scheduleLabel = label(content, "scheduleLabel", QColor(255, 255, 255, 160), 11);
    m_timeLabel = label(content, "timeLabel", Qt::white, 18, true, false);
    m_timeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_statusView = new CircularView(content);
    m_activeImageView = new sv::ImageView(content);
    m_activeImageView->setContentMode(sv::ContentMode::ScaleAspectFit);
    m_chevronImageView = new sv::ImageView(content);
    m_chevronImageView->setContentMode(sv::ContentMode::Center);
    m_chevronImageView->setImage(
        sv::imageWithRenderingMode(sv::imageNamed(QStringLiteral("chevron")), sv::ImageRenderingMode::AlwaysTemplate));
    sv::setTintColor(m_chevronImageView, QColor(255, 255, 255, 64));
}

void AirportBoardCell::fill(const AirportBoardRowContent& row, AirportBoard board)
{
    m_destinationLabel->setText(row.destination);
    m_terminalLabel->setText(row.terminal);
    m_activeImageView->setImage(sv::imageWithRenderingMode(
        sv::imageNamed(board == AirportBoard::arrivals ? QStringLiteral("arr-icon") : QStringLiteral("dep-icon")),
        sv::ImageRenderingMode::AlwaysTemplate));
    m_activeImageView->setVisible(row.active);
    m_statusView->setVisible(!row.active);
    m_statusView->setBackgroundColor(row.statusColor);
    QPalette palette = m_timeLabel->palette();
    palette.setColor(QPalette::WindowText, row.statusColor);
    m_timeLabel->setPalette(palette);
    sv::setTintColor(m_activeImageView, row.statusColor);
    m_timeLabel->setText(row.time);
    m_scheduleLabel->setText(row.schedule);
    if (row.faded) {
        for (QWidget* view : std::initializer_list<QWidget*> {
                 m_statusView, m_timeLabel, m_activeImageView, m_destinationLabel, m_terminalLabel, m_scheduleLabel })
            setOpacity(view, 0.4);
    }
}

void AirportBoardCell::prepareForReuse()
{
    sv::TableViewCell::prepareForReuse();
    for (QWidget* view : std::initializer_list<QWidget*> {
             m_statusView, m_destinationLabel, m_terminalLabel, m_scheduleLabel, m_timeLabel, m_activeImageView })
        setOpacity(view, 1.0);
}

void AirportBoardCell::layoutSubviews()
{
    sv::TableViewCell::layoutSubviews();
    const QRect bounds = contentView()->rect();
    const int middle = bounds.height() / 2;
    m_statusView->setGeometry(12, middle - 6, 12, 12);
    m_activeImageView->setGeometry(8, middle - 10, 20, 20);
    m_chevronImageView->setGeometry(bounds.width() - 22, middle - 8, 16, 16);
    // As wide as the widest time in the label's font, so that no time loses its first digit.
    const int timeWidth
        = std::max(72, QFontMetrics(m_timeLabel->font()).horizontalAdvance(QStringLiteral("00:00")) + 2);
    m_timeLabel->setGeometry(bounds.width() - 28 - timeWidth, middle - 14, timeWidth, 28);
    const int left = 34;
    const int width = std::max(0, bounds.width() - left - 38 - timeWidth);
    m_destinationLabel->setGeometry(left, 6, width, 20);
    m_terminalLabel->setGeometry(left, 26, width, 16);
    m_scheduleLabel->setGeometry(left, 43, width, 16);
}
