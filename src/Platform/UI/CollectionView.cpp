/*
 * Shows a data source's items in a scrolling view, building views only for what the layout places
 * within the bounds and recycling them through pools. Most changes just mark data or layout stale;
 * the next layout pass rereads the counts, prepares the layout and lets tile match m_visible to
 * it. Batch updates instead go through applyUpdates, which maps old places to new ones, tiles at
 * once and animates the difference. A tap recognizer drives highlighting and selection. m_counts,
 * m_visible and m_selected describe the same state of the data and must change together.
 */
#include <Platform/UI/CollectionView.h>

#include <Platform/UI/CollectionViewFlowLayout.h>
#include <Platform/UI/OwnedView.h>
#include <Platform/UI/TapGestureRecognizer.h>
#include <Platform/UI/UpdateAnimation.h>
#include <Platform/UI/ViewAnimation.h>

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcCollection, "skyvane.ui.collection")

namespace sv {

namespace {

// How many views a pool may keep beyond the largest number of cells seen at once.
constexpr int kSparePoolViews = 4;

// The separator keeps kind "ab" with identifier "c" apart from kind "a" with identifier "bc".
// Cells use an empty kind.
QString poolKey(const QString& kind, const QString& identifier)
{
    return kind + QLatin1Char('\n') + identifier;
}

// Null for a layout of another class; the defaults below then return fixed values.
CollectionViewFlowLayout* flowLayout(CollectionViewLayout& layout)
{
    return qobject_cast<CollectionViewFlowLayout*>(&layout);
}

QRect toRect(const QRectF& f)
{
    return QRect(int(std::round(f.x())), int(std::round(f.y())), int(std::round(f.right())) - int(std::round(f.x())),
        int(std::round(f.bottom())) - int(std::round(f.y())));
}

} // namespace

// Flow-layout delegate defaults: the layout's own settings.

QSizeF CollectionViewDelegateFlowLayout::collectionViewLayoutSizeForItemAtIndexPath(
    CollectionView&, CollectionViewLayout& layout, const IndexPath&)
{
    auto* flow = flowLayout(layout);
    return flow ? flow->itemSize() : QSizeF(50, 50);
}

EdgeInsets CollectionViewDelegateFlowLayout::collectionViewLayoutInsetForSectionAtIndex(
    CollectionView&, CollectionViewLayout& layout, int)
{
    auto* flow = flowLayout(layout);
    return flow ? flow->sectionInset() : EdgeInsets();
}

double CollectionViewDelegateFlowLayout::collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
    CollectionView&, CollectionViewLayout& layout, int)
{
    auto* flow = flowLayout(layout);
    return flow ? flow->minimumLineSpacing() : 10.0;
}

double CollectionViewDelegateFlowLayout::collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(
    CollectionView&, CollectionViewLayout& layout, int)
{
    auto* flow = flowLayout(layout);
    return flow ? flow->minimumInteritemSpacing() : 10.0;
}

QSizeF CollectionViewDelegateFlowLayout::collectionViewLayoutReferenceSizeForHeaderInSection(
    CollectionView&, CollectionViewLayout& layout, int)
{
    auto* flow = flowLayout(layout);
    return flow ? flow->headerReferenceSize() : QSizeF();
}

QSizeF CollectionViewDelegateFlowLayout::collectionViewLayoutReferenceSizeForFooterInSection(
    CollectionView&, CollectionViewLayout& layout, int)
{
    auto* flow = flowLayout(layout);
    return flow ? flow->footerReferenceSize() : QSizeF();
}

// Highlights the item under the finger and selects it on a tap.
class CollectionViewTapRecognizer : public TapGestureRecognizer {
public:
    explicit CollectionViewTapRecognizer(
        CollectionView* view, std::function<void(QPointF)> down, std::function<void()> up)
        : TapGestureRecognizer(Action {})
        , m_view(view)
        , m_down(std::move(down))
    {
        setCancelsTouchesInView(false);
        // Failure, cancellation and success all call up, so a highlight set on touch down is taken
        // back however the gesture ends.
        connect(this, &GestureRecognizer::stateChanged, this, [up = std::move(up)](State s) {
            if (s == State::Failed || s == State::Cancelled || s == State::Ended)
                up();
        });
    }

protected:
    void touchesBegan(const std::vector<Touch>& began) override
    {
        // The base class goes first because it may change the state tested next; a second finger
        // or a gesture already decided highlights nothing.
        TapGestureRecognizer::touchesBegan(began);
        if (state() == State::Possible && touches().size() == 1)
            m_down(began.front().locationInView(m_view->contentView()));
    }

private:
    CollectionView* m_view;
    std::function<void(QPointF)> m_down;
};

CollectionView::CollectionView(CollectionViewLayout* layout, QWidget* parent)
    : ScrollView(parent)
    , m_updates("collection", lcCollection)
{
    auto* tap = new CollectionViewTapRecognizer(
        this, [this](QPointF p) { highlightAt(p); }, [this] { clearHighlight(); });
    tap->addTarget([this](GestureRecognizer& r) {
        if (r.state() == GestureRecognizer::State::Ended)
            tapAt(r.locationInView(contentView()));
    });
    m_tap = tap;
    addGestureRecognizer(this, tap);
    setCollectionViewLayout(layout ? layout : new CollectionViewFlowLayout);
}

