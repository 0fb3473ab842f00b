#pragma once

#include <Platform/UI/CollectionViewLayout.h>

#include <QSizeF>

namespace sv {

// Lays items out in lines, the phone platform's flow layout: each line takes as many items as
// fit across, spread to fill it (the last line of a section packed from the start), with the
// section's header above and footer below. Sizes and spacings come from the collection view's
// delegate where it is a CollectionViewDelegateFlowLayout, otherwise from the layout itself.
// A vertical flow lays itself out again when the view's width changes, a horizontal one when
// its height does.
class CollectionViewFlowLayout : public CollectionViewLayout {
    Q_OBJECT
public:
    enum class ScrollDirection { Vertical, Horizontal };
    static const QString kElementKindSectionHeader;
    static const QString kElementKindSectionFooter;

    explicit CollectionViewFlowLayout(QObject* parent = nullptr);
    ~CollectionViewFlowLayout() override;

    [[nodiscard]] ScrollDirection scrollDirection() const { return m_scrollDirection; }
    void setScrollDirection(ScrollDirection direction);
    [[nodiscard]] QSizeF itemSize() const { return m_itemSize; }
    void setItemSize(QSizeF size);
    [[nodiscard]] double minimumLineSpacing() const { return m_minimumLineSpacing; }
    void setMinimumLineSpacing(double spacing);
    [[nodiscard]] double minimumInteritemSpacing() const { return m_minimumInteritemSpacing; }
    void setMinimumInteritemSpacing(double spacing);
    [[nodiscard]] EdgeInsets sectionInset() const { return m_sectionInset; }
    void setSectionInset(const EdgeInsets& insets);
    [[nodiscard]] QSizeF headerReferenceSize() const { return m_headerReferenceSize; }
    void setHeaderReferenceSize(QSizeF size);
    [[nodiscard]] QSizeF footerReferenceSize() const { return m_footerReferenceSize; }
    void setFooterReferenceSize(QSizeF size);

    void prepareLayout() override;
    [[nodiscard]] QSizeF collectionViewContentSize() const override;
    [[nodiscard]] QList<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(
        const QRectF& rect) const override;
    [[nodiscard]] std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const IndexPath& indexPath) const override;
    [[nodiscard]] std::optional<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKindAtIndexPath(
        const QString& kind, const IndexPath& indexPath) const override;
    [[nodiscard]] bool shouldInvalidateLayoutForBoundsChange(const QRectF& newBounds) const override;

private:
    struct Element {
        CollectionViewLayoutAttributes attributes;
        double lineStart = 0; // along the scrolling direction
        double lineEnd = 0;
    };

    ScrollDirection m_scrollDirection = ScrollDirection::Vertical;
    QSizeF m_itemSize { 50, 50 };
    double m_minimumLineSpacing = 10;
    double m_minimumInteritemSpacing = 10;
    EdgeInsets m_sectionInset;
    QSizeF m_headerReferenceSize;
    QSizeF m_footerReferenceSize;

    // Every element in order along the scrolling direction, so that a rect's elements are
    // found by a binary search.
    std::vector<Element> m_elements;
    std::vector<std::vector<size_t>> m_itemIndex; // per section, per item: index into m_elements
    std::vector<int> m_headerIndex; // per section, -1 for none
    std::vector<int> m_footerIndex;
    QSizeF m_contentSize;
    QSizeF m_preparedSize;
};

} // namespace sv
