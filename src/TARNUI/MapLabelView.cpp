#include <TARNUI/MapLabelView.h>

#include <Platform/UI/Localization.h>

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace {
constexpr qreal kFontPointSize = 12;
// One line of text: the count, or a line of the message.
constexpr int kLineHeight = 16;
constexpr int kHorizontalPadding = 20;
// Room kept free at each side of the window by default, so that a long message wraps rather
// than running off its edges.
constexpr int kWindowMargin = 8;
constexpr qreal kCornerRadius = 8;

// The text broken into lines no wider than `width`, at word boundaries where it can be (a single
// word wider than that is broken anywhere); `widest` receives the widest line's width.
QStringList wrappedLines(const QString& text, const QFont& font, qreal width, qreal& widest)
{
    QStringList lines;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout.endLayout();
    }
    return lines;
}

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
        const QFontMetricsF metrics(font());
        // Each line has a band of its own, its ink (capitals to descenders) centred in it: the
        // font's line spacing is taller than a band, and text laid out by it would be cut at
        // the label's top and bottom.
        const qreal baseline = (kLineHeight + metrics.capHeight() - metrics.descent()) / 2;
        const QStringList lines = text().split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QPointF origin(
                (width() - metrics.horizontalAdvance(lines[i])) / 2, double(i * kLineHeight) + baseline);
            painter.setPen(QColor(0, 0, 0, 204));
            painter.drawText(origin + QPointF(0, 0.5), lines[i]);
            painter.setPen(Qt::white);
            painter.drawText(origin, lines[i]);
        }
    }
};
} // namespace

MapLabelView::MapLabelView(QWidget* parent)
    : QWidget(parent)
    , m_messageLabel(new ShadowLabel(this))
    , m_sideInset(kWindowMargin)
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

void MapLabelView::setNotice(const QString& notice)
{
    m_notice = notice;
    updateLayout();
}

void MapLabelView::setSideInset(int inset)
{
    m_sideInset = std::max(inset, kWindowMargin);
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
    QStringList paragraphs;
    if (!m_hideCount && m_countString)
        paragraphs << *m_countString;
    if (!m_notice.isEmpty())
        paragraphs << m_notice;
    if (m_messageString)
        paragraphs << *m_messageString;
    const QString text = paragraphs.join(QLatin1Char('\n'));

    qreal measured = 0;
    const qreal room = std::max<qreal>(kHorizontalPadding, superview->width() - 2 * m_sideInset - kHorizontalPadding);
    const QStringList lines
        = text.isEmpty() ? QStringList() : wrappedLines(text, m_messageLabel->font(), room, measured);
    const int height = int(std::max<qsizetype>(lines.size(), 1)) * kLineHeight;
    const int width = int(std::ceil(measured + kHorizontalPadding));
    const int x = int(std::ceil(superview->width() / 2.0 - width / 2.0));
    const QRect frame(x, y(), width, height);
    const QString shown = lines.join(QLatin1Char('\n'));
    // The label floats over the map: a repaint recomposes the whole window, so a pass that
    // changes nothing on screen asks for none.
    if (frame == geometry() && shown == m_messageLabel->text())
        return;
    setGeometry(frame);
    m_messageLabel->setText(shown);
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