CollectionView::~CollectionView()
{
    // The animation's callbacks use the pools and the layout, so it is ended while these members
    // still exist.
    m_updates.finishAnimation();
}

// Takes ownership of the layout through its parent. A null layout, or the one already set, is
// ignored, so the view keeps the layout it has.
void CollectionView::setCollectionViewLayout(CollectionViewLayout* layout, bool animated)
{
    Q_UNUSED(animated);
    if (!layout || layout == m_layout)
        return;
    if (m_layout) {
        // The old layout lives on until the event loop deletes it, so its link to this view is cut
        // at once.
        m_layout->m_collectionView = nullptr;
        m_layout->deleteLater();
    }
    m_layout = layout;
    layout->setParent(this);
    layout->m_collectionView = this;
    layoutWasInvalidated();
}

void CollectionView::setDataSource(CollectionViewDataSource* dataSource)
{
    m_dataSource = dataSource;
    reloadData();
}

void CollectionView::setDelegate(CollectionViewDelegate* delegate)
{
    m_collectionDelegate = delegate;
    // The base class keeps its own pointer for the scrolling calls. The layout is invalidated
    // because a delegate can supply sizes and spacings.
    ScrollView::setDelegate(delegate);
    layoutWasInvalidated();
}

void CollectionView::setBackgroundView(QWidget* view)
{
    if (!replaceOwnedView(m_backgroundView, view, this))
        return;
    if (view) {
        view->setGeometry(rect());
        view->lower();
    }
}

void CollectionView::layoutWasInvalidated()
{
    // Only positions are worked out again; the counts, the selection and the views stay, unlike in
    // reloadData.
    m_layoutValid = false;
    setNeedsLayout();
}

// Registration and reuse

void CollectionView::registerClassForCellWithReuseIdentifier(CellFactory factory, const QString& identifier)
{
    m_cellFactories.insert(identifier, std::move(factory));
}

void CollectionView::registerClassForSupplementaryViewOfKindWithReuseIdentifier(
    SupplementaryFactory factory, const QString& kind, const QString& identifier)
{
    m_supplementaryFactories.insert(poolKey(kind, identifier), std::move(factory));
}

CollectionViewCell* CollectionView::dequeueReusableCellWithReuseIdentifierForIndexPath(
    const QString& identifier, const IndexPath& indexPath)
{
    auto& pool = m_pools[poolKey(QString(), identifier)];
    CollectionReusableView* keyboardRow = m_keyboardRow;
    // The kept row goes back only to its own place and only if the data source asks for the same
    // identifier; otherwise removeOne finds nothing in this pool and the ordinary route follows.
    if (keyboardRow && indexPath == m_keyboardRowPlace && pool.removeOne(keyboardRow)) {
        m_keyboardRow = nullptr;
        keyboardRow->prepareForReuse();
        return static_cast<CollectionViewCell*>(keyboardRow);
    }
    // The row kept for the keyboard's place goes to no other.
    for (qsizetype i = pool.size() - 1; i >= 0; --i) {
        if (pool.at(i) == keyboardRow)
            continue;
        auto* cell = static_cast<CollectionViewCell*>(pool.takeAt(i));
        cell->prepareForReuse();
        return cell;
    }
    CollectionViewCell* cell = nullptr;
    if (const auto factory = m_cellFactories.constFind(identifier); factory != m_cellFactories.constEnd())
        cell = (*factory)(identifier);
    // Reached when no factory is registered and also when one returns null, so the caller gets a
    // cell either way.
    if (!cell) {
        qCWarning(lcCollection) << "No cell registered for reuse identifier" << identifier << "at" << indexPath
                                << "; a plain cell stands in";
        cell = new CollectionViewCell(identifier);
    }
    // Overrides whatever identifier the factory gave, so that enqueue puts the cell back into the
    // pool it is asked for from.
    cell->m_reuseIdentifier = identifier;
    cell->hide();
    cell->setParent(contentView());
    return cell;
}

CollectionReusableView* CollectionView::dequeueReusableSupplementaryViewOfKindWithReuseIdentifierForIndexPath(
    const QString& kind, const QString& identifier, const IndexPath& indexPath)
{
    auto& pool = m_pools[poolKey(kind, identifier)];
    if (!pool.isEmpty()) {
        CollectionReusableView* view = pool.takeLast();
        view->prepareForReuse();
        return view;
    }
    CollectionReusableView* view = nullptr;
    if (const auto factory = m_supplementaryFactories.constFind(poolKey(kind, identifier));
        factory != m_supplementaryFactories.constEnd())
        view = (*factory)(identifier);
    if (!view) {
        qCWarning(lcCollection) << "No" << kind << "view registered for reuse identifier" << identifier << "at"
                                << indexPath << "; a plain view stands in";
        view = new CollectionReusableView(identifier);
    }
    view->m_reuseIdentifier = identifier;
    // Remembered on the view because enqueue needs the kind to find the right pool.
    view->setProperty("_svKind", kind);
    view->hide();
    view->setParent(contentView());
    return view;
}

