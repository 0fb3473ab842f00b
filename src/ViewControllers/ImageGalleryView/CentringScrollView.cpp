#include <ViewControllers/ImageGalleryView/CentringScrollView.h>

#include <algorithm>

CentringScrollView::CentringScrollView(QWidget* parent)
    : sv::ScrollView(parent)
{
}

void CentringScrollView::centerContent()
{
    const QSizeF content = contentSize();
    const double horizontal = content.width() < width() ? (width() - content.width()) / 2.0 : 0.0;
    const double vertical = content.height() < height() ? (height() - content.height()) / 2.0 : 0.0;
    setContentInset(sv::EdgeInsetsMake(vertical, horizontal, vertical, horizontal));
    // An inset alone does not move what is shown: the offset is brought into the range the new
    // insets allow, which for content smaller than the bounds is the one centred place.
    const QPointF lowest = minimumContentOffset();
    const QPointF highest = maximumContentOffset();
    const QPointF offset(std::clamp(contentOffset().x(), lowest.x(), std::max(lowest.x(), highest.x())),
        std::clamp(contentOffset().y(), lowest.y(), std::max(lowest.y(), highest.y())));
    if (offset != contentOffset())
        setContentOffset(offset, false);
}

void CentringScrollView::resizeEvent(QResizeEvent* event)
{
    sv::ScrollView::resizeEvent(event);
    centerContent();
}

void CentringScrollView::didAddSubview(QWidget* view)
{
    sv::ScrollView::didAddSubview(view);
    centerContent();
}
