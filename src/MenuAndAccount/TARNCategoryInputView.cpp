#include <MenuAndAccount/TARNCategoryInputView.h>

#include <Platform/UI/AlertController.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/Presentation.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

TARNCategoryInputView::TARNCategoryInputView(QWidget* parent)
    : sv::Button(sv::Button::Type::Custom, parent)
{
    commonInit();
}

TARNCategoryInputView::TARNCategoryInputView(const QList<TARNCategoryItem>& categories, QWidget* parent)
    : sv::Button(sv::Button::Type::Custom, parent)
{
    commonInit();
    setCategories(categories);
}

void TARNCategoryInputView::commonInit()
{
    setObjectName(QStringLiteral("categoryInputView"));
    m_dropdownArrow = sv::imageNamed(QStringLiteral("categoryInputDropdownArrow"));
    m_titleFont = QFont(QStringLiteral("Helvetica Neue"));
    m_titleFont.setPointSizeF(16);
    m_titleFont.setWeight(QFont::Light);
    setTitleFont(m_titleFont);
    addTarget(this, sv::ControlEvent::TouchUpInside, [this](sv::Control*) { didTapSelectorButton(); });
    m_selectedIndex = 0;
    updateGeometry();
}

void TARNCategoryInputView::setCategories(const QList<TARNCategoryItem>& categories)
{
    m_categories = categories;
    setSelectedIndex(m_selectedIndex);
    updateGeometry();
    update();
}

void TARNCategoryInputView::setSelectedIndex(int index)
{
    m_selectedIndex = index;
    if (index >= 0 && index < m_categories.size())
        setTitle(m_categories.at(index).shortTitle);
}

void TARNCategoryInputView::setTitle(const QString& title)
{
    setTitleForState(title);
    m_cachedTitle = title;
    updateGeometry();
    update();
}

double TARNCategoryInputView::titleWidth(const QString& title) const
{
    if (title.isEmpty())
        return 0;
    return QFontMetricsF(m_titleFont).boundingRect(QRectF(0, 0, 1e6, height()), Qt::AlignLeft, title).width();
}

double TARNCategoryInputView::widthWithTitle(const QString& title) const
{
    return titleWidth(title) + kMargin + kArrowGap + m_dropdownArrow.width() + kMargin;
}

QSize TARNCategoryInputView::intrinsicContentSize() const
{
    return { int(std::ceil(widthWithTitle(m_cachedTitle))), std::max(height(), 30) };
}

int TARNCategoryInputView::widestWidth() const
{
    double widest = widthWithTitle(m_cachedTitle);
    for (const TARNCategoryItem& category : m_categories)
        widest = std::max(widest, widthWithTitle(category.shortTitle));
    return int(std::ceil(widest));
}

QRectF TARNCategoryInputView::titleFrame() const
{
    return { double(kMargin), 0, titleWidth(), double(height()) };
}

QRectF TARNCategoryInputView::arrowFrame() const
{
    const QSizeF arrow = m_dropdownArrow.size();
    return { width() - arrow.width() - kMargin, (height() - arrow.height()) / 2, arrow.width(), arrow.height() };
}

void TARNCategoryInputView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = sv::tintColor(this);
    if (isHighlighted())
        tint.setAlphaF(0.4);
    painter.setFont(m_titleFont);
    painter.setPen(tint);
    painter.drawText(titleFrame(), Qt::AlignLeft | Qt::AlignVCenter, m_cachedTitle);
    painter.drawImage(arrowFrame(), isHighlighted() ? sv::tintedImage(m_dropdownArrow, tint) : m_dropdownArrow);
    // The line that parts the drop-down from the field beside it.
    painter.fillRect(QRectF(0, 0, 2, height()), QColor::fromRgbF(0.8, 0.8, 0.8));
    drawFocusFrame(painter);
}

void TARNCategoryInputView::didTapSelectorButton()
{
    auto* sheet = new sv::AlertController(QString(), QString(), sv::AlertController::Style::ActionSheet);
    sheet->setObjectName(QStringLiteral("categoryPicker"));
    QPointer<TARNCategoryInputView> weakSelf(this);
    for (int index = 0; index < m_categories.size(); ++index) {
        sheet->addAction(
            { m_categories.at(index).longTitle, sv::AlertController::ActionStyle::Default, [weakSelf, index] {
                 if (!weakSelf)
                     return;
                 weakSelf->setSelectedIndex(index);
                 if (weakSelf->m_delegate)
                     weakSelf->m_delegate->categoryInputViewDidSelectOption(*weakSelf, index);
             } });
    }
    sheet->addAction({ sv::localizedString("Cancel"), sv::AlertController::ActionStyle::Cancel, {} });
    if (!m_delegate) {
        delete sheet;
        return;
    }
    m_delegate->presentCategoryPicker(*this, sheet);
}