// Returns a view to its pool with the traces of its last use removed. It accepts null, which the
// callers rely on for views already destroyed.
void CollectionView::enqueue(CollectionReusableView* view)
{
    if (!view)
        return;
    view->hide();
    // A view that left in an update may have faded out and would otherwise come back invisible.
    setAlpha(view, 1.0);
    if (auto* cell = qobject_cast<CollectionViewCell*>(view))
        cell->setHighlighted(false);
    const QString kind = qobject_cast<CollectionViewCell*>(view) ? QString() : view->property("_svKind").toString();
    auto& pool = m_pools[poolKey(kind, view->reuseIdentifier())];
    // With at most 12 cells seen at once a pool holds up to 16 views; the next one is destroyed
    // instead.
    if (pool.size() >= m_screenful + kSparePoolViews) {
        // Unparented at once so that it no longer counts as a child of the content view; the
        // deletion waits because the view's own code may still be running.
        view->setParent(nullptr);
        view->deleteLater();
        return;
    }
    pool.append(view);
}

int CollectionView::numberOfCellWidgets() const
{
    // Const queries settle pending layout first so that they answer for the present data. They can
    // therefore call the data source and the delegate.
    const_cast<CollectionView*>(this)->layoutIfNeeded();
    int count = 0;
    // Pooled cells remain children of the content view and are counted as well as the visible
    // ones.
    for (QObject* child : contentView()->children())
        if (qobject_cast<CollectionViewCell*>(child))
            ++count;
    return count;
}

// Data and layout

void CollectionView::reloadData()
{
    // The data is not read here but at the next layout pass or count query, so several reloads in
    // a row cost one reading.
    m_updates.finishAnimation();
    m_needsReload = true;
    m_layoutValid = false;
    setNeedsLayout();
}

// Rows of one kind are taken back last first, and would change places when built anew: the
// keyboard, which stays with its view while the rows are rebuilt, would move to another row with
// it, or stay with a control the other row leaves disabled. The row that holds it is given back
// its place. Looked for in the window's own record, which holds the keyboard's view also while
// another application is in front.
bool CollectionView::holdsTheKeyboard(const CollectionViewCell& cell) const
{
    const QWidget* holder = window()->focusWidget();
    return holder && (holder == &cell || cell.isAncestorOf(holder));
}

// Moves to the data source's present contents: every visible view goes back to a pool, and the
// counts are read anew. It does nothing unless a reload is pending, so callers may use it freely
// before reading m_counts.
void CollectionView::ensureData()
{
    if (!m_needsReload)
        return;
    // Cleared before the delegate is called below, so that a delegate asking for counts does not
    // start the same reload again.
    m_needsReload = false;
    m_keyboardRow = nullptr;
    for (auto& [key, view] : m_visible) {
        if (auto* cell = qobject_cast<CollectionViewCell*>(view.data())) {
            if (holdsTheKeyboard(*cell)) {
                m_keyboardRow = cell;
                m_keyboardRowPlace = key.indexPath;
            }
            if (m_collectionDelegate)
                m_collectionDelegate->collectionViewDidEndDisplayingCellForItemAtIndexPath(*this, *cell, key.indexPath);
        }
        enqueue(view);
    }
    m_visible.clear();
    // Index paths of the old data may name other items in the new data.
    m_selected.clear();
    m_highlighted.reset();
    m_counts = dataSourceCounts();
    m_layoutValid = false;
}

int CollectionView::numberOfSections()
{
    ensureData();
    return int(m_counts.size());
}

int CollectionView::numberOfItemsInSection(int section)
{
    ensureData();
    // A section out of range has 0 items.
    return section >= 0 && section < int(m_counts.size()) ? m_counts[size_t(section)] : 0;
}

void CollectionView::prepareLayoutIfNeeded()
{
    ensureData();
    if (m_layoutValid || !m_layout)
        return;
    // Set before the layout runs: an invalidation made during prepareLayout clears it again and is
    // not lost, and layout queries made from there do not prepare a second time.
    m_layoutValid = true;
    m_layout->prepareLayout();
    // While the content size changes, a nested call to layoutSubviews returns at once. The earlier
    // value is put back because the caller may itself be in the middle of a pass.
    const bool inLayout = m_inLayout;
    m_inLayout = true;
    setContentSize(m_layout->collectionViewContentSize());
    m_inLayout = inLayout;
}

void CollectionView::resizeEvent(QResizeEvent* event)
{
    if (m_backgroundView)
        m_backgroundView->setGeometry(rect());
    ScrollView::resizeEvent(event);
}

// One full pass: settle the animation, decide whether the new bounds upset the layout, prepare it
// if needed and tile. m_inLayout keeps the pass from starting inside itself.
void CollectionView::layoutSubviews()
{
    if (m_inLayout)
        return;
    // A running animation moves the same views that tile is about to place, so it ends first.
    m_updates.finishAnimation();
    m_inLayout = true;
    const QRectF now = bounds();
    // A pure scroll also changes the bounds; the layout decides whether that calls for new
    // positions or only for tiling.
    if (m_layoutValid && m_layout && now != m_lastBounds && m_layout->shouldInvalidateLayoutForBoundsChange(now))
        m_layoutValid = false;
    m_lastBounds = now;
    prepareLayoutIfNeeded();
    tile();
    m_inLayout = false;
    // Data source or delegate calls during the pass may have asked for a reload or a new layout.
    // Their own passes were refused by m_inLayout, so another one runs here, until a pass leaves
    // nothing stale.
    if (m_needsReload || !m_layoutValid)
        layoutSubviews();
}

