#include <Platform/UI/TruncatingLabel.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

namespace sv {

TruncatingLabel::TruncatingLabel(QWidget* parent)
    : QLabel(parent)
{
}

bool TruncatingLabel::truncates() const
{
    return !wordWrap() && textFormat() != Qt::RichText && !Qt::mightBeRichText(text()) && pixmap().isNull();
}

QString TruncatingLabel::shownText() const
{
    if (!truncates())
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
    style()->drawItemText(&painter, area, int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
        isEnabled(), shown, foregroundRole());
}

} // namespace sv
