#pragma once

#include <Platform/UI/CollectionViewCell.h>
#include <Platform/UI/CollectionViewLayout.h>
#include <Platform/UI/IndexPath.h>
#include <Platform/UI/ListBatchUpdates.h>
#include <Platform/UI/ScrollView.h>

#include <QFlags>
#include <QHash>
#include <QPointer>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace sv {

class CollectionView;
class TapGestureRecognizer;

// What a collection shows.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSectionsInCollectionView(CollectionView& collectionView)
    {
        Q_UNUSED(collectionView);
        return 1;
    }
    virtual int collectionViewNumberOfItemsInSection(CollectionView& collectionView, int section) = 0;
    // A cell from dequeueReusableCellWithReuseIdentifierForIndexPath, filled for the item.
    virtual CollectionViewCell* collectionViewCellForItemAtIndexPath(
        CollectionView& collectionView, const IndexPath& indexPath)
        = 0;
    virtual CollectionReusableView* collectionViewViewForSupplementaryElementOfKindAtIndexPath(
        CollectionView& collectionView, const QString& kind, const IndexPath& indexPath)
    {
        Q_UNUSED(collectionView);
        Q_UNUSED(kind);
        Q_UNUSED(indexPath);
        return nullptr;
    }
};

// Told what happens in a collection; every member has a default.
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual bool collectionViewShouldHighlightItemAtIndexPath(
        CollectionView& collectionView, const IndexPath& indexPath)
    {
        Q_UNUSED(collectionView);
        Q_UNUSED(indexPath);
        return true;
    }
    virtual bool collectionViewShouldSelectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath)
    {
        Q_UNUSED(collectionView);
        Q_UNUSED(indexPath);
        return true;
    }
    virtual void collectionViewDidSelectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath)
    {
        Q_UNUSED(collectionView);
        Q_UNUSED(indexPath);
    }
    virtual void collectionViewDidDeselectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath)
    {
        Q_UNUSED(collectionView);
        Q_UNUSED(indexPath);
    }
    virtual void collectionViewWillDisplayCellForItemAtIndexPath(
        CollectionView& collectionView, CollectionViewCell& cell, const IndexPath& indexPath)
    {
        Q_UNUSED(collectionView);
        Q_UNUSED(cell);
        Q_UNUSED(indexPath);
    }
    virtual void collectionViewDidEndDisplayingCellForItemAtIndexPath(
        CollectionView& collectionView, CollectionViewCell& cell, const IndexPath& indexPath)
    {
        Q_UNUSED(collectionView);
        Q_UNUSED(cell);
        Q_UNUSED(indexPath);
    }
};

// Sizes and spacings for a flow layout, asked of the collection view's delegate when it is
// one of these; the defaults are the layout's own settings.
class CollectionViewDelegateFlowLayout : public CollectionViewDelegate {
public:
    virtual QSizeF collectionViewLayoutSizeForItemAtIndexPath(
        CollectionView& collectionView, CollectionViewLayout& layout, const IndexPath& indexPath);
    virtual EdgeInsets collectionViewLayoutInsetForSectionAtIndex(
        CollectionView& collectionView, CollectionViewLayout& layout, int section);
    virtual double collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
        CollectionView& collectionView, CollectionViewLayout& layout, int section);
    virtual double collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(
        CollectionView& collectionView, CollectionViewLayout& layout, int section);
    virtual QSizeF collectionViewLayoutReferenceSizeForHeaderInSection(
        CollectionView& collectionView, CollectionViewLayout& layout, int section);
    virtual QSizeF collectionViewLayoutReferenceSizeForFooterInSection(
        CollectionView& collectionView, CollectionViewLayout& layout, int section);
};