// Gets a view for one element from the data source and makes sure that it belongs to this element
// alone. Null comes back without a data source, or for a supplementary element the data source has
// no view for; tile then leaves the place empty.
CollectionReusableView* CollectionView::makeElement(const ElementKey& key)
{
    if (!m_dataSource)
        return nullptr;
    CollectionReusableView* view = nullptr;
    if (key.category == CollectionViewLayoutAttributes::Category::Cell) {
        view = m_dataSource->collectionViewCellForItemAtIndexPath(*this, key.indexPath);
        if (!view) {
            qCWarning(lcCollection) << "The data source gave no cell for" << key.indexPath
                                    << "; an empty one stands in";
            view = dequeueReusableCellWithReuseIdentifierForIndexPath(QString(), key.indexPath);
        }
    } else {
        view = m_dataSource->collectionViewViewForSupplementaryElementOfKindAtIndexPath(*this, key.kind, key.indexPath);
        if (!view)
            return nullptr;
        // Set here too, for views the data source made without dequeuing them; enqueue reads it
        // later.
        view->setProperty("_svKind", key.kind);
    }
    if (view->parentWidget() != contentView())
        view->setParent(contentView());
    // A data source may hand over a view it kept itself, which can still lie in a pool or stand
    // for another element. Both claims are dropped, or one view could be given out twice.
    for (auto& pool : m_pools)
        pool.removeAll(view);
    // The caller, tile, is walking its own map of wanted elements at this point, so erasing here
    // upsets no iteration.
    for (auto it = m_visible.begin(); it != m_visible.end(); ++it)
        if (it->second == view) {
            m_visible.erase(it);
            break;
        }
    return view;
}

// Makes m_visible match what the layout wants within the bounds. Views that leave go first, so
// that they are already pooled when the data source dequeues for the arriving ones.
void CollectionView::tile()
{
    if (!m_layout)
        return;
    const QList<CollectionViewLayoutAttributes> elements = m_layout->layoutAttributesForElementsInRect(bounds());
    std::map<ElementKey, CollectionViewLayoutAttributes> wanted;
    for (const CollectionViewLayoutAttributes& attributes : elements)
        wanted[{ attributes.representedElementCategory, attributes.representedElementKind, attributes.indexPath }]
            = attributes;
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        // An entry whose view was destroyed elsewhere is treated as leaving, and a new view is
        // made for it below.
        if (wanted.count(it->first) && it->second) {
            ++it;
            continue;
        }
        CollectionReusableView* view = it->second;
        // The key is copied because the erase on the next line destroys the entry it belongs to.
        const ElementKey key = it->first;
        it = m_visible.erase(it);
        if (auto* cell = qobject_cast<CollectionViewCell*>(view); cell && m_collectionDelegate)
            m_collectionDelegate->collectionViewDidEndDisplayingCellForItemAtIndexPath(*this, *cell, key.indexPath);
        enqueue(view);
    }
    bool ordered = false;
    for (const auto& [key, attributes] : wanted) {
        CollectionReusableView* view = nullptr;
        if (auto it = m_visible.find(key); it != m_visible.end())
            view = it->second;
        bool fresh = false;
        if (!view) {
            view = makeElement(key);
            if (!view)
                continue;
            m_visible[key] = view;
            fresh = true;
        }
        // Applied to views that stayed as well, since the layout may have moved them.
        view->applyLayoutAttributes(attributes);
        ordered |= attributes.zIndex != 0;
        if (auto* cell = qobject_cast<CollectionViewCell*>(view)) {
            // A recycled cell may still carry the state of its former item, so both states are set
            // from the view's own records each time.
            cell->setSelected(m_selected.count(key.indexPath) > 0);
            cell->setHighlighted(m_highlighted == key.indexPath);
            if (fresh && m_collectionDelegate)
                m_collectionDelegate->collectionViewWillDisplayCellForItemAtIndexPath(*this, *cell, key.indexPath);
        }
    }
    if (ordered) {
        // Higher z indices stack above lower ones.
        std::vector<std::pair<int, QWidget*>> order;
        for (const auto& [key, attributes] : wanted)
            if (auto it = m_visible.find(key); it != m_visible.end() && it->second)
                order.emplace_back(attributes.zIndex, it->second);
        // Each raise puts a view on top of all its siblings, so going from the lowest index up
        // leaves the highest on top. The stable sort keeps equal indices in the order of the map.
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [z, view] : order)
            view->raise();
    }
    int cells = 0;
    for (const auto& [key, view] : m_visible)
        cells += key.category == CollectionViewLayoutAttributes::Category::Cell ? 1 : 0;
    // Only ever grows, and with it the limit that enqueue sets for the pools.
    m_screenful = std::max(m_screenful, cells);
    // Its place is out of view, or gone: the row is one of the pool's again.
    m_keyboardRow = nullptr;
}

// Lets the layout choose where a scroll comes to rest; without a layout the proposal stands.
QPointF CollectionView::targetContentOffsetForProposedContentOffset(QPointF proposed, QPointF velocity) const
{
    return m_layout ? m_layout->targetContentOffsetForProposedContentOffsetWithScrollingVelocity(proposed, velocity)
                    : proposed;
}

