#include <ViewControllers/DetailPaneView/DetailCollectionViewLayout.h>

DetailCollectionViewLayout::DetailCollectionViewLayout(QObject* parent)
    : sv::CollectionViewFlowLayout(parent)
{
}

bool DetailCollectionViewLayout::shouldInvalidateLayoutForBoundsChange(const QRectF& newBounds) const
{
    Q_UNUSED(newBounds);
    return true;
}
