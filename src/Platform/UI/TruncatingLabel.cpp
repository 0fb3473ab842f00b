#include <Platform/UI/TruncatingLabel.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace sv {

TruncatingLabel::TruncatingLabel(QWidget* parent)
    : QLabel(parent)
{
}

bool TruncatingLabel::truncates() const
{
    // Selectable text is drawn by its text control, and a frame by QFrame: QLabel keeps those.
    const Qt::TextInteractionFlags selectable
        = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
    return !wordWrap() && showsPlainText() && !text().contains(QLatin1Char('\n')) && pixmap().isNull() && !movie()
        && picture().isNull() && frameShape() == QFrame::NoFrame && !(textInteractionFlags() & selectable);
}

bool TruncatingLabel::showsPlainText() const
{
    // Only a label left to guess reads markup into its text: one told its text is plain shows
    // a name such as "<b>x</b>" as those very letters, and ends it in an ellipsis like any other.
    switch (textFormat()) {
    case Qt::PlainText:
        return true;
    case Qt::AutoText:
        return !Qt::mightBeRichText(text());
    default:
        return false;
    }
}

QString TruncatingLabel::shownText() const
{
    // QLabel keeps its size hint: a text that fits, as most do, costs no measuring per paint.
    if (sizeHint().width() <= width() || !truncates())
        return text();
    const double room = contentsRect().width() - 2 * margin() - std::max(0, indent());
    return QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, room);
}

void TruncatingLabel::paintEvent(QPaintEvent* event)
{
    const QString shown = shownText();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const int inset = margin() + std::max(0, indent());
    const QRect area = contentsRect().adjusted(inset, margin(), -inset, -margin());
    // In the colours QLabel would take, those of the window's state (active or not).
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&painter, area, int(QStyle::visualAlignment(layoutDirection(), alignment())), option.palette,
        isEnabled(), shown, foregroundRole());
}

} // namespace sv