// Items in sections placed by a layout, the phone platform's collection view. As in a table,
// only the elements in view are widgets, handed out again from reuse pools as they scroll.
// Batches of insertions, deletions, moves and reloads keep selections and on-screen cells
// with their items, let the layout prepare the new arrangement and animate to it; a batch
// that contradicts the data source makes the collection reload instead.
class CollectionView : public ScrollView {
    Q_OBJECT
public:
    enum class ScrollPosition {
        None = 0,
        Top = 1,
        CenteredVertically = 2,
        Bottom = 4,
        Left = 8,
        CenteredHorizontally = 16,
        Right = 32
    };
    Q_DECLARE_FLAGS(ScrollPositions, ScrollPosition)
    using CellFactory = std::function<CollectionViewCell*(const QString& reuseIdentifier)>;
    using SupplementaryFactory = std::function<CollectionReusableView*(const QString& reuseIdentifier)>;

    static constexpr int kAnimationMilliseconds = 300;

    // Takes ownership of the layout.
    explicit CollectionView(CollectionViewLayout* layout, QWidget* parent = nullptr);
    ~CollectionView() override;

    [[nodiscard]] CollectionViewLayout* collectionViewLayout() const { return m_layout; }
    // Takes ownership; the old layout goes.
    void setCollectionViewLayout(CollectionViewLayout* layout, bool animated = false);
    [[nodiscard]] CollectionViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(CollectionViewDataSource* dataSource);
    [[nodiscard]] CollectionViewDelegate* delegate() const { return m_collectionDelegate; }
    void setDelegate(CollectionViewDelegate* delegate);
    // Behind the items; the collection view owns it.
    [[nodiscard]] QWidget* backgroundView() const { return m_backgroundView; }
    void setBackgroundView(QWidget* view);

    void registerClassForCellWithReuseIdentifier(CellFactory factory, const QString& identifier);
    void registerNibForCellWithReuseIdentifier(CellFactory factory, const QString& identifier)
    {
        registerClassForCellWithReuseIdentifier(std::move(factory), identifier);
    }
    template <typename Cell> void registerClassForCellWithReuseIdentifier(const QString& identifier)
    {
        registerClassForCellWithReuseIdentifier(
            [](const QString& id) -> CollectionViewCell* { return new Cell(id); }, identifier);
    }
    void registerClassForSupplementaryViewOfKindWithReuseIdentifier(
        SupplementaryFactory factory, const QString& kind, const QString& identifier);
    template <typename View>
    void registerClassForSupplementaryViewOfKindWithReuseIdentifier(const QString& kind, const QString& identifier)
    {
        registerClassForSupplementaryViewOfKindWithReuseIdentifier(
            [](const QString& id) -> CollectionReusableView* { return new View(id); }, kind, identifier);
    }
    // Always a cell: an unregistered identifier gets a plain one, with a warning.
    [[nodiscard]] CollectionViewCell* dequeueReusableCellWithReuseIdentifierForIndexPath(
        const QString& identifier, const IndexPath& indexPath);
    [[nodiscard]] CollectionReusableView* dequeueReusableSupplementaryViewOfKindWithReuseIdentifierForIndexPath(
        const QString& kind, const QString& identifier, const IndexPath& indexPath);