// Queries

CollectionViewCell* CollectionView::cellForItemAtIndexPath(const IndexPath& indexPath) const
{
    const_cast<CollectionView*>(this)->layoutIfNeeded();
    const auto it = m_visible.find({ CollectionViewLayoutAttributes::Category::Cell, QString(), indexPath });
    // Null for an item that is out of view, even if it exists in the data.
    return it == m_visible.end() ? nullptr : qobject_cast<CollectionViewCell*>(it->second.data());
}

QList<CollectionViewCell*> CollectionView::visibleCells() const
{
    const_cast<CollectionView*>(this)->layoutIfNeeded();
    QList<CollectionViewCell*> result;
    for (const auto& [key, view] : m_visible)
        if (auto* cell = qobject_cast<CollectionViewCell*>(view.data()))
            result.append(cell);
    return result;
}

QList<IndexPath> CollectionView::indexPathsForVisibleItems() const
{
    const_cast<CollectionView*>(this)->layoutIfNeeded();
    QList<IndexPath> result;
    for (const auto& [key, view] : m_visible)
        if (key.category == CollectionViewLayoutAttributes::Category::Cell)
            result.append(key.indexPath);
    return result;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) const
{
    const_cast<CollectionView*>(this)->layoutIfNeeded();
    for (const auto& [key, view] : m_visible)
        if (view == cell && key.category == CollectionViewLayoutAttributes::Category::Cell)
            return key.indexPath;
    return std::nullopt;
}

// Works from the layout's frames and not from the widgets, so it needs the layout prepared but no
// cell in place.
std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(QPointF point)
{
    prepareLayoutIfNeeded();
    if (!m_layout)
        return std::nullopt;
    // The layout is asked by area, so the point is widened to a sliver; the exact test on each
    // frame follows.
    const QRectF probe(point, QSizeF(0.01, 0.01));
    for (const CollectionViewLayoutAttributes& attributes : m_layout->layoutAttributesForElementsInRect(probe))
        if (attributes.representedElementCategory == CollectionViewLayoutAttributes::Category::Cell
            && !attributes.hidden && attributes.frame.contains(point))
            return attributes.indexPath;
    return std::nullopt;
}

CollectionReusableView* CollectionView::supplementaryViewForElementKindAtIndexPath(
    const QString& kind, const IndexPath& indexPath) const
{
    const_cast<CollectionView*>(this)->layoutIfNeeded();
    const auto it = m_visible.find({ CollectionViewLayoutAttributes::Category::SupplementaryView, kind, indexPath });
    return it == m_visible.end() ? nullptr : it->second.data();
}

std::optional<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItemAtIndexPath(
    const IndexPath& indexPath)
{
    prepareLayoutIfNeeded();
    return m_layout ? m_layout->layoutAttributesForItemAtIndexPath(indexPath) : std::nullopt;
}

// Selection

QList<IndexPath> CollectionView::indexPathsForSelectedItems() const
{
    return QList<IndexPath>(m_selected.begin(), m_selected.end());
}

// Selects from code: unlike tapAt, it does not ask the delegate or report to it. No index path
// clears the whole selection.
void CollectionView::selectItemAtIndexPath(
    const std::optional<IndexPath>& indexPath, bool animated, ScrollPositions position)
{
    if (!indexPath) {
        // The loop runs over a copy, since each deselection erases from m_selected.
        for (const IndexPath& selected : indexPathsForSelectedItems())
            deselectItemAtIndexPath(selected, animated);
        return;
    }
    if (!m_allowsMultipleSelection)
        for (const IndexPath& selected : indexPathsForSelectedItems())
            if (selected != *indexPath)
                deselectItemAtIndexPath(selected, animated);
    // Recorded even when the item is out of view; tile marks its cell once it appears.
    m_selected.insert(*indexPath);
    if (CollectionViewCell* cell = cellForItemAtIndexPath(*indexPath))
        cell->setSelected(true);
    if (position != ScrollPositions(ScrollPosition::None))
        scrollToItemAtIndexPathAtScrollPosition(*indexPath, position, animated);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& indexPath, bool animated)
{
    Q_UNUSED(animated);
    m_selected.erase(indexPath);
    if (CollectionViewCell* cell = cellForItemAtIndexPath(indexPath))
        cell->setSelected(false);
}

