#include <TARNUI/TARNLabel.h>

#include <QFontMetricsF>
#include <QTimer>

#include <cmath>

TARNLabel::TARNLabel(QWidget* parent)
    : sv::TruncatingLabel(parent)
{
}

void TARNLabel::setTextTruncatedText(const std::optional<QString>& text, const std::optional<QString>& truncatedText)
{
    setText(text.value_or(QString()));
    m_fullText = text;
    m_truncatedText = truncatedText;
    setNeedsLayout();
}

void TARNLabel::setNumberOfLines(int lines)
{
    m_numberOfLines = lines;
    setWordWrap(lines != 1);
}

void TARNLabel::setNeedsLayout()
{
    if (m_needsLayout)
        return;
    m_needsLayout = true;
    QTimer::singleShot(0, this, &TARNLabel::layoutIfNeeded);
}

void TARNLabel::layoutIfNeeded()
{
    if (!m_needsLayout)
        return;
    m_needsLayout = false;
    layoutSubviews();
}

void TARNLabel::layoutSubviews()
{
    // The pass that the switch to the short text caused checks nothing, and ends the skipping.
    if (m_ignoreNextLayout) {
        m_ignoreNextLayout = false;
        return;
    }
    updateDisplayedText();
}

void TARNLabel::updateDisplayedText()
{
    if (!m_fullText || !m_truncatedText || m_numberOfLines != 1)
        return;
    // The full text on one line, in the label's font, against the label's width.
    const double needed = std::ceil(QFontMetricsF(font()).horizontalAdvance(*m_fullText));
    if (needed <= width())
        return;
    if (text() == *m_truncatedText)
        return;
    setText(*m_truncatedText);
    // The layout the new text causes does not check again.
    m_ignoreNextLayout = true;
    setNeedsLayout();
}

void TARNLabel::resizeEvent(QResizeEvent* event)
{
    sv::TruncatingLabel::resizeEvent(event);
    setNeedsLayout();
}
