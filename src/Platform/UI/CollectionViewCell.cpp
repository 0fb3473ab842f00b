#include <Platform/UI/CollectionViewCell.h>

#include <Platform/UI/OwnedView.h>
#include <Platform/UI/ViewAnimation.h>

#include <cmath>

namespace sv {

CollectionReusableView::CollectionReusableView(const QString& reuseIdentifier, QWidget* parent)
    : QWidget(parent)
    , m_reuseIdentifier(reuseIdentifier)
{
}

void CollectionReusableView::applyLayoutAttributes(const CollectionViewLayoutAttributes& attributes)
{
    const QRectF f = attributes.frame;
    setGeometry(QRect(int(std::round(f.x())), int(std::round(f.y())),
        int(std::round(f.right())) - int(std::round(f.x())), int(std::round(f.bottom())) - int(std::round(f.y()))));
    setAlpha(this, attributes.alpha);
    setVisible(!attributes.hidden);
}

void CollectionReusableView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

CollectionViewCell::CollectionViewCell(const QString& reuseIdentifier, QWidget* parent)
    : CollectionReusableView(reuseIdentifier, parent)
{
    m_contentView = new QWidget(this);
    m_contentView->setObjectName(QStringLiteral("contentView"));
}

void CollectionViewCell::setBackgroundView(QWidget* view)
{
    if (!replaceOwnedView(m_backgroundView, view, this))
        return;
    if (view)
        view->lower();
    layoutSubviews();
}

void CollectionViewCell::setSelectedBackgroundView(QWidget* view)
{
    if (!replaceOwnedView(m_selectedBackgroundView, view, this))
        return;
    if (view)
        view->stackUnder(m_contentView);
    updateSelectedBackground();
    layoutSubviews();
}

void CollectionViewCell::setSelected(bool selected)
{
    m_selected = selected;
    updateSelectedBackground();
}

void CollectionViewCell::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    updateSelectedBackground();
}

void CollectionViewCell::updateSelectedBackground()
{
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setVisible(m_selected || m_highlighted);
}

void CollectionViewCell::prepareForReuse()
{
    setHighlighted(false);
    setSelected(false);
}

void CollectionViewCell::layoutSubviews()
{
    m_contentView->setGeometry(rect());
    if (m_backgroundView)
        m_backgroundView->setGeometry(rect());
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setGeometry(rect());
}

} // namespace sv
