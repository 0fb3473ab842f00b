#include <Platform/UI/CollectionViewLayout.h>

#include <Platform/UI/CollectionView.h>

namespace sv {

CollectionViewLayout::CollectionViewLayout(QObject* parent)
    : QObject(parent)
{
}

CollectionViewLayout::~CollectionViewLayout() = default;

std::optional<CollectionViewLayoutAttributes>
CollectionViewLayout::layoutAttributesForSupplementaryViewOfKindAtIndexPath(
    const QString& kind, const IndexPath& indexPath) const
{
    Q_UNUSED(kind);
    Q_UNUSED(indexPath);
    return std::nullopt;
}

bool CollectionViewLayout::shouldInvalidateLayoutForBoundsChange(const QRectF& newBounds) const
{
    Q_UNUSED(newBounds);
    return false;
}

void CollectionViewLayout::invalidateLayout()
{
    if (m_collectionView)
        m_collectionView->layoutWasInvalidated();
}

QPointF CollectionViewLayout::targetContentOffsetForProposedContentOffsetWithScrollingVelocity(
    QPointF proposed, QPointF velocity) const
{
    Q_UNUSED(velocity);
    return proposed;
}

void CollectionViewLayout::prepareForCollectionViewUpdates(const std::vector<CollectionViewUpdateItem>& updateItems)
{
    Q_UNUSED(updateItems);
}

std::optional<CollectionViewLayoutAttributes> CollectionViewLayout::initialLayoutAttributesForAppearingItemAtIndexPath(
    const IndexPath& indexPath) const
{
    Q_UNUSED(indexPath);
    return std::nullopt;
}

std::optional<CollectionViewLayoutAttributes> CollectionViewLayout::finalLayoutAttributesForDisappearingItemAtIndexPath(
    const IndexPath& indexPath) const
{
    Q_UNUSED(indexPath);
    return std::nullopt;
}

} // namespace sv
