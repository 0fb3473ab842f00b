#include <TARNUI/MapLabelView.h>

#include <Platform/UI/Localization.h>

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr qreal kFontPointSize = 12;
constexpr int kOneLineHeight = 16;
constexpr int kTwoLineHeight = 32;
constexpr int kHorizontalPadding = 20;
constexpr qreal kCornerRadius = 8;

// The label's text with a soft shadow under it, so that it reads over any map.
class ShadowLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (text().isEmpty())
            return;
        QPainter painter(this);
        painter.setFont(font());
        const QRectF area = contentsRect();
        painter.setPen(QColor(0, 0, 0, 204));
        painter.drawText(area.translated(0, 0.5), Qt::AlignCenter, text());
        painter.setPen(Qt::white);
        painter.drawText(area, Qt::AlignCenter, text());
    }
};
} // namespace

MapLabelView::MapLabelView(QWidget* parent)
    : QWidget(parent)
    , m_messageLabel(new ShadowLabel(this))
{
    setObjectName(QStringLiteral("mapLabelView"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    QFont font = m_messageLabel->font();
    font.setPointSizeF(kFontPointSize);
    m_messageLabel->setFont(font);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(false);
    m_messageLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    updateLayout();
}

QString MapLabelView::formattedCount(qint64 value)
{
    QString digits = QString::number(std::llabs(value));
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

void MapLabelView::setCount(qint64 count, qint64 maxCount)
{
    if (count == m_count && maxCount == m_maxCount)
        return;
    m_count = count;
    m_maxCount = maxCount;
    m_countString = sv::stringWithFormat(
        sv::localizedString("%@ of %@ visible"), { formattedCount(count), formattedCount(maxCount) });
    updateLayout();
}

void MapLabelView::setHideCount(bool hide)
{
    m_hideCount = hide;
    updateLayout();
}

void MapLabelView::setMessage(const QString& message)
{
    m_messageString = message.isNull() ? std::nullopt : std::optional<QString>(message);
    updateLayout();
}

QString MapLabelView::text() const
{
    return m_messageLabel->text();
}

void MapLabelView::updateLayout()
{
    QWidget* superview = parentWidget();
    if (!superview)
        return;
    QString text;
    const bool showCount = !m_hideCount && m_countString;
    if (showCount) {
        text = *m_countString;
        if (m_messageString)
            text += QLatin1Char('\n');
    }
    if (m_messageString)
        text += *m_messageString;

    const QFontMetricsF metrics(m_messageLabel->font());
    qreal measured = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        measured = std::max(measured, metrics.horizontalAdvance(line));
    const int height = (m_messageString && showCount) ? kTwoLineHeight : kOneLineHeight;
    const int width = int(std::ceil(measured + kHorizontalPadding));
    const int x = int(std::ceil(superview->width() / 2.0 - width / 2.0));
    setGeometry(x, y(), width, height);
    m_messageLabel->setText(text);
    m_messageLabel->setGeometry(0, 0, width, height);
    update();
    emit laidOut();
}

void MapLabelView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    if (!window() || !isVisible())
        return;
    if (m_messageLabel->text().isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(path, QColor(0, 0, 0, 102));
}
