#include <Platform/UI/AttributedString.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLine>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sv {

namespace {
void merge(TextAttributes& into, const TextAttributes& from)
{
    if (from.font)
        into.font = from.font;
    if (from.foregroundColor)
        into.foregroundColor = from.foregroundColor;
    if (from.backgroundColor)
        into.backgroundColor = from.backgroundColor;
    if (from.underline)
        into.underline = from.underline;
}
} // namespace

AttributedString::AttributedString(const QString& text, const TextAttributes& attributes)
{
    append(text, attributes);
}

void AttributedString::append(const QString& text, const TextAttributes& attributes)
{
    const int start = length();
    m_text += text;
    addAttributes(attributes, start, int(text.size()));
}

void AttributedString::append(const AttributedString& other)
{
    const int start = length();
    m_text += other.m_text;
    for (const Run& run : other.m_runs)
        m_runs.push_back({ run.start + start, run.length, run.attributes });
}

void AttributedString::addAttributes(const TextAttributes& attributes, int start, int length)
{
    start = std::clamp(start, 0, this->length());
    length = std::clamp(length, 0, this->length() - start);
    if (length == 0)
        return;
    if (!attributes.font && !attributes.foregroundColor && !attributes.backgroundColor && !attributes.underline)
        return;
    m_runs.push_back({ start, length, attributes });
}

TextAttributes AttributedString::attributesAtIndex(int index) const
{
    TextAttributes result;
    for (const Run& run : m_runs)
        if (index >= run.start && index < run.start + run.length)
            merge(result, run.attributes);
    return result;
}

QList<QTextLayout::FormatRange> AttributedString::formats(const QColor& colour) const
{
    QList<QTextLayout::FormatRange> list;
    for (const Run& run : m_runs) {
        QTextLayout::FormatRange range;
        range.start = run.start;
        range.length = run.length;
        if (run.attributes.font)
            range.format.setFont(*run.attributes.font);
        range.format.setForeground(run.attributes.foregroundColor.value_or(colour));
        if (run.attributes.backgroundColor)
            range.format.setBackground(*run.attributes.backgroundColor);
        if (run.attributes.underline)
            range.format.setFontUnderline(*run.attributes.underline);
        list.append(range);
    }
    return list;
}

void AttributedString::layout(QTextLayout& layout, double width, int lines, const QColor& colour) const
{
    QTextOption option;
    option.setWrapMode(lines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // Formats go in before the layout: setting them afterwards throws the lines away.
    layout.setFormats(formats(colour));
    layout.beginLayout();
    double y = 0;
    int count = 0;
    while (lines <= 0 || count < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        if (width > 0)
            line.setLineWidth(width);
        else
            line.setNumColumns(std::numeric_limits<int>::max() / 2);
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++count;
    }
    layout.endLayout();
}

QSizeF AttributedString::boundingSize(double width, const QFont& font, int lines) const
{
    QTextLayout textLayout(m_text, font);
    layout(textLayout, width, lines, Qt::black);
    double w = 0, h = 0;
    for (int i = 0; i < textLayout.lineCount(); ++i) {
        const QTextLine line = textLayout.lineAt(i);
        w = std::max(w, line.naturalTextWidth());
        h = line.y() + line.height();
    }
    return QSizeF(std::ceil(w), std::ceil(h));
}

AttributedString AttributedString::truncatedToFit(double width, const QFont& font, int lines) const
{
    if (lines <= 0 || width <= 0 || m_text.isEmpty())
        return *this;
    QTextLayout textLayout(m_text, font);
    layout(textLayout, width, lines, Qt::black);
    if (textLayout.lineCount() == 0)
        return *this;
    const QTextLine last = textLayout.lineAt(textLayout.lineCount() - 1);
    const bool cut = last.textStart() + last.textLength() < length() || last.naturalTextWidth() > width + 0.5;
    if (!cut)
        return *this;
    static const QString kEllipsis = QStringLiteral("\u2026");
    const int lastKept = std::max(last.textStart(), 1) - 1;
    const QFont ellipsisFont = attributesAtIndex(lastKept).font.value_or(font);
    const double room = width - QFontMetricsF(ellipsisFont).horizontalAdvance(kEllipsis);
    int end = std::max(0, room > 0 ? last.xToCursor(room, QTextLine::CursorBetweenCharacters) : last.textStart());
    end = std::clamp(end, last.textStart(), length());
    // Past the room when the character at the edge sits over it.
    while (end > last.textStart() && last.cursorToX(end) > room)
        --end;
    while (end > 0 && m_text.at(end - 1).isSpace())
        --end;
    AttributedString truncated;
    truncated.m_text = m_text.left(end);
    for (const Run& run : m_runs) {
        const int runEnd = std::min(run.start + run.length, end);
        if (runEnd > run.start)
            truncated.m_runs.push_back({ run.start, runEnd - run.start, run.attributes });
    }
    truncated.append(kEllipsis, end > 0 ? attributesAtIndex(end - 1) : TextAttributes {});
    return truncated;
}

void AttributedString::draw(QPainter& painter, const QRectF& rect, const QFont& font, const QColor& colour,
    Qt::Alignment alignment, int lines) const
{
    const AttributedString shown = truncatedToFit(rect.width(), font, lines);
    QTextLayout textLayout(shown.m_text, font);
    shown.layout(textLayout, rect.width(), lines, colour);
    double height = 0;
    for (int i = 0; i < textLayout.lineCount(); ++i)
        height = textLayout.lineAt(i).y() + textLayout.lineAt(i).height();
    double y = rect.top();
    if (alignment & Qt::AlignVCenter)
        y += (rect.height() - height) / 2;
    else if (alignment & Qt::AlignBottom)
        y += rect.height() - height;
    painter.save();
    painter.setPen(colour);
    painter.setClipRect(rect);
    for (int i = 0; i < textLayout.lineCount(); ++i) {
        const QTextLine line = textLayout.lineAt(i);
        double x = rect.left();
        if (alignment & Qt::AlignHCenter)
            x += (rect.width() - line.naturalTextWidth()) / 2;
        else if (alignment & Qt::AlignRight)
            x += rect.width() - line.naturalTextWidth();
        line.draw(&painter, QPointF(x, y));
    }
    painter.restore();
}

AttributedLabel::AttributedLabel(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AttributedLabel::setAttributedText(const AttributedString& text)
{
    m_text = text;
    updateGeometry();
    update();
}

void AttributedLabel::setNumberOfLines(int lines)
{
    m_lines = std::max(0, lines);
    updateGeometry();
    update();
}

void AttributedLabel::setTextAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void AttributedLabel::setTextColor(const QColor& colour)
{
    m_colour = colour;
    update();
}

QSize AttributedLabel::sizeHint() const
{
    return m_text.boundingSize(0, font(), m_lines).toSize();
}

int AttributedLabel::heightForWidth(int width) const
{
    return int(std::ceil(m_text.boundingSize(width, font(), m_lines).height()));
}

void AttributedLabel::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    m_text.draw(painter, QRectF(rect()), font(), m_colour, m_alignment, m_lines);
}

} // namespace sv
