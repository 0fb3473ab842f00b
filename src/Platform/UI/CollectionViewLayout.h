#pragma once

#include <Platform/UI/EdgeInsets.h>
#include <Platform/UI/IndexPath.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace sv {

class CollectionView;

// Where one element of a collection goes: a cell or a supplementary view of some kind
// (section headers and footers, or a layout's own).
struct CollectionViewLayoutAttributes {
    enum class Category { Cell, SupplementaryView };

    IndexPath indexPath;
    Category representedElementCategory = Category::Cell;
    QString representedElementKind; // for supplementary views
    QRectF frame;
    double alpha = 1.0;
    int zIndex = 0;
    bool hidden = false;

    [[nodiscard]] static CollectionViewLayoutAttributes layoutAttributesForCellWithIndexPath(const IndexPath& indexPath)
    {
        CollectionViewLayoutAttributes attributes;
        attributes.indexPath = indexPath;
        return attributes;
    }
    [[nodiscard]] static CollectionViewLayoutAttributes layoutAttributesForSupplementaryViewOfKindWithIndexPath(
        const QString& kind, const IndexPath& indexPath)
    {
        CollectionViewLayoutAttributes attributes;
        attributes.indexPath = indexPath;
        attributes.representedElementCategory = Category::SupplementaryView;
        attributes.representedElementKind = kind;
        return attributes;
    }
    [[nodiscard]] QSizeF size() const { return frame.size(); }
    [[nodiscard]] QPointF center() const { return frame.center(); }
};

// One change of a batch, as a layout is told of it before the batch animates.
struct CollectionViewUpdateItem {
    enum class Action { Insert, Delete, Reload, Move, None };
    Action updateAction = Action::None;
    std::optional<IndexPath> indexPathBeforeUpdate; // a section alone has an index of -1
    std::optional<IndexPath> indexPathAfterUpdate;
};

// Decides where a collection view's cells and supplementary views go. Subclasses compute
// their attributes in prepareLayout (the collection view asks it again after invalidateLayout)
// and answer the queries from what they computed.
class CollectionViewLayout : public QObject {
    Q_OBJECT
public:
    explicit CollectionViewLayout(QObject* parent = nullptr);
    ~CollectionViewLayout() override;

    // The collection view that uses the layout; null until it is given to one.
    [[nodiscard]] CollectionView* collectionView() const { return m_collectionView; }

    virtual void prepareLayout() { }
    [[nodiscard]] virtual QSizeF collectionViewContentSize() const = 0;
    [[nodiscard]] virtual QList<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(
        const QRectF& rect) const = 0;
    [[nodiscard]] virtual std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const IndexPath& indexPath) const = 0;
    [[nodiscard]] virtual std::optional<CollectionViewLayoutAttributes>
    layoutAttributesForSupplementaryViewOfKindAtIndexPath(const QString& kind, const IndexPath& indexPath) const;

    // Asked on every change of the collection view's bounds (scrolling included); true makes
    // the layout prepare again. The default keeps the layout.
    [[nodiscard]] virtual bool shouldInvalidateLayoutForBoundsChange(const QRectF& newBounds) const;
    // Asks for prepareLayout before the next layout of the collection view.
    void invalidateLayout();

    // Where scrolling that was let go at `proposed` with `velocity` comes to rest.
    [[nodiscard]] virtual QPointF targetContentOffsetForProposedContentOffsetWithScrollingVelocity(
        QPointF proposed, QPointF velocity) const;

    // Batch updates: told of the changes before the new layout animates. Where an appearing
    // item starts and a disappearing one ends; none (the default) fades it in where it ends,
    // or out where it was.
    virtual void prepareForCollectionViewUpdates(const std::vector<CollectionViewUpdateItem>& updateItems);
    virtual void finalizeCollectionViewUpdates() { }
    [[nodiscard]] virtual std::optional<CollectionViewLayoutAttributes>
    initialLayoutAttributesForAppearingItemAtIndexPath(const IndexPath& indexPath) const;
    [[nodiscard]] virtual std::optional<CollectionViewLayoutAttributes>
    finalLayoutAttributesForDisappearingItemAtIndexPath(const IndexPath& indexPath) const;

private:
    friend class CollectionView;
    CollectionView* m_collectionView = nullptr; // the view owns its layout
};

} // namespace sv
