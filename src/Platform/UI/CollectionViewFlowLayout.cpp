#include <Platform/UI/CollectionViewFlowLayout.h>

#include <Platform/UI/CollectionView.h>

#include <algorithm>

namespace sv {

const QString CollectionViewFlowLayout::kElementKindSectionHeader
    = QStringLiteral("UICollectionElementKindSectionHeader");
const QString CollectionViewFlowLayout::kElementKindSectionFooter
    = QStringLiteral("UICollectionElementKindSectionFooter");

CollectionViewFlowLayout::CollectionViewFlowLayout(QObject* parent)
    : CollectionViewLayout(parent)
{
}

CollectionViewFlowLayout::~CollectionViewFlowLayout() = default;

void CollectionViewFlowLayout::setScrollDirection(ScrollDirection direction)
{
    m_scrollDirection = direction;
    invalidateLayout();
}

void CollectionViewFlowLayout::setItemSize(QSizeF size)
{
    m_itemSize = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumLineSpacing(double spacing)
{
    m_minimumLineSpacing = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumInteritemSpacing(double spacing)
{
    m_minimumInteritemSpacing = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setSectionInset(const EdgeInsets& insets)
{
    m_sectionInset = insets;
    invalidateLayout();
}

void CollectionViewFlowLayout::setHeaderReferenceSize(QSizeF size)
{
    m_headerReferenceSize = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setFooterReferenceSize(QSizeF size)
{
    m_footerReferenceSize = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::prepareLayout()
{
    m_elements.clear();
    m_itemIndex.clear();
    m_headerIndex.clear();
    m_footerIndex.clear();
    m_contentSize = {};
    CollectionView* view = collectionView();
    if (!view)
        return;
    const bool vertical = m_scrollDirection == ScrollDirection::Vertical;
    m_preparedSize = QSizeF(view->size());
    const EdgeInsets contentInset = view->contentInset();
    // Work in the scrolling direction ("main") and across it ("cross"), then turn back.
    const double crossExtent = vertical ? view->width() - contentInset.left() - contentInset.right()
                                        : view->height() - contentInset.top() - contentInset.bottom();
    auto toRect = [vertical](double main, double cross, double mainSize, double crossSize) {
        return vertical ? QRectF(cross, main, crossSize, mainSize) : QRectF(main, cross, mainSize, crossSize);
    };
    auto* flow = dynamic_cast<CollectionViewDelegateFlowLayout*>(view->delegate());
    const int sections = view->numberOfSections();
    m_itemIndex.resize(size_t(sections));
    m_headerIndex.assign(size_t(sections), -1);
    m_footerIndex.assign(size_t(sections), -1);
    double main = 0;
    for (int s = 0; s < sections; ++s) {
        const EdgeInsets inset
            = flow ? flow->collectionViewLayoutInsetForSectionAtIndex(*view, *this, s) : m_sectionInset;
        const double lineSpacing = flow ? flow->collectionViewLayoutMinimumLineSpacingForSectionAtIndex(*view, *this, s)
                                        : m_minimumLineSpacing;
        const double itemSpacing = flow
            ? flow->collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(*view, *this, s)
            : m_minimumInteritemSpacing;
        const QSizeF header
            = flow ? flow->collectionViewLayoutReferenceSizeForHeaderInSection(*view, *this, s) : m_headerReferenceSize;
        const QSizeF footer
            = flow ? flow->collectionViewLayoutReferenceSizeForFooterInSection(*view, *this, s) : m_footerReferenceSize;
        const double headerExtent = vertical ? header.height() : header.width();
        if (headerExtent > 0) {
            Element element;
            element.attributes
                = CollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKindWithIndexPath(
                    kElementKindSectionHeader, IndexPath(s, 0));
            element.attributes.frame = toRect(main, 0, headerExtent, crossExtent);
            element.lineStart = main;
            element.lineEnd = main + headerExtent;
            m_headerIndex[size_t(s)] = int(m_elements.size());
            m_elements.push_back(element);
            main += headerExtent;
        }
        main += vertical ? inset.top() : inset.left();
        const double crossStart = vertical ? inset.left() : inset.top();
        const double available = std::max(0.0, crossExtent - crossStart - (vertical ? inset.right() : inset.bottom()));
        const int items = view->numberOfItemsInSection(s);
        m_itemIndex[size_t(s)].resize(size_t(items));
        std::vector<QSizeF> sizes(static_cast<size_t>(items));
        for (int i = 0; i < items; ++i) {
            const QSizeF size
                = flow ? flow->collectionViewLayoutSizeForItemAtIndexPath(*view, *this, IndexPath(s, i)) : m_itemSize;
            sizes[size_t(i)] = vertical ? QSizeF(size.width(), size.height()) : QSizeF(size.height(), size.width());
        }
        // sizes now hold (cross, main) for vertical and (cross, main) swapped for horizontal.
        int first = 0;
        while (first < items) {
            int last = first;
            double used = sizes[size_t(first)].width();
            while (last + 1 < items && used + itemSpacing + sizes[size_t(last + 1)].width() <= available + 1e-6) {
                ++last;
                used += itemSpacing + sizes[size_t(last)].width();
            }
            const int count = last - first + 1;
            const bool finalLine = last == items - 1;
            double lineMain = 0;
            for (int i = first; i <= last; ++i)
                lineMain = std::max(lineMain, sizes[size_t(i)].height());
            double spacing = itemSpacing;
            double cross = crossStart;
            if (count > 1 && !finalLine)
                spacing = itemSpacing + (available - used) / double(count - 1);
            else if (count == 1 && !finalLine)
                cross = crossStart + (available - used) / 2.0;
            for (int i = first; i <= last; ++i) {
                const QSizeF size = sizes[size_t(i)];
                Element element;
                element.attributes
                    = CollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(IndexPath(s, i));
                element.attributes.frame
                    = toRect(main + (lineMain - size.height()) / 2.0, cross, size.height(), size.width());
                element.lineStart = main;
                element.lineEnd = main + lineMain;
                m_itemIndex[size_t(s)][size_t(i)] = m_elements.size();
                m_elements.push_back(element);
                cross += size.width() + spacing;
            }
            main += lineMain;
            if (!finalLine)
                main += lineSpacing;
            first = last + 1;
        }
        main += vertical ? inset.bottom() : inset.right();
        const double footerExtent = vertical ? footer.height() : footer.width();
        if (footerExtent > 0) {
            Element element;
            element.attributes
                = CollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKindWithIndexPath(
                    kElementKindSectionFooter, IndexPath(s, 0));
            element.attributes.frame = toRect(main, 0, footerExtent, crossExtent);
            element.lineStart = main;
            element.lineEnd = main + footerExtent;
            m_footerIndex[size_t(s)] = int(m_elements.size());
            m_elements.push_back(element);
            main += footerExtent;
        }
    }
    m_contentSize = vertical ? QSizeF(crossExtent, main) : QSizeF(main, crossExtent);
}

QSizeF CollectionViewFlowLayout::collectionViewContentSize() const
{
    return m_contentSize;
}

QList<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForElementsInRect(
    const QRectF& rect) const
{
    QList<CollectionViewLayoutAttributes> result;
    const bool vertical = m_scrollDirection == ScrollDirection::Vertical;
    const double start = vertical ? rect.top() : rect.left();
    const double end = vertical ? rect.bottom() : rect.right();
    auto it = std::partition_point(
        m_elements.begin(), m_elements.end(), [start](const Element& e) { return e.lineEnd <= start; });
    for (; it != m_elements.end() && it->lineStart < end; ++it)
        if (it->attributes.frame.intersects(rect))
            result.append(it->attributes);
    return result;
}

std::optional<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const IndexPath& indexPath) const
{
    if (indexPath.section < 0 || indexPath.section >= int(m_itemIndex.size()))
        return std::nullopt;
    const auto& items = m_itemIndex[size_t(indexPath.section)];
    if (indexPath.index < 0 || indexPath.index >= int(items.size()))
        return std::nullopt;
    return m_elements[items[size_t(indexPath.index)]].attributes;
}

std::optional<CollectionViewLayoutAttributes>
CollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKindAtIndexPath(
    const QString& kind, const IndexPath& indexPath) const
{
    const auto& index = kind == kElementKindSectionHeader ? m_headerIndex : m_footerIndex;
    if (indexPath.section < 0 || indexPath.section >= int(index.size()) || index[size_t(indexPath.section)] < 0)
        return std::nullopt;
    return m_elements[size_t(index[size_t(indexPath.section)])].attributes;
}

bool CollectionViewFlowLayout::shouldInvalidateLayoutForBoundsChange(const QRectF& newBounds) const
{
    // Lines depend on the width across the scrolling direction only.
    return m_scrollDirection == ScrollDirection::Vertical ? newBounds.width() != m_preparedSize.width()
                                                          : newBounds.height() != m_preparedSize.height();
}

} // namespace sv