// Works out the offset for each axis on its own; if several positions of one axis are set, the
// first in the order of the tests wins. It does nothing for an item the layout does not know.
void CollectionView::scrollToItemAtIndexPathAtScrollPosition(
    const IndexPath& indexPath, ScrollPositions position, bool animated)
{
    const auto attributes = layoutAttributesForItemAtIndexPath(indexPath);
    if (!attributes)
        return;
    const QRectF frame = attributes->frame;
    const EdgeInsets inset = contentInset();
    const double visibleWidth = width() - inset.left() - inset.right();
    const double visibleHeight = height() - inset.top() - inset.bottom();
    QPointF target = contentOffset();
    // For an item from 500 to 600 in a view 400 high with a top inset of 20, the visible height is
    // 380: Top gives 480, CenteredVertically 340 and Bottom 200.
    if (position & ScrollPosition::Top)
        target.setY(frame.top() - inset.top());
    else if (position & ScrollPosition::CenteredVertically)
        target.setY(frame.center().y() - visibleHeight / 2 - inset.top());
    else if (position & ScrollPosition::Bottom)
        target.setY(frame.bottom() - visibleHeight - inset.top());
    if (position & ScrollPosition::Left)
        target.setX(frame.left() - inset.left());
    else if (position & ScrollPosition::CenteredHorizontally)
        target.setX(frame.center().x() - visibleWidth / 2 - inset.left());
    else if (position & ScrollPosition::Right)
        target.setX(frame.right() - visibleWidth - inset.left());
    // Without a position the base class does the scrolling, and the target worked out above is not
    // used.
    if (position == ScrollPositions(ScrollPosition::None)) {
        scrollRectToVisible(frame, animated);
        return;
    }
    // An item near the end cannot always reach its position: a target of 480 with a maximum of 300
    // becomes 300. std::clamp requires that the minimum does not exceed the maximum.
    const QPointF minimum = minimumContentOffset();
    const QPointF maximum = maximumContentOffset();
    target
        = QPointF(std::clamp(target.x(), minimum.x(), maximum.x()), std::clamp(target.y(), minimum.y(), maximum.y()));
    setContentOffset(target, animated);
}

void CollectionView::highlightAt(QPointF contentPoint)
{
    clearHighlight();
    // A touch that only stopped a moving list is not meant for the item under it; tapAt applies
    // the same test.
    if (!m_allowsSelection || lastTouchStoppedMotion())
        return;
    const auto indexPath = indexPathForItemAtPoint(contentPoint);
    if (!indexPath)
        return;
    if (m_collectionDelegate && !m_collectionDelegate->collectionViewShouldHighlightItemAtIndexPath(*this, *indexPath))
        return;
    // Kept as an index path so that tile can highlight the cell again if it is rebuilt during the
    // touch.
    m_highlighted = indexPath;
    if (CollectionViewCell* cell = cellForItemAtIndexPath(*indexPath))
        cell->setHighlighted(true);
}

void CollectionView::clearHighlight()
{
    if (!m_highlighted)
        return;
    // Looked up anew, since the cell highlighted earlier may have been recycled for another item.
    if (CollectionViewCell* cell = cellForItemAtIndexPath(*m_highlighted))
        cell->setHighlighted(false);
    m_highlighted.reset();
}

// Handles a finished tap: the delegate is asked first and told afterwards. The selection and the
// cell are already up to date when the delegate hears of a change.
void CollectionView::tapAt(QPointF contentPoint)
{
    if (!m_allowsSelection || lastTouchStoppedMotion())
        return;
    const auto indexPath = indexPathForItemAtPoint(contentPoint);
    if (!indexPath)
        return;
    // The delegate may destroy this view when told of a deselection in the loop below; the guard
    // is then null and nothing more is touched.
    QPointer<CollectionView> guard(this);
    if (m_collectionDelegate && !m_collectionDelegate->collectionViewShouldHighlightItemAtIndexPath(*this, *indexPath))
        return;
    // With multiple selection a second tap on an item takes it out again, without asking whether
    // it should be selected.
    if (m_allowsMultipleSelection && m_selected.count(*indexPath)) {
        deselectItemAtIndexPath(*indexPath, true);
        if (m_collectionDelegate)
            m_collectionDelegate->collectionViewDidDeselectItemAtIndexPath(*this, *indexPath);
        return;
    }
    if (m_collectionDelegate && !m_collectionDelegate->collectionViewShouldSelectItemAtIndexPath(*this, *indexPath))
        return;
    if (!m_allowsMultipleSelection) {
        for (const IndexPath& selected : indexPathsForSelectedItems()) {
            // An item already selected stays selected, and the delegate is told of its selection
            // again below.
            if (selected == *indexPath)
                continue;
            deselectItemAtIndexPath(selected, true);
            if (m_collectionDelegate)
                m_collectionDelegate->collectionViewDidDeselectItemAtIndexPath(*this, selected);
            if (!guard)
                return;
        }
    }
    m_selected.insert(*indexPath);
    if (CollectionViewCell* cell = cellForItemAtIndexPath(*indexPath))
        cell->setSelected(true);
    if (m_collectionDelegate)
        m_collectionDelegate->collectionViewDidSelectItemAtIndexPath(*this, *indexPath);
}

// Updates

void CollectionView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion)
{
    // The batch starts from a settled list: an earlier batch still animating ends here, and its
    // completions (which may reload or scroll, and so read the data source again) run before the
    // caller's updates change the data, not halfway through applying them.
    if (!m_updates.isOpen())
        m_updates.finishAnimation();
    // The counts must describe the data before the caller changes it, because applyUpdates checks
    // the queued updates against them.
    ensureData();
    m_updates.open();
    if (updates)
        updates();
    // Added before the batch closes, since applyUpdates takes the completions together with the
    // updates.
    if (completion)
        m_updates.addCompletion(std::move(completion));
    if (m_updates.close())
        applyUpdates();
}

void CollectionView::queueUpdates(const std::vector<ListUpdate>& updates)
{
    ensureData();
    m_updates.add(updates);
    // Outside a batch the call is a batch of its own, so the data source must already give its new
    // counts.
    if (!m_updates.isOpen())
        applyUpdates();
}

