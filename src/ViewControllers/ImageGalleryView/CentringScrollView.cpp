#include "CentringScrollView.h"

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