    // Data.
    void reloadData();
    [[nodiscard]] int numberOfSections();
    [[nodiscard]] int numberOfItemsInSection(int section);
    // The updates run as one batch; `completion` runs when its animation has finished.
    void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion = {});
    // A batch's cells are still moving to their new places (its completion has not run yet).
    [[nodiscard]] bool isAnimatingUpdates() const { return m_updates.isAnimating(); }
    void insertItemsAtIndexPaths(const QList<IndexPath>& indexPaths);
    void deleteItemsAtIndexPaths(const QList<IndexPath>& indexPaths);
    void reloadItemsAtIndexPaths(const QList<IndexPath>& indexPaths);
    void moveItemAtIndexPathToIndexPath(const IndexPath& from, const IndexPath& to);
    void insertSections(const QList<int>& sections);
    void deleteSections(const QList<int>& sections);
    void reloadSections(const QList<int>& sections);
    void moveSectionToSection(int from, int to);

    // What is on screen.
    [[nodiscard]] CollectionViewCell* cellForItemAtIndexPath(const IndexPath& indexPath) const;
    [[nodiscard]] QList<CollectionViewCell*> visibleCells() const;
    [[nodiscard]] QList<IndexPath> indexPathsForVisibleItems() const;
    [[nodiscard]] std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell) const;
    // `point` in content coordinates.
    [[nodiscard]] std::optional<IndexPath> indexPathForItemAtPoint(QPointF point);
    [[nodiscard]] CollectionReusableView* supplementaryViewForElementKindAtIndexPath(
        const QString& kind, const IndexPath& indexPath) const;
    [[nodiscard]] std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const IndexPath& indexPath);
    // Cells alive for this collection: on screen and in the reuse pools.
    [[nodiscard]] int numberOfCellWidgets() const;

    // Selection.
    [[nodiscard]] bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    [[nodiscard]] bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool allows) { m_allowsMultipleSelection = allows; }
    [[nodiscard]] QList<IndexPath> indexPathsForSelectedItems() const;
    // Neither asks nor tells the delegate, as on the phone.
    void selectItemAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated, ScrollPositions position);
    void deselectItemAtIndexPath(const IndexPath& indexPath, bool animated);

    void scrollToItemAtIndexPathAtScrollPosition(const IndexPath& indexPath, ScrollPositions position, bool animated);

protected:
    void layoutSubviews() override;
    void resizeEvent(QResizeEvent* event) override;
    [[nodiscard]] QPointF targetContentOffsetForProposedContentOffset(
        QPointF proposed, QPointF velocity) const override;

private:
    friend class CollectionViewLayout;
    struct ElementKey {
        CollectionViewLayoutAttributes::Category category = CollectionViewLayoutAttributes::Category::Cell;
        QString kind;
        IndexPath indexPath;
        friend bool operator<(const ElementKey& a, const ElementKey& b)
        {
            return std::tie(a.category, a.kind, a.indexPath) < std::tie(b.category, b.kind, b.indexPath);
        }
    };

    void layoutWasInvalidated();
    void ensureData();
    void prepareLayoutIfNeeded();
    void tile();
    CollectionReusableView* makeElement(const ElementKey& key);
    void enqueue(CollectionReusableView* view);
    void queueUpdates(const std::vector<ListUpdate>& updates);
    void applyUpdates();
    [[nodiscard]] std::vector<int> dataSourceCounts();
    [[nodiscard]] bool holdsTheKeyboard(const CollectionViewCell& cell) const;
    void tapAt(QPointF contentPoint);
    void highlightAt(QPointF contentPoint);
    void clearHighlight();

    QPointer<CollectionViewLayout> m_layout;
    CollectionViewDataSource* m_dataSource = nullptr;
    CollectionViewDelegate* m_collectionDelegate = nullptr;
    QPointer<QWidget> m_backgroundView;
    TapGestureRecognizer* m_tap = nullptr;

    QHash<QString, CellFactory> m_cellFactories;
    QHash<QString, SupplementaryFactory> m_supplementaryFactories; // by kind + "\n" + identifier
    QHash<QString, QList<CollectionReusableView*>> m_pools; // by kind (empty for cells) + "\n" + identifier
    std::map<ElementKey, QPointer<CollectionReusableView>> m_visible;
    // The row that held the window's keyboard when the rows were last built anew, and its place:
    // it goes back there rather than to whichever row of its kind asks first.
    QPointer<CollectionViewCell> m_keyboardRow;
    IndexPath m_keyboardRowPlace;
    int m_screenful = 0;

    bool m_needsReload = true;
    bool m_layoutValid = false;
    bool m_inLayout = false;
    QRectF m_lastBounds;
    std::vector<int> m_counts;

    bool m_allowsSelection = true;
    bool m_allowsMultipleSelection = false;
    std::set<IndexPath> m_selected;
    std::optional<IndexPath> m_highlighted;

    ListBatchUpdates m_updates;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CollectionView::ScrollPositions)

} // namespace sv