void CollectionView::insertItemsAtIndexPaths(const QList<IndexPath>& indexPaths)
{
    std::vector<ListUpdate> updates;
    for (const IndexPath& indexPath : indexPaths)
        updates.push_back(ListUpdate::insertRow(indexPath));
    queueUpdates(updates);
}

void CollectionView::deleteItemsAtIndexPaths(const QList<IndexPath>& indexPaths)
{
    std::vector<ListUpdate> updates;
    for (const IndexPath& indexPath : indexPaths)
        updates.push_back(ListUpdate::deleteRow(indexPath));
    queueUpdates(updates);
}

void CollectionView::reloadItemsAtIndexPaths(const QList<IndexPath>& indexPaths)
{
    std::vector<ListUpdate> updates;
    for (const IndexPath& indexPath : indexPaths)
        updates.push_back(ListUpdate::reloadRow(indexPath));
    queueUpdates(updates);
}

void CollectionView::moveItemAtIndexPathToIndexPath(const IndexPath& from, const IndexPath& to)
{
    queueUpdates({ ListUpdate::moveRow(from, to) });
}

void CollectionView::insertSections(const QList<int>& sections)
{
    std::vector<ListUpdate> updates;
    for (int section : sections)
        updates.push_back(ListUpdate::insertSection(section));
    queueUpdates(updates);
}

void CollectionView::deleteSections(const QList<int>& sections)
{
    std::vector<ListUpdate> updates;
    for (int section : sections)
        updates.push_back(ListUpdate::deleteSection(section));
    queueUpdates(updates);
}

void CollectionView::reloadSections(const QList<int>& sections)
{
    std::vector<ListUpdate> updates;
    for (int section : sections)
        updates.push_back(ListUpdate::reloadSection(section));
    queueUpdates(updates);
}

void CollectionView::moveSectionToSection(int from, int to)
{
    queueUpdates({ ListUpdate::moveSection(from, to) });
}

