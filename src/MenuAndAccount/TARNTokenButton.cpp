#include <MenuAndAccount/TARNTokenButton.h>

#include <Platform/UI/TextField.h>
#include <TARNUI/UIKitExtensions.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

TARNTokenButton::TARNTokenButton(const QVariantMap& info, QWidget* parent)
    : sv::Button(sv::Button::Type::Custom, parent)
{
    setObjectName(QStringLiteral("tokenButton"));
    setFocusPolicy(Qt::StrongFocus);
    resize(widthWithInfo(info), kHeight);
    setTitleColorForState(Qt::black);
    setTitleFont(titleFontForTokens());
    if (info.contains(QStringLiteral("title")))
        setTitleForState(info.value(QStringLiteral("title")).toString());
    if (info.contains(QStringLiteral("image")))
        setImageForState(info.value(QStringLiteral("image")).value<QImage>());
    if (info.contains(QStringLiteral("representedObject")))
        m_representedObject = info.value(QStringLiteral("representedObject"));
}

QFont TARNTokenButton::titleFontForTokens()
{
    return preferredFontForTextStyle(TextStyle::Body);
}

int TARNTokenButton::widthWithInfo(const QVariantMap& info)
{
    const QString title = info.value(QStringLiteral("title")).toString();
    if (title.isEmpty())
        return kPadding;
    return int(std::ceil(QFontMetricsF(titleFontForTokens()).horizontalAdvance(title))) + kPadding;
}

void TARNTokenButton::setToggled(bool toggled)
{
    m_toggled = toggled;
    setTitleColorForState(toggled ? QColor(Qt::red) : QColor::fromRgbF(1.0 / 3, 1.0 / 3, 1.0 / 3));
}

void TARNTokenButton::drawBackground(QPainter& painter)
{
    // A white rounded token with a thin grey edge, as wide as its title.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(180, 185, 196));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 2.5, -0.5, -2.5), 4, 4);
}

void TARNTokenButton::focusInEvent(QFocusEvent* event)
{
    sv::Button::focusInEvent(event);
    setToggled(true);
}

void TARNTokenButton::focusOutEvent(QFocusEvent* event)
{
    sv::Button::focusOutEvent(event);
    setToggled(false);
}