// Carries out a queued batch. Views on screen are sorted into those that keep a place and ghosts
// that leave, the records switch to the new data, the view is tiled in its final state, and the
// animation then runs from the old places to the new ones.
void CollectionView::applyUpdates()
{
    // Taken before the running animation ends, because its completions may queue further updates
    // that do not belong to this batch.
    ListBatchUpdates::Batch batch = m_updates.take();
    m_updates.finishAnimation();
    if (batch.updates.empty()) {
        batch.complete(true);
        return;
    }
    std::vector<int> newCounts;
    const std::optional<ListUpdatePlan> plan = m_updates.check(
        batch, m_counts, [this] { return dataSourceCounts(); }, &newCounts);
    // Without a plan the list is rebuilt from the data source, and the completions are told false.
    if (!plan) {
        reloadData();
        batch.complete(false);
        return;
    }

    // Where everything on screen was, and what becomes of it.
    UpdateAnimation::Origins origins;
    std::map<ElementKey, QPointer<CollectionReusableView>> kept;
    std::vector<UpdateAnimation::Item> ghosts;
    std::vector<IndexPath> ghostPaths;
    for (auto& [key, view] : m_visible) {
        if (!view)
            continue;
        origins.remember(view);
        // The element's place after the update; it stays empty for one that leaves or is to be
        // built anew.
        std::optional<IndexPath> now;
        if (key.category == CollectionViewLayoutAttributes::Category::Cell) {
            now = plan->newIndexPathForOld(key.indexPath);
            // A reloaded section's rows keep their places as far as the section still reaches.
            const int section = plan->newSectionForOld(key.indexPath.section);
            // If a section of 5 rows is reloaded with 3, the row at index 1 keeps its place and
            // the row at index 4 has none. The place serves only to find the row that holds the
            // keyboard.
            const std::optional<IndexPath> place = now ? now
                : plan->isSectionReloaded(section) && key.indexPath.index < newCounts[size_t(section)]
                ? std::optional(IndexPath(section, key.indexPath.index))
                : std::nullopt;
            auto* cell = qobject_cast<CollectionViewCell*>(view.data());
            if (place && plan->isReloaded(*place) && cell && holdsTheKeyboard(*cell)) {
                // Built anew in its place, without the cross-fade of the others.
                if (m_collectionDelegate)
                    m_collectionDelegate->collectionViewDidEndDisplayingCellForItemAtIndexPath(
                        *this, *cell, key.indexPath);
                enqueue(cell);
                // Reserves the pooled row for its new place, where the dequeue made during tile
                // picks it up.
                m_keyboardRow = cell;
                m_keyboardRowPlace = *place;
                continue;
            }
            // A reloaded cell joins the ghosts, so the old view can leave while tile builds a new
            // one in the same place.
            if (now && plan->isReloaded(*now))
                now.reset();
        } else {
            // Headers and the like follow their section with an unchanged index, and leave when it
            // is deleted or reloaded.
            const int section = plan->newSectionForOld(key.indexPath.section);
            if (section >= 0 && !plan->isSectionReloaded(section))
                now = IndexPath(section, key.indexPath.index);
        }
        if (now) {
            kept[{ key.category, key.kind, *now }] = view;
            continue;
        }
        if (auto* cell = qobject_cast<CollectionViewCell*>(view.data()); cell && m_collectionDelegate)
            m_collectionDelegate->collectionViewDidEndDisplayingCellForItemAtIndexPath(*this, *cell, key.indexPath);
        ghosts.push_back(UpdateAnimation::Item::ghostOf(view));
        // Must stay in step with ghosts, as the two are read by the same index later. The path of
        // -1 marks a ghost for which the layout is not asked about an end position.
        ghostPaths.push_back(
            key.category == CollectionViewLayoutAttributes::Category::Cell ? key.indexPath : IndexPath(-1, -1));
    }
    // From here on the records speak of the new data. They change before the layout runs, because
    // it asks this view for the counts.
    m_selected = plan->newIndexPathsForOld(m_selected);
    m_highlighted.reset();
    m_counts = newCounts;
    m_visible = std::move(kept);

    std::vector<CollectionViewUpdateItem> items;
    for (const ListUpdate& u : batch.updates) {
        CollectionViewUpdateItem item;
        // Converted by number, so the enumerators of both Action types must keep the same values.
        item.updateAction = CollectionViewUpdateItem::Action(int(u.action));
        // A change to a whole section carries the item index -1. An insertion has no place before
        // the update and a deletion none after it.
        const auto sectionOnly = [&](IndexPath p) { return u.wholeSection ? IndexPath(p.section, -1) : p; };
        if (u.action != ListUpdate::Action::Insert)
            item.indexPathBeforeUpdate = sectionOnly(u.from);
        if (u.action != ListUpdate::Action::Delete)
            item.indexPathAfterUpdate = sectionOnly(u.to);
        items.push_back(item);
    }
    // The layout hears of the changes before it prepares the new arrangement.
    if (m_layout)
        m_layout->prepareForCollectionViewUpdates(items);
    m_layoutValid = false;
    // Keeps size and offset changes from starting a separate pass before the views are tiled here.
    m_inLayout = true;
    prepareLayoutIfNeeded();
    // Content that shrank under the view is pulled back.
    const QPointF maximum = maximumContentOffset();
    // If the maximum falls from 900 to 400 while the view stands at 600, it moves to 400. During a
    // drag the offset is left alone.
    if (!isDragging() && (contentOffset().y() > maximum.y() || contentOffset().x() > maximum.x()))
        setContentOffset(
            QPointF(std::min(contentOffset().x(), maximum.x()), std::min(contentOffset().y(), maximum.y())));
    // The next pass would otherwise take the shifted offset for a change of bounds.
    m_lastBounds = bounds();
    tile();
    m_inLayout = false;

    const auto finalizeLayout = [this] {
        if (m_layout)
            m_layout->finalizeCollectionViewUpdates();
    };
    const bool animated = isVisible() && ViewAnimation::areAnimationsEnabled();
    if (!animated) {
        // With nothing to animate the ghosts go straight to the pools, and the completions run
        // before this returns.
        for (UpdateAnimation::Item& ghost : ghosts)
            enqueue(qobject_cast<CollectionReusableView*>(ghost.view.data()));
        finalizeLayout();
        batch.complete(true);
        return;
    }
    std::vector<UpdateAnimation::Item> moving;
    // Named rather than bound: clang 14 (the fuzz build) cannot capture a structured binding in a lambda.
    for (const auto& entry : m_visible) {
        const ElementKey& key = entry.first;
        const QPointer<CollectionReusableView>& view = entry.second;
        if (!view)
            continue;
        // The views already stand in their final places; a glide describes the way there from the
        // remembered origin. The callback lets the layout set the starting frame and opacity of an
        // appearing cell.
        const auto glide = origins.glideOf(view, [&](UpdateAnimation::Item& appearing) {
            if (!m_layout || key.category != CollectionViewLayoutAttributes::Category::Cell)
                return;
            if (const auto start = m_layout->initialLayoutAttributesForAppearingItemAtIndexPath(key.indexPath)) {
                appearing.from = toRect(start->frame);
                appearing.fromAlpha = start->alpha;
            }
        });
        if (glide)
            moving.push_back(*glide);
    }
    for (size_t i = 0; i < ghosts.size(); ++i) {
        if (m_layout && ghostPaths[i].section >= 0)
            if (const auto end = m_layout->finalLayoutAttributesForDisappearingItemAtIndexPath(ghostPaths[i])) {
                ghosts[i].to = toRect(end->frame);
                ghosts[i].toAlpha = end->alpha;
            }
        moving.push_back(ghosts[i]);
    }
    // Ghosts stay out of the pools until the animation hands them back, or a dequeue could give
    // out a view that is still leaving.
    m_updates.animate(
        this, std::move(moving), kAnimationMilliseconds,
        [this](QWidget* ghost) { enqueue(qobject_cast<CollectionReusableView*>(ghost)); }, std::move(batch.completions),
        finalizeLayout);
}

// Asks the data source afresh on each call; m_counts holds the last answer that was taken over.
std::vector<int> CollectionView::dataSourceCounts()
{
    return ListBatchUpdates::readCounts(m_dataSource, *this,
        &CollectionViewDataSource::numberOfSectionsInCollectionView,
        &CollectionViewDataSource::collectionViewNumberOfItemsInSection);
}

} // namespace sv
