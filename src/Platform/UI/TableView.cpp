/*
 * Shows a list of sections and rows in a scroll view, with widgets just for the rows, headers and
 * footers near the view. A change marks the model stale or hands in a batch of updates; the next
 * layout asks the data source and delegate for counts, titles and heights, sums them into offsets,
 * and tiles cells taken from reuse pools. Row positions come from a tree of heights plus running
 * sums of header and footer heights, so these must agree before anything is placed. Three
 * recognisers turn touches into selection, swipe actions and reordering, each acting on state kept
 * in the table. Calls out to the data source or delegate can come back into the table, which is
 * why flags are set, and values copied, before such calls.
 */
#include <Platform/UI/TableView.h>

#include <Platform/UI/Appearance.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/LongPressGestureRecognizer.h>
#include <Platform/UI/OwnedView.h>
#include <Platform/UI/PanGestureRecognizer.h>
#include <Platform/UI/TableViewHeaderFooterView.h>
#include <Platform/UI/TapGestureRecognizer.h>
#include <Platform/UI/UpdateAnimation.h>
#include <Platform/UI/ViewAnimation.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcTable, "skyvane.ui.table")

namespace sv {

namespace {

// The leading control character makes a clash with an ordinary readable identifier unlikely. The
// constructor registers a factory under this name and makeHeaderFooter dequeues from it.
const QString kDefaultHeaderIdentifier = QStringLiteral("\x01TableViewDefaultHeaderFooter");
// Off-screen cells kept beyond what the screen shows, per identifier.
constexpr int kSparePoolCells = 4;
// Header views that are not reusable are kept hidden while off screen, up to this many.
constexpr int kKeptHeaderViews = 64;
// Taken off the row width while the index strip is shown: in a table 320 wide the rows are 302
// wide.
constexpr int kSectionIndexWidth = 18;
// The least a button counts for when the natural width of a row's buttons is summed: two short
// titles give 148, the distance the row opens to.
constexpr double kSwipeButtonMinimumWidth = 74.0;
// Compared with the release velocity in swipeEnded: faster than this in the opening direction
// opens the row, faster the other way closes it, and in between the distance revealed decides.
constexpr double kSwipeOpenSpeed = 500.0;
constexpr int kSwipeAnimationMilliseconds = 200;
// How near the top or bottom edge of the view the finger must be for reorderMoved to scroll; the
// step below is added once per touch move handled there.
constexpr double kReorderAutoscrollMargin = 30.0;
constexpr double kReorderAutoscrollStep = 12.0;

// How wide a view wants to be drawn when it was never sized.
int heightOf(QWidget* view, int width)
{
    // A missing view takes no room, so callers pass the table's header and footer views without
    // testing them first.
    if (!view)
        return 0;
    // Qt sets WA_Resized once a widget is given a size, also by setGeometry. A view that has been
    // placed therefore answers with the height it has, and the width asked for plays no part.
    if (view->testAttribute(Qt::WA_Resized))
        return view->height();
    if (view->hasHeightForWidth())
        return view->heightForWidth(width);
    // A widget without a layout or a hint of its own reports a height of -1, which must not
    // shorten the content.
    return std::max(0, view->sizeHint().height());
}

} // namespace

// Delegate defaults that read the table's own settings.

double TableViewDelegate::tableViewHeightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
{
    Q_UNUSED(indexPath);
    // A negative height makes heightForRow treat the row as automatic: it starts at the estimate
    // and is measured once its cell exists.
    return tableView.rowHeight();
}

double TableViewDelegate::tableViewEstimatedHeightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
{
    Q_UNUSED(indexPath);
    // Asked for automatic rows alone. An estimate of zero or less is replaced by the cell's
    // default height in heightForRow.
    return tableView.estimatedRowHeight();
}

double TableViewDelegate::tableViewHeightForHeaderInSection(TableView& tableView, int section)
{
    Q_UNUSED(section);
    // A negative height sends headerHeightFor on to work one out from the view on show, the title
    // and the table's style; zero means no header.
    return tableView.sectionHeaderHeight();
}

double TableViewDelegate::tableViewHeightForFooterInSection(TableView& tableView, int section)
{
    Q_UNUSED(section);
    return tableView.sectionFooterHeight();
}

QString TableViewDelegate::tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
    TableView& tableView, const IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    Q_UNUSED(indexPath);
    return localizedString("Delete");
}

// Row heights in a Fenwick tree: the top of any row, a change of one height and the row at a
// given offset each cost O(log n), so tables of any length scroll at the same speed.
class TableView::RowHeights {
public:
    // Builds the tree in one pass: each node adds its own row, then hands its sum to its parent.
    // Heights 10, 20, 30, 40 give nodes 10, 30, 30, 100, where node 2 holds rows 0 and 1 and node
    // 4 holds all four. Nodes count from 1, hence the extra slot at the front.
    void assign(std::vector<double> heights)
    {
        m_values = std::move(heights);
        const size_t n = m_values.size();
        m_tree.assign(n + 1, 0.0);
        for (size_t i = 1; i <= n; ++i) {
            m_tree[i] += m_values[i - 1];
            // i & (~i + 1) is the lowest set bit of i, which is also how many rows node i sums.
            // For i = 6 that is 2, so its parent is 8.
            const size_t parent = i + (i & (~i + 1));
            if (parent <= n)
                m_tree[parent] += m_tree[i];
        }
        // The largest power of two that is not above n, where indexForOffset starts its descent: 4
        // for five rows. With no rows it stays 1, and the descent's bounds test then ends at row
        // 0.
        m_top = 1;
        while (m_top * 2 <= n)
            m_top *= 2;
    }
    [[nodiscard]] int size() const { return int(m_values.size()); }
    // The index is not checked, so callers must pass a row within size().
    [[nodiscard]] double at(int i) const { return m_values[size_t(i)]; }
    [[nodiscard]] const std::vector<double>& values() const { return m_values; }
    // Sum of the heights of rows [0, k).
    [[nodiscard]] double prefix(int k) const
    {
        double sum = 0;
        // Walks down by dropping the lowest set bit. With heights 10, 20, 30, 40, prefix(3) adds
        // node 3 (30) and node 2 (30) for 60. A k outside the rows is clamped, so prefix(size())
        // is the total.
        for (size_t i = size_t(std::clamp(k, 0, size())); i > 0; i -= i & (~i + 1))
            sum += m_tree[i];
        return sum;
    }
    [[nodiscard]] double total() const { return prefix(size()); }
    void set(int index, double height)
    {
        // The difference is added to each node whose span holds the row, which keeps the tree true
        // without rebuilding it. With four rows a change of row 0 touches nodes 1, 2 and 4. The
        // index must be a valid row.
        const double delta = height - m_values[size_t(index)];
        m_values[size_t(index)] = height;
        for (size_t i = size_t(index) + 1; i < m_tree.size(); i += i & (~i + 1))
            m_tree[i] += delta;
    }
    // The row that `offset` falls in: the largest k with prefix(k) <= offset (size() past the end).
    [[nodiscard]] int indexForOffset(double offset) const
    {
        // Offsets above the first row count as in it.
        if (offset < 0)
            return 0;
        size_t position = 0;
        double remaining = offset;
        // Goes down the tree by halving steps, taking a node whenever its whole span fits in what
        // remains. With heights 10, 20, 30, 40 and offset 35: node 4 (100) is too big, node 2 (30)
        // fits and leaves 5, node 3 (30) is too big, so the answer is row 2, which spans 30 to 60.
        // Since the test is <=, rows of zero height at the offset are passed over. Heights must
        // not be negative.
        for (size_t step = m_top; step > 0; step /= 2) {
            const size_t next = position + step;
            if (next < m_tree.size() && m_tree[next] <= remaining) {
                position = next;
                remaining -= m_tree[next];
            }
        }
        return int(position);
    }

private:
    std::vector<double> m_values;
    std::vector<double> m_tree;
    // Stays at least 1, so a tree that was never assigned, whose m_tree is empty, still answers
    // row 0.
    size_t m_top = 1;
};

// The strip of index titles along the right edge; a press or a drag on it jumps to sections.
class TableView::SectionIndexView : public QWidget {
public:
    explicit SectionIndexView(TableView* table)
        : QWidget(table)
        , m_table(table)
    {
        setObjectName(QStringLiteral("sectionIndex"));
        // Hidden until it is given titles. rowWidth reads this to decide whether the strip takes
        // room from the rows.
        hide();
    }
    void setTitles(const QStringList& titles)
    {
        m_titles = titles;
        // Being hidden is what says there is no index. The flag holds even while the table itself
        // is not yet on screen, so the row width is right before the first show.
        setVisible(!titles.isEmpty());
        update();
    }
    [[nodiscard]] int indexAt(double y) const
    {
        // Tells jump that there is nothing to go to.
        if (m_titles.isEmpty())
            return -1;
        const double line = lineHeight();
        // The titles stand as a block in the middle of the strip. With 10 titles in a height of
        // 400 a line is 16 and the block starts at 120, so y = 200 is title 5. The clamp below
        // gives the first or last title to a point beyond the block, so a drag past the end stays
        // at the end.
        const double top = (height() - line * m_titles.size()) / 2.0;
        return std::clamp(int(std::floor((y - top) / line)), 0, int(m_titles.size()) - 1);
    }

protected:
    [[nodiscard]] double lineHeight() const
    {
        // Lines are 16 high while they fit and shrink when they do not: 30 titles in 300 pixels
        // get 10 each. indexAt and paintEvent both use this, so a touch finds the title drawn
        // there.
        return std::min(16.0, m_titles.isEmpty() ? 16.0 : double(height()) / double(m_titles.size()));
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QFont font = p.font();
        font.setPixelSize(11);
        font.setBold(true);
        p.setFont(font);
        p.setPen(QColor(0, 122, 255));
        const double line = lineHeight();
        const double top = (height() - line * m_titles.size()) / 2.0;
        for (int i = 0; i < m_titles.size(); ++i)
            p.drawText(QRectF(0, top + i * line, width(), line), Qt::AlignCenter, m_titles[i]);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        jump(event->position().y());
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // A move jumps while the left button is held; a pointer passing over the strip does
        // nothing.
        if (event->buttons() & Qt::LeftButton)
            jump(event->position().y());
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

private:
    void jump(double y)
    {
        const int index = indexAt(y);
        // With no titles, or no data source to map a title to a section, a press has no effect.
        if (index < 0 || !m_table->m_dataSource)
            return;
        // The data source turns a title into a section, as titles and sections need not match one
        // to one. Its answer is checked against the section count before it is used.
        const int section
            = m_table->m_dataSource->tableViewSectionForSectionIndexTitleAtIndex(*m_table, m_titles[index], index);
        if (section < 0 || section >= m_table->numberOfSections())
            return;
        const QRectF rect = m_table->rectForSection(section);
        const QPointF maximum = m_table->maximumContentOffset();
        // Puts the section's top just below the top inset. The clamp stops a short last section at
        // the greatest offset instead of scrolling past the end. There is no animation, so a drag
        // along the strip shows each section at once.
        m_table->setContentOffset(QPointF(m_table->contentOffset().x(),
                                      std::clamp(rect.top() - m_table->contentInset().top(),
                                          m_table->minimumContentOffset().y(), maximum.y())),
            false);
    }

    TableView* m_table;
    QStringList m_titles;
};

// Selects rows: highlights the row under the finger as it goes down and selects it when a tap
// is recognised; a scroll that begins takes the highlight away.
class TableView::TapRecognizer : public TapGestureRecognizer {
public:
    explicit TapRecognizer(TableView* table)
        : TapGestureRecognizer(Action {})
        , m_table(table)
    {
        setCancelsTouchesInView(false);
        // Selection hangs on the recognised tap, not on the press: until then the finger has only
        // highlighted the row.
        addTarget([this](GestureRecognizer&) {
            if (state() == State::Ended)
                m_table->tapAt(locationInView(m_table->contentView()));
        });
        // The highlight set in touchesBegan is a passing state, taken back however the touch turns
        // out; a row that stays selected is shown by its own selected state.
        connect(this, &GestureRecognizer::stateChanged, this, [this](State s) {
            if (s == State::Failed || s == State::Cancelled || s == State::Ended)
                m_table->clearHighlight();
        });
    }

protected:
    void touchesBegan(const std::vector<Touch>& began) override
    {
        // The index along the edge is a control of its own.
        if (began.front().view == m_table->m_indexView) {
            // Failing at once keeps a press on the strip from highlighting or selecting a row.
            setState(State::Failed);
            return;
        }
        // The base class goes first because it may fail the touch; the state and the number of
        // touches are read after it. A second finger therefore highlights nothing.
        TapGestureRecognizer::touchesBegan(began);
        if (state() == State::Possible && touches().size() == 1)
            m_table->highlightRowAt(began.front().locationInView(m_table->contentView()));
    }

private:
    TableView* m_table;
};

// Drags a row by its reorder handle while the table is editing; it takes the touch at once.
class TableView::ReorderRecognizer : public GestureRecognizer, public GestureRecognizerDelegate {
public:
    explicit ReorderRecognizer(TableView* table)
        : GestureRecognizer(Action {})
        , m_table(table)
    {
        // Acting as its own delegate lets it turn down touches that are not on a handle, leaving
        // them to selection, swiping and scrolling.
        setDelegate(this);
    }

    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch& touch) override
    {
        // Handles take touches in editing mode alone.
        if (!m_table->m_editing)
            return false;
        const QPointF point = touch.locationInView(m_table->contentView());
        // A row showing its delete confirmation has slid its handle away; the button that lies
        // where the handle was takes the click.
        if (m_table->m_swipeOpen && m_table->m_swipeRow == m_table->indexPathForRowAtPoint(point))
            return false;
        // A cell's geometry is in content coordinates and its handle in the cell's own, so the
        // point is mapped before the second test. Looking at the cells on show is enough, since a
        // row without one cannot be touched.
        for (const auto& [indexPath, cell] : m_table->m_visibleCells)
            if (cell->geometry().contains(point.toPoint())
                && cell->reorderControlRect().contains(cell->mapFrom(m_table->contentView(), point.toPoint())))
                return true;
        return false;
    }

protected:
    void touchesBegan(const std::vector<Touch>& began) override
    {
        // A second finger that comes down during a drag is ignored; the first one keeps the row.
        if (state() != State::Possible)
            return;
        const QPointF point = began.front().locationInView(m_table->contentView());
        const auto indexPath = m_table->indexPathForRowAtPoint(point);
        if (!indexPath) {
            setState(State::Failed);
            return;
        }
        // The table's drag state is in place before Began is announced, so whoever reacts to the
        // change, and the swipe recogniser that tests m_reorderFrom, finds the drag under way.
        m_table->beginReorder(*indexPath, point);
        setState(State::Began);
    }
    void touchesMoved(const std::vector<Touch>& moved) override
    {
        if (state() == State::Began || state() == State::Changed) {
            m_table->reorderMoved(moved.front().locationInView(m_table->contentView()));
            setState(State::Changed);
        }
    }
    void touchesEnded(const std::vector<Touch>&) override
    {
        if (state() == State::Began || state() == State::Changed) {
            // The state changes first because reorderEnded calls the data source, whose code may
            // take the table down. Nothing of the recogniser is used after that call.
            setState(State::Ended);
            m_table->reorderEnded();
        }
    }
    void touchesCancelled(const std::vector<Touch>&) override
    {
        if (state() == State::Began || state() == State::Changed) {
            // A cancelled drag is settled as an ended one: the row goes to the last accepted
            // target and the data source is told of the move.
            setState(State::Cancelled);
            m_table->reorderEnded();
        }
    }

private:
    TableView* m_table;
};

// Swipes a row sideways to reveal its actions.
class TableView::SwipeRecognizer : public PanGestureRecognizer, public GestureRecognizerDelegate {
public:
    explicit SwipeRecognizer(TableView* table)
        : PanGestureRecognizer(Action {})
        , m_table(table)
    {
        setDelegate(this);
        addTarget([this](GestureRecognizer&) { handle(); });
    }

    bool gestureRecognizerShouldBegin(GestureRecognizer&) override
    {
        // A swipe must go more sideways than up or down: (-10, 6) may begin, (-6, 6) may not and
        // is left to scrolling. Nothing begins while a row is being dragged by its handle.
        const QPointF t = translationInView(m_table);
        if (std::abs(t.x()) <= std::abs(t.y()) || m_table->m_reorderFrom)
            return false;
        // The row is the one first touched, not the one the finger has reached by the time the
        // movement is recognised.
        const QPointF start = m_start;
        const auto indexPath = m_table->indexPathForRowAtPoint(start);
        if (!indexPath)
            return false;
        if (m_table->m_swipeOpen && m_table->m_swipeRow == indexPath)
            return true; // dragging an open row back or further
        // While the table is editing, the one row that can be swiped is a row already open, such
        // as one showing its delete confirmation.
        if (m_table->m_editing)
            return false;
        // A movement to the left uncovers the trailing actions at the right edge, one to the right
        // the leading ones.
        const bool trailing = t.x() < 0;
        // The actions are asked for here to learn whether there are any, and again in beginSwipe,
        // which stores them. A delegate must expect more than one call per swipe.
        const auto configuration = m_table->swipeActionsFor(*indexPath, trailing);
        return configuration && !configuration->actions.empty();
    }

protected:
    void touchesBegan(const std::vector<Touch>& began) override
    {
        // Holds when the touches that just came down are the only ones, so a finger added later
        // does not move the starting point to another row.
        if (touches().size() == began.size())
            m_start = began.front().locationInView(m_table->contentView());
        PanGestureRecognizer::touchesBegan(began);
    }

private:
    void handle()
    {
        switch (state()) {
        case State::Began: {
            const auto indexPath = m_table->indexPathForRowAtPoint(m_start);
            if (!indexPath)
                return;
            const QPointF t = translationInView(m_table);
            if (m_table->m_swipeOpen && m_table->m_swipeRow == indexPath) {
                // A row already open goes on from where it stands; beginSwipe would build its
                // buttons again and tell the delegate of a new swipe.
                m_table->m_swipeStartOffset = m_table->m_swipeOffset;
            } else {
                m_table->beginSwipe(*indexPath, t.x() < 0);
            }
            // The finger has already travelled some way when the pan is recognised. Taking that
            // off keeps the row from jumping: with a baseline of -12, a translation of -40 moves
            // the row by -28.
            m_baseline = t.x();
            // beginSwipe leaves without a swiped row when it finds no actions or no cell; the
            // later moves and the release are then ignored.
            m_active = m_table->m_swipeRow.has_value();
            break;
        }
        case State::Changed:
            if (m_active)
                m_table->swipeMoved(translationInView(m_table).x() - m_baseline);
            break;
        case State::Ended:
            if (m_active)
                m_table->swipeEnded(velocityInView(m_table).x());
            m_active = false;
            break;
        case State::Cancelled:
            // A speed of zero leaves it to the distance revealed whether the row opens or closes.
            if (m_active)
                m_table->swipeEnded(0);
            m_active = false;
            break;
        default:
            break;
        }
    }

    TableView* m_table;
    QPointF m_start;
    double m_baseline = 0;
    bool m_active = false;
};

TableView::TableView(Style style, QWidget* parent)
    : ScrollView(parent)
    , m_style(style)
    , m_heights(std::make_unique<RowHeights>())
    , m_updates("table", lcTable)
{
    setAlwaysBounceVertical(true);
    // The shared colours are read once, here. A later change of Appearance does not reach a table
    // that already exists.
    m_separatorColor = Appearance::shared().tableSeparatorColor;
    m_backgroundColor = style == Style::Grouped ? Appearance::shared().tableBackgroundColor : QColor(Qt::white);
    // Made before anything can ask for rowWidth, which uses the strip without testing for null. It
    // is a child of the table and not of the content view, so it stays put while the rows scroll.
    m_indexView = new SectionIndexView(this);
    m_tap = new TapRecognizer(this);
    addGestureRecognizer(this, m_tap);
    m_reorder = new ReorderRecognizer(this);
    addGestureRecognizer(this, m_reorder);
    m_swipe = new SwipeRecognizer(this);
    addGestureRecognizer(this, m_swipe);
    // A row shown open closes as soon as the table scrolls.
    connect(panGestureRecognizer(), &GestureRecognizer::stateChanged, this, [this](GestureRecognizer::State s) {
        // The recogniser of the scroll view's own pan is used here, so scrolling from code does
        // not close the row by this route.
        if (s == GestureRecognizer::State::Began && m_swipeOpen)
            closeSwipe(true);
    });
    // makeHeaderFooter counts on this factory for the headers and footers the table makes from
    // plain titles.
    registerClassForHeaderFooterViewReuseIdentifier<TableViewHeaderFooterView>(kDefaultHeaderIdentifier);
}

TableView::~TableView()
{
    // A running animation holds a callback into this table that hands leaving views back to the
    // pools, so it is brought to its end while the table's members still exist.
    m_updates.finishAnimation();
}

void TableView::setDataSource(TableViewDataSource* dataSource)
{
    m_dataSource = dataSource;
    reloadData();
}

void TableView::setDelegate(TableViewDelegate* delegate)
{
    m_tableDelegate = delegate;
    // The same object also serves the scroll view, so both have to be told.
    ScrollView::setDelegate(delegate);
    reloadData();
}

// Registration and reuse

void TableView::registerClassForCellReuseIdentifier(CellFactory factory, const QString& identifier)
{
    // A factory registered again under the same identifier replaces the earlier one. Cells already
    // waiting in the pool stay there and are handed out first.
    m_cellFactories.insert(identifier, std::move(factory));
}

void TableView::registerClassForHeaderFooterViewReuseIdentifier(HeaderFooterFactory factory, const QString& identifier)
{
    m_headerFooterFactories.insert(identifier, std::move(factory));
}

TableViewCell* TableView::dequeueReusableCellWithIdentifier(const QString& identifier)
{
    auto pool = m_reusableCells.find(identifier);
    if (pool != m_reusableCells.end() && !pool->isEmpty()) {
        // The cell pooled last is handed out first. It was hidden by enqueueCell, and
        // prepareForReuse runs before the data source fills it for its new row.
        TableViewCell* cell = pool->takeLast();
        cell->prepareForReuse();
        return cell;
    }
    const auto factory = m_cellFactories.constFind(identifier);
    // Null tells the caller to make a cell itself; the variant that takes an index path answers
    // with a plain cell instead.
    if (factory == m_cellFactories.constEnd())
        return nullptr;
    TableViewCell* cell = (*factory)(identifier);
    if (!cell)
        return nullptr;
    // Set here whatever the factory did, since enqueueCell picks the pool by this identifier.
    cell->m_reuseIdentifier = identifier;
    // Stays hidden until tileRows has given it its place, so it does not show at a stale position.
    cell->hide();
    cell->setParent(contentView());
    return cell;
}

TableViewCell* TableView::dequeueReusableCellWithIdentifierForIndexPath(
    const QString& identifier, const IndexPath& indexPath)
{
    // Unlike the variant without an index path, this one does not return null, so a data source
    // may fill the result straight away.
    if (TableViewCell* cell = dequeueReusableCellWithIdentifier(identifier))
        return cell;
    qCWarning(lcTable) << "No cell registered for reuse identifier" << identifier << "at" << indexPath
                       << "; a plain cell stands in";
    auto* cell = new TableViewCell(TableViewCell::CellStyle::Default, identifier, contentView());
    cell->hide();
    return cell;
}

TableViewHeaderFooterView* TableView::dequeueReusableHeaderFooterViewWithIdentifier(const QString& identifier)
{
    auto pool = m_reusableHeaderFooters.find(identifier);
    if (pool != m_reusableHeaderFooters.end() && !pool->isEmpty()) {
        // Works like the cell pool: the last view put in comes out first, is prepared for reuse,
        // and stays hidden until it is placed.
        TableViewHeaderFooterView* view = pool->takeLast();
        view->prepareForReuse();
        return view;
    }
    const auto factory = m_headerFooterFactories.constFind(identifier);
    if (factory == m_headerFooterFactories.constEnd())
        return nullptr;
    TableViewHeaderFooterView* view = (*factory)(identifier);
    if (!view)
        return nullptr;
    // enqueueHeaderFooter looks up the factory and the pool by this identifier.
    view->m_reuseIdentifier = identifier;
    view->hide();
    view->setParent(contentView());
    return view;
}

void TableView::enqueueCell(TableViewCell* cell)
{
    if (!cell)
        return;
    cell->hide();
    cell->setHighlighted(false);
    // A cell pooled with its row slid aside would show the old row's buttons when it came back for
    // another row.
    if (cell->m_swipeOffset != 0 || cell->m_swipeActions)
        cell->clearSwipeActions();
    // The identifier's first cell creates its pool here.
    QList<TableViewCell*>& pool = m_reusableCells[cell->reuseIdentifier()];
    // The pool holds what a screenful needs and a few more; beyond that cells go.
    if (pool.size() >= std::max(m_screenfulOfCells, int(m_visibleCells.size())) + kSparePoolCells) {
        // With a past screenful of 12 rows, 10 on show now and 4 spare, the pool takes up to 16. A
        // cell beyond that loses its parent at once, so it no longer counts as one of the table's,
        // and is deleted from the event loop, since it may be in the middle of handling an event.
        cell->setParent(nullptr);
        cell->deleteLater();
        return;
    }
    pool.append(cell);
}

void TableView::enqueueHeaderFooter(QWidget* view)
{
    if (!view)
        return;
    view->hide();
    auto* reusable = qobject_cast<TableViewHeaderFooterView*>(view);
    // Views whose identifier has a factory can be made again, so they are pooled, and deleted
    // beyond the bound. Others belong to a screen and go to the hidden store below.
    if (reusable && m_headerFooterFactories.contains(reusable->reuseIdentifier())) {
        auto& pool = m_reusableHeaderFooters[reusable->reuseIdentifier()];
        if (pool.size() < int(m_visibleHeaders.size() + m_visibleFooters.size()) + kSparePoolCells)
            pool.append(reusable);
        else
            view->deleteLater();
        return;
    }
    // A screen's own view may be handed to the table again; it stays, hidden, up to a point.
    QList<QWidget*> kept;
    // Collects the views parked earlier and still hidden. The property alone is not enough, as a
    // screen may be showing one of them again.
    for (QObject* child : contentView()->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w->property("_svKeptHeader").toBool() && w->isHidden())
            kept.append(w);
    // Marked after the search, so the view just parked is not among those that may be dropped for
    // it. makeHeaderFooter clears the mark when the view returns to use.
    view->setProperty("_svKeptHeader", true);
    if (kept.size() > kKeptHeaderViews)
        kept.first()->deleteLater();
}

int TableView::numberOfCellWidgets() const
{
    // Layout is put off until needed, so it is brought up to date before counting; the count takes
    // in cells on show as well as those waiting in pools. The cast is needed because bringing a
    // layout up to date changes the table.
    const_cast<TableView*>(this)->layoutIfNeeded();
    int count = 0;
    for (QObject* child : contentView()->children())
        if (qobject_cast<TableViewCell*>(child))
            ++count;
    return count;
}

// Sizes

void TableView::setRowHeight(double height)
{
    // Heights are gathered while the model is built, so a new default needs a reload. That also
    // drops the selection, which ensureData clears.
    m_rowHeight = height;
    reloadData();
}

void TableView::setSectionHeaderHeight(double height)
{
    m_sectionHeaderHeight = height;
    reloadData();
}

void TableView::setSectionFooterHeight(double height)
{
    m_sectionFooterHeight = height;
    reloadData();
}

void TableView::setTableHeaderView(QWidget* view)
{
    if (!replaceOwnedView(m_tableHeaderView, view, contentView()))
        return;
    // While a reload is pending the model is out of date; the content size is then worked out by
    // the reload itself.
    if (!m_needsReload)
        updateContentSize();
    setNeedsLayout();
}

void TableView::setTableFooterView(QWidget* view)
{
    if (!replaceOwnedView(m_tableFooterView, view, contentView()))
        return;
    if (!m_needsReload)
        updateContentSize();
    setNeedsLayout();
    // Whether empty rows' separators are painted below the last row depends on there being a
    // footer view.
    update();
}

void TableView::setBackgroundView(QWidget* view)
{
    if (!replaceOwnedView(m_backgroundView, view, this))
        return;
    if (view) {
        // Fills the view and lies beneath the other children. It belongs to the table and not to
        // the content view, so it does not scroll.
        view->setGeometry(rect());
        view->lower();
    }
    update();
}

void TableView::setBackgroundColor(const QColor& colour)
{
    m_backgroundColor = colour;
    update();
}

void TableView::setSeparatorStyle(SeparatorStyle style)
{
    // Cells on show take the change at once; rows out of view get it from configureDisplayedCell
    // when they are tiled.
    m_separatorStyle = style;
    reconfigureVisibleCells();
}

void TableView::setSeparatorColor(const QColor& colour)
{
    m_separatorColor = colour;
    reconfigureVisibleCells();
}

void TableView::setSeparatorInset(const EdgeInsets& insets)
{
    m_separatorInset = insets;
    reconfigureVisibleCells();
}

void TableView::reconfigureVisibleCells()
{
    for (const auto& [indexPath, cell] : m_visibleCells)
        configureDisplayedCell(cell, indexPath, false);
    update();
}

double TableView::rowWidth() const
{
    // isHidden is asked, not isVisible, because a strip in a table that is not on screen yet
    // already takes its room.
    return std::max(0, width() - (m_indexView->isHidden() ? 0 : kSectionIndexWidth));
}

// The model: section counts, heights and positions

void TableView::reloadData()
{
    // The animation and the swipe end before the reload is marked, while the cells still match the
    // old model. closeSwipe looks up its cell, which can lay the table out; with the mark already
    // set, that would run the reload in the middle of this.
    m_updates.finishAnimation();
    closeSwipe(false);
    m_reorderFrom.reset();
    m_reorderCell = nullptr;
    // A mark alone, so several reloads in a row cost one pass over the data source.
    m_needsReload = true;
    // The table is filled on its next layout, once the screen has registered its cells.
    setNeedsLayout();
}

void TableView::ensureData()
{
    if (!m_needsReload)
        return;
    // Cleared before the data source is asked. Its code may call numberOfRowsInSection and the
    // like, which come back here and must not start again; and a reloadData made meanwhile sets
    // the mark anew for layoutSubviews to find.
    m_needsReload = false;
    for (const auto& [indexPath, cell] : m_visibleCells) {
        // The delegate hears of the end while the cell still shows its old row, before the pool
        // resets it.
        if (m_tableDelegate)
            m_tableDelegate->tableViewDidEndDisplayingCellForRowAtIndexPath(*this, *cell, indexPath);
        enqueueCell(cell);
    }
    m_visibleCells.clear();
    for (auto& [section, view] : m_visibleHeaders)
        enqueueHeaderFooter(view);
    for (auto& [section, view] : m_visibleFooters)
        enqueueHeaderFooter(view);
    m_visibleHeaders.clear();
    m_visibleFooters.clear();
    // After a reload an index path may stand for another row, so selection and highlight do not
    // carry over. Batched updates keep the selection, as applyUpdates maps it.
    m_selected.clear();
    m_highlighted.reset();
    // Without a plan no old row is matched to a new one, so automatic heights start from their
    // estimates again.
    rebuildModel(nullptr);
}

int TableView::numberOfSections()
{
    ensureData();
    return int(m_sections.size());
}

int TableView::numberOfRowsInSection(int section)
{
    ensureData();
    // A section that does not exist has no rows, so callers need not check first.
    if (section < 0 || section >= int(m_sections.size()))
        return 0;
    return m_sections[size_t(section)].rows;
}

double TableView::heightForRow(const IndexPath& indexPath, bool* automatic)
{
    // Zero is a real height; a negative one asks for an automatic row. A delegate that gives -1
    // and an estimate of 60 yields 60 here with automatic set, and measureRow later puts the
    // measured height in its place.
    double h = m_tableDelegate ? m_tableDelegate->tableViewHeightForRowAtIndexPath(*this, indexPath) : m_rowHeight;
    *automatic = h < 0;
    if (h < 0) {
        h = m_tableDelegate ? m_tableDelegate->tableViewEstimatedHeightForRowAtIndexPath(*this, indexPath)
                            : m_estimatedRowHeight;
        if (h <= 0)
            h = TableViewCell::kDefaultHeight;
    }
    return h;
}

void TableView::rebuildModel(const ListUpdatePlan* plan)
{
    // Copied because the arrays are overwritten below, while the rows a plan keeps still need
    // their old heights and positions.
    const std::vector<double> oldHeights = m_heights->values();
    const std::vector<bool> oldMeasured = m_measured;
    const std::vector<int> oldBase = m_sectionBase;
    const int sections = m_dataSource ? std::max(0, m_dataSource->numberOfSectionsInTableView(*this)) : 0;
    m_sections.assign(size_t(sections), Section {});
    // One entry more than there are sections; the last holds the total. Sections of 3, 0 and 2
    // rows give 0, 3, 3, 5, so the rows of section s run from entry s up to entry s + 1.
    m_sectionBase.assign(size_t(sections) + 1, 0);
    int total = 0;
    for (int s = 0; s < sections; ++s) {
        Section& section = m_sections[size_t(s)];
        // A negative count is taken as an empty section, since the array sizes below are computed
        // from it.
        section.rows = std::max(0, m_dataSource->tableViewNumberOfRowsInSection(*this, s));
        section.headerTitle = m_dataSource->tableViewTitleForHeaderInSection(*this, s);
        section.footerTitle = m_dataSource->tableViewTitleForFooterInSection(*this, s);
        m_sectionBase[size_t(s)] = total;
        total += section.rows;
    }
    m_sectionBase[size_t(sections)] = total;
    std::vector<double> heights(static_cast<size_t>(total));
    m_measured.assign(size_t(total), false);
    m_automatic.assign(size_t(total), false);
    for (int s = 0; s < sections; ++s) {
        for (int r = 0; r < m_sections[size_t(s)].rows; ++r) {
            const IndexPath indexPath(s, r);
            const size_t flat = size_t(m_sectionBase[size_t(s)] + r);
            bool automatic = false;
            heights[flat] = heightForRow(indexPath, &automatic);
            m_automatic[flat] = automatic;
            // Nothing old is taken over for a row with a fixed height, in a rebuild without a
            // plan, or for a row the batch reloads, whose content may have changed.
            if (!automatic || !plan || plan->isReloaded(indexPath))
                continue;
            // A row that stays keeps the height its cell was measured at.
            if (const auto old = plan->oldIndexPathForNew(indexPath)) {
                // The old flat index uses the old section starts: with starts 0, 3, 3, 5, old row
                // 1 of section 2 is entry 4. Without this a kept row would fall back to its
                // estimate and the rows below it would jump.
                const size_t oldFlat = size_t(oldBase[size_t(old->section)] + old->index);
                if (oldFlat < oldMeasured.size() && oldMeasured[oldFlat]) {
                    heights[flat] = oldHeights[oldFlat];
                    m_measured[flat] = true;
                }
            }
        }
    }
    // Row heights and the header sums must both be in place before updateContentSize, since
    // sectionTop adds the two.
    m_heights->assign(std::move(heights));
    measureHeaders();
    m_indexTitles = m_dataSource ? m_dataSource->sectionIndexTitlesForTableView(*this) : QStringList();
    updateSectionIndex();
    updateContentSize();
}

double TableView::headerHeightFor(int section, bool footer)
{
    double h = footer
        ? (m_tableDelegate ? m_tableDelegate->tableViewHeightForFooterInSection(*this, section) : m_sectionFooterHeight)
        : (m_tableDelegate ? m_tableDelegate->tableViewHeightForHeaderInSection(*this, section)
                           : m_sectionHeaderHeight);
    // A height the delegate or the table sets, zero included, is final; what follows works out an
    // automatic one.
    if (h >= 0)
        return h;
    const Section& info = m_sections[size_t(section)];
    const QString& title = footer ? info.footerTitle : info.headerTitle;
    QWidget* custom = nullptr;
    if (m_tableDelegate) {
        // Asking for the view to measure it would make it; only a given view is measured.
        auto& shown = footer ? m_visibleFooters : m_visibleHeaders;
        // The view on show is measured when the screen supplied it. The table's own title views
        // carry _svDefaultHeader and take the heights by style below.
        if (auto it = shown.find(section);
            it != shown.end() && it->second && !it->second->property("_svDefaultHeader").toBool())
            custom = it->second;
    }
    if (custom) {
        if (auto* hf = qobject_cast<TableViewHeaderFooterView*>(custom))
            return hf->sizeThatFits(QSizeF(rowWidth(), 0)).height();
        return heightOf(custom, int(rowWidth()));
    }
    // A plain section without a title takes no room; one with a title gets a bar 28 high.
    if (m_style == Style::Plain)
        return title.isEmpty() ? 0.0 : 28.0;
    if (!title.isEmpty()) {
        if (!footer)
            return 38.0;
        // A grouped footer may wrap over several lines, so a throwaway label measures it. In rows
        // 320 wide the text gets 290; a text 32 high there makes a footer of 46.
        QLabel probe;
        probe.setWordWrap(true);
        probe.setText(title);
        return probe.heightForWidth(std::max(1, int(rowWidth()) - 30)) + 14.0;
    }
    // Grouped sections keep a gap even without a title, larger above the first section.
    return footer ? 18.0 : (section == 0 ? 35.0 : 18.0);
}

void TableView::measureHeaders()
{
    const int sections = int(m_sections.size());
    // Entry s is the height of the headers and footers before section s, with the grand total
    // last. Two sections with headers of 28 and footers of 0 and 10 give 0, 28, 66.
    m_sectionExtras.assign(size_t(sections) + 1, 0.0);
    double extras = 0;
    for (int s = 0; s < sections; ++s) {
        Section& section = m_sections[size_t(s)];
        // Kept from going negative, so that section tops never decrease; the binary searches over
        // sectionTop need that.
        section.header = std::max(0.0, headerHeightFor(s, false));
        section.footer = std::max(0.0, headerHeightFor(s, true));
        m_sectionExtras[size_t(s)] = extras;
        extras += section.header + section.footer;
    }
    m_sectionExtras[size_t(sections)] = extras;
}

int TableView::flatIndex(const IndexPath& indexPath) const
{
    // Turns an index path into a place in the row arrays. Nothing is checked, so the path must
    // pass isValid first.
    return m_sectionBase[size_t(indexPath.section)] + indexPath.index;
}

bool TableView::isValid(const IndexPath& indexPath) const
{
    return indexPath.section >= 0 && indexPath.section < int(m_sections.size()) && indexPath.index >= 0
        && indexPath.index < m_sections[size_t(indexPath.section)].rows;
}

double TableView::sectionTop(int section) const
{
    const double header = heightOf(m_tableHeaderView, int(width()));
    // A section equal to the count is allowed and gives the bottom of the last section, which
    // callers use as the end of the rows.
    section = std::clamp(section, 0, int(m_sections.size()));
    // Adds the table's header view, the headers and footers before the section, and the rows
    // before it. With a header view of 50, then a first section with a header of 28 and three rows
    // of 44, section 1 starts at 50 + 28 + 132 = 210.
    return header + m_sectionExtras[size_t(section)] + m_heights->prefix(m_sectionBase[size_t(section)]);
}

double TableView::contentHeight() const
{
    // Before the first load the arrays that sectionTop reads are empty, so this case adds up the
    // two table views directly.
    if (m_sections.empty())
        return heightOf(m_tableHeaderView, width()) + heightOf(m_tableFooterView, width());
    return sectionTop(int(m_sections.size())) + heightOf(m_tableFooterView, width());
}

void TableView::updateContentSize()
{
    const QSizeF size(width(), contentHeight());
    const bool inLayout = m_inLayout;
    // Setting the size or the offset may ask for a layout. With this flag up layoutSubviews
    // returns at once, so nothing is tiled while the model is being replaced.
    m_inLayout = true;
    setContentSize(size);
    // Content that shrank under the view is pulled back, as the phone's table does.
    if (!isDragging() && !isDecelerating()) {
        // Left alone while the user drags or the table is still gliding.
        const QPointF maximum = maximumContentOffset();
        if (contentOffset().y() > maximum.y())
            setContentOffset(QPointF(contentOffset().x(), maximum.y()));
    }
    // The caller's value is put back, as this also runs inside applyUpdates, which has the flag up
    // already and still needs it.
    m_inLayout = inLayout;
}

std::optional<IndexPath> TableView::rowAtContentY(double y) const
{
    // Finds the row at y or, when y lies in a header, a footer or the table's header view, the
    // next row below. Callers that need the row exactly at y must check its rectangle, as
    // indexPathForRowAtPoint does.
    if (m_heights->size() == 0)
        return std::nullopt;
    const int sections = int(m_sections.size());
    // The last section that starts at or above y.
    int low = 0;
    int high = sections - 1;
    // The middle is rounded up because low may be set to mid: with low 0 and high 1, rounding down
    // would give 0 again without end.
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (sectionTop(mid) <= y)
            low = mid;
        else
            high = mid - 1;
    }
    // Goes on past the section found when it has no rows or when y lies in its footer.
    for (int s = low; s < sections; ++s) {
        const Section& section = m_sections[size_t(s)];
        if (section.rows == 0)
            continue;
        const double rowsTop = sectionTop(s) + section.header;
        const int base = m_sectionBase[size_t(s)];
        // In the header, or above the section altogether, the first row is the answer.
        if (y < rowsTop)
            return IndexPath(s, 0);
        // The tree knows rows alone, without headers, so y is changed into an offset among rows.
        // With rows starting at 238, three rows of 44 before them and y = 300, that is 62 + 132 =
        // 194, which falls in flat row 4, row 1 of this section.
        const double local = y - rowsTop + m_heights->prefix(base);
        const int flat = m_heights->indexForOffset(local);
        if (flat < base + section.rows)
            return IndexPath(s, std::max(0, flat - base));
    }
    // y lies below the last row.
    return std::nullopt;
}

// Geometry queries

QRectF TableView::rectForRowAtIndexPath(const IndexPath& indexPath)
{
    ensureData();
    // Callers get an empty rectangle for a row that does not exist, and such a rectangle contains
    // no point.
    if (!isValid(indexPath))
        return {};
    const int flat = flatIndex(indexPath);
    // The difference of the two prefixes is the height of the rows before this one within its own
    // section.
    const double top = sectionTop(indexPath.section) + m_sections[size_t(indexPath.section)].header
        + m_heights->prefix(flat) - m_heights->prefix(m_sectionBase[size_t(indexPath.section)]);
    return QRectF(0, top, rowWidth(), m_heights->at(flat));
}

QRectF TableView::rectForSection(int section)
{
    ensureData();
    if (section < 0 || section >= int(m_sections.size()))
        return {};
    // The span runs to the top of the next section, so header and footer are part of it; for the
    // last section it ends where the table's footer view begins.
    const double top = sectionTop(section);
    return QRectF(0, top, rowWidth(), sectionTop(section + 1) - top);
}

QRectF TableView::rectForHeaderInSection(int section)
{
    ensureData();
    if (section < 0 || section >= int(m_sections.size()))
        return {};
    return QRectF(0, sectionTop(section), rowWidth(), m_sections[size_t(section)].header);
}

QRectF TableView::rectForFooterInSection(int section)
{
    ensureData();
    if (section < 0 || section >= int(m_sections.size()))
        return {};
    const double footer = m_sections[size_t(section)].footer;
    // The footer closes its section, so it is measured back from where the next one starts.
    return QRectF(0, sectionTop(section + 1) - footer, rowWidth(), footer);
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(QPointF point)
{
    ensureData();
    const auto candidate = rowAtContentY(point.y());
    if (!candidate)
        return std::nullopt;
    // rowAtContentY answers with the next row for a point in a header or footer; this test turns
    // such points down. The x is pulled into the row first, so a point beside it, over the index
    // strip for instance, is judged by its height alone.
    if (!rectForRowAtIndexPath(*candidate).contains(QPointF(std::clamp(point.x(), 0.0, rowWidth() - 0.01), point.y())))
        return std::nullopt;
    return candidate;
}

QList<IndexPath> TableView::indexPathsForRowsInRect(QRectF rect)
{
    ensureData();
    QList<IndexPath> result;
    auto first = rowAtContentY(rect.top());
    if (!first)
        return result;
    for (int flat = flatIndex(*first); flat < m_heights->size(); ++flat) {
        // Finds the section of a flat row: the last one that starts at or before it. With starts
        // 0, 3, 3 and the total 5 left out of the search, row 3 belongs to section 2, and the
        // empty section 1 is passed over.
        const int s
            = int(std::upper_bound(m_sectionBase.begin(), m_sectionBase.end() - 1, flat) - m_sectionBase.begin()) - 1;
        const IndexPath indexPath(s, flat - m_sectionBase[size_t(s)]);
        const QRectF row = rectForRowAtIndexPath(indexPath);
        // Rows run from top to bottom, so the first one below the rectangle ends the search.
        if (row.top() >= rect.bottom())
            break;
        // A rectangle of zero height intersects nothing, so collapsed rows within the range are
        // let in by the second test.
        if (row.intersects(rect) || (row.height() == 0 && row.top() >= rect.top()))
            result.append(indexPath);
    }
    return result;
}

TableViewCell* TableView::cellForRowAtIndexPath(const IndexPath& indexPath) const
{
    // A pending layout runs first, so a row just scrolled to already has its cell. Rows out of
    // view have none and give null.
    const_cast<TableView*>(this)->layoutIfNeeded();
    const auto it = m_visibleCells.find(indexPath);
    return it == m_visibleCells.end() ? nullptr : it->second;
}

QList<TableViewCell*> TableView::visibleCells() const
{
    const_cast<TableView*>(this)->layoutIfNeeded();
    QList<TableViewCell*> result;
    for (const auto& [indexPath, cell] : m_visibleCells)
        result.append(cell);
    return result;
}

QList<IndexPath> TableView::indexPathsForVisibleRows() const
{
    const_cast<TableView*>(this)->layoutIfNeeded();
    QList<IndexPath> result;
    for (const auto& [indexPath, cell] : m_visibleCells)
        result.append(indexPath);
    return result;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const
{
    const_cast<TableView*>(this)->layoutIfNeeded();
    // A search by widget, as the map is keyed by row. A cell waiting in a pool or animating away
    // is not in the map and has no index path.
    for (const auto& [indexPath, shown] : m_visibleCells)
        if (shown == cell)
            return indexPath;
    return std::nullopt;
}

QWidget* TableView::headerViewForSection(int section) const
{
    const_cast<TableView*>(this)->layoutIfNeeded();
    const auto it = m_visibleHeaders.find(section);
    // The map holds guarded pointers, so a view its screen has deleted reads as null here.
    return it == m_visibleHeaders.end() ? nullptr : it->second.data();
}

QWidget* TableView::footerViewForSection(int section) const
{
    const_cast<TableView*>(this)->layoutIfNeeded();
    const auto it = m_visibleFooters.find(section);
    return it == m_visibleFooters.end() ? nullptr : it->second.data();
}

// Tiling: only the rows in view are widgets

void TableView::resizeEvent(QResizeEvent* event)
{
    // Heights measured for another width no longer hold.
    if (!m_needsReload && !m_sections.empty()) {
        // Clearing the marks lets heights be measured again at the new width; the present ones
        // stand until then.
        std::fill(m_measured.begin(), m_measured.end(), false);
        m_updates.finishAnimation();
    }
    if (m_backgroundView)
        m_backgroundView->setGeometry(rect());
    // The strip runs along the right edge between the top and bottom insets, clear of bars that
    // cover the table there.
    m_indexView->setGeometry(width() - kSectionIndexWidth, int(contentInset().top()), kSectionIndexWidth,
        std::max(0, height() - int(contentInset().top() + contentInset().bottom())));
    ScrollView::resizeEvent(event);
}

void TableView::layoutSubviews()
{
    // Setting the content size or offset during a pass can ask for another layout; the pass under
    // way takes care of it.
    if (m_inLayout)
        return;
    // An animation still moving cells would fight with the places given below.
    m_updates.finishAnimation();
    m_inLayout = true;
    // Comes before the content size, which is computed from the model this builds.
    ensureData();
    if (!m_sections.empty() || m_tableHeaderView || m_tableFooterView) {
        const QSizeF wanted(width(), contentHeight());
        if (wanted != contentSize())
            setContentSize(wanted);
    }
    tileRows();
    m_inLayout = false;
    // A reload asked for while the data source was being asked runs now.
    if (m_needsReload) {
        // The flag has to be down again before this call, or it would return at once and leave the
        // reload waiting.
        layoutSubviews();
    }
}

TableViewCell* TableView::makeCell(const IndexPath& indexPath)
{
    TableViewCell* cell = nullptr;
    if (m_dataSource)
        cell = m_dataSource->tableViewCellForRowAtIndexPath(*this, indexPath);
    if (!cell) {
        qCWarning(lcTable) << "The data source gave no cell for" << indexPath << "; an empty one stands in";
        // tileRows needs a widget for each row it places, so a missing cell is replaced and not
        // skipped.
        cell = dequeueReusableCellWithIdentifierForIndexPath(QString(), indexPath);
    }
    // A data source may return a cell it made itself under another parent, while geometry is given
    // in content coordinates.
    if (cell->parentWidget() != contentView())
        cell->setParent(contentView());
    // A cell handed out again must not also stand for another row.
    for (auto it = m_visibleCells.begin(); it != m_visibleCells.end(); ++it)
        if (it->second == cell && it->first != indexPath) {
            // Two entries for one widget would place it twice and pool it twice. The row that
            // loses the cell is given another when it is next tiled.
            m_visibleCells.erase(it);
            break;
        }
    // A data source that keeps its own cells may return one that was pooled when its row left.
    // Left in the pool, it would later be handed to a second row.
    for (QList<TableViewCell*>& pool : m_reusableCells)
        pool.removeAll(cell);
    return cell;
}

void TableView::configureDisplayedCell(TableViewCell* cell, const IndexPath& indexPath, bool animated)
{
    // The table holds the selection and the highlight, not the cell, so a reused cell gets its
    // state from here and a selected row keeps it through scrolling away and back.
    cell->setSelected(m_selected.count(indexPath) > 0, false);
    cell->setHighlighted(m_highlighted == indexPath, false);
    bool canEdit = false;
    bool canMove = false;
    TableViewCell::EditingStyle style = TableViewCell::EditingStyle::None;
    // Outside editing the data source is not asked and the row has no editing controls.
    if (m_editing && m_dataSource) {
        canEdit = m_dataSource->tableViewCanEditRowAtIndexPath(*this, indexPath);
        canMove = m_dataSource->tableViewCanMoveRowAtIndexPath(*this, indexPath);
        if (canEdit)
            style = m_tableDelegate ? m_tableDelegate->tableViewEditingStyleForRowAtIndexPath(*this, indexPath)
                                    : TableViewCell::EditingStyle::Delete;
    }
    // A row that can be moved but not edited still enters the editing state, with style None and
    // its reorder handle.
    cell->setEditingState(m_editing && (canEdit || canMove), style, canMove, animated);
    const bool lastInSection = indexPath.index == m_sections[size_t(indexPath.section)].rows - 1;
    // In a grouped table the line under a section's last row is its border and runs the full
    // width; the inset applies between rows.
    EdgeInsets inset = m_separatorInset;
    if (lastInSection && m_style == Style::Grouped)
        inset = EdgeInsets();
    cell->m_separatorInset = inset;
    cell->setSeparatorShown(m_separatorStyle == SeparatorStyle::SingleLine, inset, m_separatorColor);
}

bool TableView::measureRow(TableViewCell* cell, const IndexPath& indexPath)
{
    const int flat = flatIndex(indexPath);
    // Fixed heights are left as given, and an automatic row is measured once, until something
    // clears its mark.
    if (!m_automatic[size_t(flat)] || m_measured[size_t(flat)])
        return false;
    // The cell takes the row's width before it is asked for its height; the height passed along is
    // the estimate, at least one pixel.
    cell->resize(int(rowWidth()), std::max(1, int(std::round(m_heights->at(flat)))));
    const double measured = std::max(0.0, std::ceil(cell->sizeThatFits(QSizeF(rowWidth(), 0)).height()));
    m_measured[size_t(flat)] = true;
    const double old = m_heights->at(flat);
    // The mark is already set, so a difference below half a pixel keeps the old height and is not
    // measured again.
    if (std::abs(measured - old) < 0.5)
        return false;
    // Rows below shift by themselves, as their tops are computed from the tree.
    m_heights->set(flat, measured);
    // A row above the view that grows or shrinks must not move what is in view.
    const QRectF row = rectForRowAtIndexPath(indexPath);
    // row is already the new rectangle, so the change is taken off to find the old bottom. A row
    // from 100 to 144 that grows to 60 ends at 160 and used to end at 144; with the view at 150 it
    // lies above, and the offset becomes 166. During a drag the offset belongs to the finger and
    // is left alone.
    if (row.bottom() - (measured - old) <= contentOffset().y() && !isDragging()) {
        const QPointF shifted(contentOffset().x(), contentOffset().y() + measured - old);
        // The content grows before the offset moves, so the larger offset fits within it.
        setContentSize(QSizeF(width(), contentHeight()));
        setContentOffset(shifted);
    }
    return true;
}

void TableView::tileRows()
{
    // Measuring can change heights and with them which rows are in view, so such a pass starts
    // over. The number of passes is bounded, and one that measures nothing new places the views
    // and ends the loop.
    for (int pass = 0; pass < 4; ++pass) {
        const double top = contentOffset().y();
        const double bottom = top + height();
        // Which rows are in view.
        std::vector<IndexPath> wanted;
        if (const auto first = rowAtContentY(std::max(0.0, top))) {
            for (int flat = flatIndex(*first); flat < m_heights->size(); ++flat) {
                const int s = int(std::upper_bound(m_sectionBase.begin(), m_sectionBase.end() - 1, flat)
                                  - m_sectionBase.begin())
                    - 1;
                const IndexPath indexPath(s, flat - m_sectionBase[size_t(s)]);
                const QRectF row = rectForRowAtIndexPath(indexPath);
                // The first row below the view ends the search, so the cost depends on the rows in
                // view and not on the length of the table.
                if (row.top() >= bottom)
                    break;
                // Rows wholly above the view are passed over. Rows of zero height go through, so
                // they have cells too.
                if (row.bottom() <= top && row.height() > 0)
                    continue;
                // Added in ascending order, which the binary search below needs.
                wanted.push_back(indexPath);
            }
        }
        // Rows that left go to the pool first, so the rows that came can take their cells.
        for (auto it = m_visibleCells.begin(); it != m_visibleCells.end();) {
            // The cell being dragged stays even when its row has scrolled out of view, since the
            // finger still moves it.
            const bool keep = std::binary_search(wanted.begin(), wanted.end(), it->first)
                || (m_reorderCell && it->second == m_reorderCell);
            if (keep) {
                ++it;
                continue;
            }
            TableViewCell* cell = it->second;
            const IndexPath indexPath = it->first;
            // Out of the map before closeSwipe runs, which then finds no cell for the row and
            // starts no closing animation. enqueueCell clears the buttons below.
            it = m_visibleCells.erase(it);
            if (m_swipeRow == indexPath)
                closeSwipe(false);
            if (m_tableDelegate)
                m_tableDelegate->tableViewDidEndDisplayingCellForRowAtIndexPath(*this, *cell, indexPath);
            enqueueCell(cell);
        }
        bool heightsChanged = false;
        for (const IndexPath& indexPath : wanted) {
            if (m_visibleCells.count(indexPath))
                continue;
            m_inDataSourceCall = true;
            TableViewCell* cell = makeCell(indexPath);
            m_inDataSourceCall = false;
            // Entered in the map before the delegate is called, so a lookup from its code finds
            // the cell.
            m_visibleCells[indexPath] = cell;
            configureDisplayedCell(cell, indexPath, false);
            if (m_tableDelegate)
                m_tableDelegate->tableViewWillDisplayCellForRowAtIndexPath(*this, *cell, indexPath);
            // The |= calls measureRow for each new row, where || would stop measuring after the
            // first change.
            heightsChanged |= measureRow(cell, indexPath);
        }
        if (heightsChanged) {
            // The view may now need more or fewer rows, so the next pass chooses them again with
            // the new heights.
            setContentSize(QSizeF(width(), contentHeight()));
            continue;
        }
        const int w = int(rowWidth());
        for (const auto& [indexPath, cell] : m_visibleCells) {
            // reorderMoved places the dragged cell under the finger; putting it back in its row
            // would make it flicker.
            if (cell == m_reorderCell)
                continue;
            // Top and bottom are rounded, not the height, so neighbours meet without a gap. Rows
            // of 44.5 run from 0 to 45 and from 45 to 89, so their heights are 45 and 44.
            const QRectF row = rectForRowAtIndexPath(indexPath);
            const QRect geometry(
                0, int(std::round(row.top())), w, int(std::round(row.bottom())) - int(std::round(row.top())));
            if (cell->geometry() != geometry)
                cell->setGeometry(geometry);
            // New and reused cells come hidden and show once they are in place.
            if (cell->isHidden())
                cell->show();
        }
        // The largest number of cells on show so far; enqueueCell sizes the pools by it, so they
        // do not shrink when fewer rows fit for a moment.
        m_screenfulOfCells = std::max(m_screenfulOfCells, int(m_visibleCells.size()));
        // Comes after the plain placement, since it moves rows aside from there.
        if (m_reorderFrom)
            layoutForReorder();
        // Comes after the cells, because each header and footer is raised above them as it is
        // placed.
        tileHeadersAndFooters(top, bottom);
        placeTableHeaderAndFooter();
        break;
    }
    update();
}

QWidget* TableView::makeHeaderFooter(int section, bool footer)
{
    QWidget* view = nullptr;
    if (m_tableDelegate)
        view = footer ? m_tableDelegate->tableViewViewForFooterInSection(*this, section)
                      : m_tableDelegate->tableViewViewForHeaderInSection(*this, section);
    if (!view) {
        const Section& info = m_sections[size_t(section)];
        const QString title = footer ? info.footerTitle : info.headerTitle;
        // A plain section without a title or view shows nothing; if a height was set for it, the
        // gap stays empty. Grouped sections go on and get a view without text.
        if (title.isEmpty() && m_style == Style::Plain)
            return nullptr;
        auto* standard = dequeueReusableHeaderFooterViewWithIdentifier(kDefaultHeaderIdentifier);
        // Marks the view as the table's own: its title may be rewritten as sections change, and
        // headerHeightFor does not measure it as a screen's view.
        standard->setProperty("_svDefaultHeader", true);
        standard->setGroupedAppearance(m_style == Style::Grouped, footer);
        // Grouped headers are set in capitals, footers and plain headers as written. The same rule
        // applies where the title is refreshed in tileHeadersAndFooters.
        standard->textLabel()->setText(m_style == Style::Grouped && !footer ? title.toUpper() : title);
        view = standard;
    } else if (auto* hf = qobject_cast<TableViewHeaderFooterView*>(view)) {
        hf->setGroupedAppearance(m_style == Style::Grouped, footer);
    }
    if (view->parentWidget() != contentView())
        view->setParent(contentView());
    // In use again, the view must not count among the parked ones that enqueueHeaderFooter may
    // delete.
    view->setProperty("_svKeptHeader", false);
    return view;
}

void TableView::tileHeadersAndFooters(double top, double bottom)
{
    const int sections = int(m_sections.size());
    std::map<int, QPointer<QWidget>> headers;
    std::map<int, QPointer<QWidget>> footers;
    // Headers are held below the top inset, so a bar that covers the top of the table does not
    // cover them.
    const double pinTop = top + contentInset().top();
    const int w = int(rowWidth());
    // Moves a view from the old map to the new one, or makes it. What is left in the old maps at
    // the end has gone out of view and is retired.
    auto place = [&](std::map<int, QPointer<QWidget>>& shown, std::map<int, QPointer<QWidget>>& next, int s,
                     bool footer, QRectF rect) {
        QWidget* view = nullptr;
        if (auto it = shown.find(s); it != shown.end() && it->second) {
            view = it->second;
            shown.erase(it);
        } else {
            view = makeHeaderFooter(s, footer);
        }
        if (!view)
            return;
        if (auto* standard = qobject_cast<TableViewHeaderFooterView*>(view);
            standard && standard->property("_svDefaultHeader").toBool()) {
            // After a batch of updates a view may stand for a section with another number or
            // title, so the table's own views are filled again on each pass.
            const QString title = footer ? m_sections[size_t(s)].footerTitle : m_sections[size_t(s)].headerTitle;
            standard->textLabel()->setText(m_style == Style::Grouped && !footer ? title.toUpper() : title);
        }
        view->setGeometry(QRect(0, int(std::round(rect.top())), w, int(std::round(rect.height()))));
        view->show();
        // Above the rows, which pass beneath a held header.
        view->raise();
        next[s] = view;
    };
    if (sections > 0) {
        int s = 0;
        {
            // Finds the last section that starts at or above the top of the view, so sections
            // scrolled past cost nothing. The middle is rounded up, as in rowAtContentY, for the
            // search to end.
            int low = 0, high = sections - 1;
            while (low < high) {
                const int mid = (low + high + 1) / 2;
                if (sectionTop(mid) <= top)
                    low = mid;
                else
                    high = mid - 1;
            }
            s = low;
        }
        for (; s < sections; ++s) {
            const double sTop = sectionTop(s);
            if (sTop >= bottom)
                break;
            const double sBottom = sectionTop(s + 1);
            const Section& section = m_sections[size_t(s)];
            if (section.header > 0) {
                // In a plain table the header follows the view within its section. For a section
                // from 210 to 400 with a header of 28 and no footer, a view top of 300 puts it at
                // 300, and one of 390 at 372, where the next header pushes it out. In a section
                // shorter than its header it stays at the section's top.
                QRectF rect(0, sTop, w, section.header);
                // Plain tables keep the header of the section in view at the top.
                if (m_style == Style::Plain)
                    rect.moveTop(std::clamp(pinTop, sTop, std::max(sTop, sBottom - section.footer - section.header)));
                if (rect.bottom() > top && rect.top() < bottom)
                    place(m_visibleHeaders, headers, s, false, rect);
            }
            // Footers are not held in view; they stay at the end of their section.
            if (section.footer > 0) {
                const QRectF rect(0, sBottom - section.footer, w, section.footer);
                if (rect.bottom() > top && rect.top() < bottom)
                    place(m_visibleFooters, footers, s, true, rect);
            }
        }
    }
    // These sections left the view. An entry whose view was deleted meanwhile is null, and
    // enqueueHeaderFooter passes over it.
    for (auto& [s, view] : m_visibleHeaders)
        enqueueHeaderFooter(view);
    for (auto& [s, view] : m_visibleFooters)
        enqueueHeaderFooter(view);
    m_visibleHeaders = std::move(headers);
    m_visibleFooters = std::move(footers);
}

void TableView::placeTableHeaderAndFooter()
{
    // The full width, not rowWidth: the table's own header and footer views run on beneath the
    // index strip.
    const int w = width();
    if (m_tableHeaderView)
        m_tableHeaderView->setGeometry(0, 0, w, heightOf(m_tableHeaderView, w));
    if (m_tableFooterView) {
        // The footer view follows the last section, or the header view when there are no sections.
        const double top = m_sections.empty() ? heightOf(m_tableHeaderView, w) : sectionTop(int(m_sections.size()));
        m_tableFooterView->setGeometry(0, int(std::round(top)), w, heightOf(m_tableFooterView, w));
    }
}

void TableView::updateSectionIndex()
{
    // The strip coming or going changes the row width by its own width, so heights measured before
    // no longer hold. New titles alone leave the heights valid.
    const bool wasShown = !m_indexView->isHidden();
    m_indexView->setTitles(m_indexTitles);
    m_indexView->raise();
    if (wasShown != !m_indexView->isHidden())
        std::fill(m_measured.begin(), m_measured.end(), false);
}

void TableView::reloadSectionIndexTitles()
{
    m_indexTitles = m_dataSource ? m_dataSource->sectionIndexTitlesForTableView(*this) : QStringList();
    updateSectionIndex();
    layoutSubviews();
}

void TableView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A background view covers the whole table, so the colour is not painted beneath it.
    if (!m_backgroundView && m_backgroundColor.alpha() > 0)
        painter.fillRect(rect(), m_backgroundColor);
    // A plain table without a footer view draws empty rows' separators below its last row.
    if (m_style != Style::Plain || m_tableFooterView || m_separatorStyle == SeparatorStyle::None || m_needsReload)
        return;
    // The content's end in view coordinates. With the end at 200 and rows of 44, lines are drawn
    // at 243, 287 and so on to the bottom of the view, as if empty rows went on there.
    const double end = contentHeight() - contentOffset().y();
    const double step = m_rowHeight > 0 ? m_rowHeight : double(TableViewCell::kDefaultHeight);
    for (double y = end + step; y - 1 < height(); y += step) {
        // Lines above the view are passed over.
        if (y < 0)
            continue;
        painter.fillRect(
            QRectF(m_separatorInset.left(), y - 1, rowWidth() - m_separatorInset.left(), 1), m_separatorColor);
    }
}

// Selection

void TableView::setAllowsSelection(bool allows)
{
    // The rows are walked in a list of their own, as deselecting changes the set it was made from.
    m_allowsSelection = allows;
    if (!allows)
        for (const IndexPath& indexPath : indexPathsForSelectedRows())
            deselectRowAtIndexPath(indexPath, false);
}

void TableView::setAllowsMultipleSelection(bool allows)
{
    // Turning this off leaves several selected rows as they are; the next selection reduces them
    // to one.
    m_allowsMultipleSelection = allows;
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const
{
    if (m_selected.empty())
        return std::nullopt;
    // The set is ordered, so of several selected rows this is the first one and not the one chosen
    // last.
    return *m_selected.begin();
}

QList<IndexPath> TableView::indexPathsForSelectedRows() const
{
    return QList<IndexPath>(m_selected.begin(), m_selected.end());
}

void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated, ScrollPosition position)
{
    ensureData();
    // No index path means that nothing is to be selected.
    if (!indexPath) {
        for (const IndexPath& selected : indexPathsForSelectedRows())
            deselectRowAtIndexPath(selected, animated);
        return;
    }
    if (!isValid(*indexPath))
        return;
    if (!m_allowsMultipleSelection)
        for (const IndexPath& selected : indexPathsForSelectedRows())
            if (selected != *indexPath)
                deselectRowAtIndexPath(selected, animated);
    // Noted even when the row is out of view and has no cell; configureDisplayedCell shows it when
    // the row is tiled. The delegate is not called on this path, unlike in selectRowByUser.
    m_selected.insert(*indexPath);
    if (TableViewCell* cell = cellForRowAtIndexPath(*indexPath))
        cell->setSelected(true, animated);
    if (position != ScrollPosition::None)
        scrollToRowAtIndexPath(*indexPath, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool animated)
{
    m_selected.erase(indexPath);
    if (TableViewCell* cell = cellForRowAtIndexPath(indexPath))
        cell->setSelected(false, animated);
}

void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, ScrollPosition position, bool animated)
{
    ensureData();
    if (!isValid(indexPath))
        return;
    // Measured heights above the row can move it; settle them, then aim again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Worked out anew on each try, as the scroll at the end of the last one may have brought
        // in rows whose measured heights moved this one.
        const QRectF row = rectForRowAtIndexPath(indexPath);
        const double visibleTop = contentOffset().y() + contentInset().top();
        const double visibleHeight = height() - contentInset().top() - contentInset().bottom();
        double pinned = 0;
        // A plain table holds the section's header over the top of the rows, so the row is aimed
        // below it: a row at 300 under a header of 28, without insets, wants the offset 272.
        if (m_style == Style::Plain)
            pinned = m_sections[size_t(indexPath.section)].header;
        double y = contentOffset().y();
        switch (position) {
        case ScrollPosition::Top:
            y = row.top() - pinned - contentInset().top();
            break;
        case ScrollPosition::Middle:
            // Puts the row's centre in the middle of the area between the insets.
            y = row.center().y() - visibleHeight / 2 - contentInset().top();
            break;
        case ScrollPosition::Bottom:
            y = row.bottom() - visibleHeight - contentInset().top();
            break;
        case ScrollPosition::None:
            // Scrolls as little as possible: a row above the area comes to its top, one below it
            // to its bottom, and one wholly inside leaves the table where it is.
            if (row.top() - pinned < visibleTop)
                y = row.top() - pinned - contentInset().top();
            else if (row.bottom() > visibleTop + visibleHeight)
                y = row.bottom() - visibleHeight - contentInset().top();
            break;
        }
        y = std::clamp(y, minimumContentOffset().y(), maximumContentOffset().y());
        // An animated scroll is aimed once, with the heights known at its start.
        if (animated) {
            setContentOffset(QPointF(contentOffset().x(), y), true);
            return;
        }
        // The row is where it was wanted, and the heights have settled.
        if (std::abs(y - contentOffset().y()) < 0.5)
            return;
        setContentOffset(QPointF(contentOffset().x(), y));
    }
}

void TableView::scrollToNearestSelectedRow(ScrollPosition position, bool animated)
{
    // Of several selected rows it goes to the first, whatever lies nearest to the view.
    if (const auto selected = indexPathForSelectedRow())
        scrollToRowAtIndexPath(*selected, position, animated);
}

// Touches

bool TableView::touchShouldBeginScrolling(QPointF point) const
{
    // A drag along the index strip jumps between sections, and one on a reorder handle moves its
    // row; neither may scroll the table as well.
    if (!m_indexView->isHidden() && m_indexView->geometry().contains(point.toPoint()))
        return false;
    if (m_editing) {
        const QPointF contentPoint = contentView()->mapFrom(this, point);
        for (const auto& [indexPath, cell] : m_visibleCells)
            if (cell->geometry().contains(contentPoint.toPoint())
                && cell->reorderControlRect().contains(cell->mapFrom(contentView(), contentPoint.toPoint())))
                return false;
    }
    return true;
}

void TableView::highlightRowAt(QPointF contentPoint)
{
    clearHighlight();
    // The cases in which a tap would not select: a highlight would promise something that does not
    // follow. That includes a touch that only stopped a moving table.
    if (!m_allowsSelection || (m_editing && !m_allowsSelectionDuringEditing) || m_swipeOpen || lastTouchStoppedMotion())
        return;
    const auto indexPath = indexPathForRowAtPoint(contentPoint);
    if (!indexPath)
        return;
    TableViewCell* cell = cellForRowAtIndexPath(*indexPath);
    // In editing mode a touch on the insert or delete control works the control and not the row.
    if (!cell
        || (m_editing && cell->editingControlRect().contains(cell->mapFrom(contentView(), contentPoint.toPoint()))))
        return;
    // Asked last, so the delegate hears of touches that would really highlight the row.
    if (m_tableDelegate && !m_tableDelegate->tableViewShouldHighlightRowAtIndexPath(*this, *indexPath))
        return;
    m_highlighted = indexPath;
    cell->setHighlighted(true);
}

void TableView::clearHighlight()
{
    if (!m_highlighted)
        return;
    // The row may have scrolled away and lost its cell; the highlight is forgotten all the same,
    // or the next cell for that row would come up highlighted.
    if (TableViewCell* cell = cellForRowAtIndexPath(*m_highlighted))
        cell->setHighlighted(false);
    m_highlighted.reset();
}

void TableView::tapAt(QPointF contentPoint)
{
    // The cases are tried in order and the first that fits takes the tap: stopping the motion,
    // closing an open row, an editing control, a detail button, and then selection.
    if (lastTouchStoppedMotion())
        return;
    if (m_swipeOpen) {
        // A tap beside an open row only closes it.
        closeSwipe(true);
        return;
    }
    const auto indexPath = indexPathForRowAtPoint(contentPoint);
    if (!indexPath)
        return;
    TableViewCell* cell = cellForRowAtIndexPath(*indexPath);
    if (!cell)
        return;
    const QPoint inCell = cell->mapFrom(contentView(), contentPoint.toPoint());
    // Insert acts at once, while Delete first slides the row open and waits for its button to be
    // pressed.
    if (m_editing && cell->editingControlRect().contains(inCell)) {
        if (cell->editingStyle() == TableViewCell::EditingStyle::Insert)
            commitEditing(*indexPath, TableViewCell::EditingStyle::Insert);
        else if (cell->editingStyle() == TableViewCell::EditingStyle::Delete)
            revealDeleteConfirmation(*indexPath);
        return;
    }
    // The detail button is drawn by the cell and is no widget of its own, so the tap is tested
    // against its rectangle. A cell with an accessory view of its own has no such button.
    const auto accessory = cell->shownAccessoryType();
    if ((accessory == TableViewCell::AccessoryType::DetailButton
            || accessory == TableViewCell::AccessoryType::DetailDisclosureButton)
        && !cell->accessoryView() && cell->accessoryRect().contains(inCell)) {
        if (m_tableDelegate)
            m_tableDelegate->tableViewAccessoryButtonTappedForRowWithIndexPath(*this, *indexPath);
        return;
    }
    selectRowByUser(*indexPath);
}

void TableView::selectRowByUser(const IndexPath& indexPath)
{
    if (!m_allowsSelection || (m_editing && !m_allowsSelectionDuringEditing))
        return;
    // Asked here as well, because the Return key comes this way without passing highlightRowAt.
    if (m_tableDelegate && !m_tableDelegate->tableViewShouldHighlightRowAtIndexPath(*this, indexPath))
        return;
    // The delegate's code may close the screen and delete the table; the guard is looked at after
    // such calls, before members are used again.
    QPointer<TableView> guard(this);
    // With multiple selection a tap on a selected row takes it out again, and the others stay.
    if (m_allowsMultipleSelection && m_selected.count(indexPath)) {
        deselectRowAtIndexPath(indexPath, true);
        if (m_tableDelegate)
            m_tableDelegate->tableViewDidDeselectRowAtIndexPath(*this, indexPath);
        return;
    }
    // The delegate may name another row, or none to refuse. Its answer is checked because it may
    // point nowhere, or the rows may have changed during the call.
    std::optional<IndexPath> target = indexPath;
    if (m_tableDelegate)
        target = m_tableDelegate->tableViewWillSelectRowAtIndexPath(*this, indexPath);
    if (!guard || !target || !isValid(*target))
        return;
    if (!m_allowsMultipleSelection) {
        for (const IndexPath& selected : indexPathsForSelectedRows()) {
            // The target stays selected when it is tapped again, without a round of deselecting
            // and selecting; DidSelect still follows below.
            if (selected == *target)
                continue;
            deselectRowAtIndexPath(selected, true);
            if (m_tableDelegate)
                m_tableDelegate->tableViewDidDeselectRowAtIndexPath(*this, selected);
            if (!guard)
                return;
        }
    }
    // In the set before the delegate hears of it, so that its code sees the new selection.
    m_selected.insert(*target);
    if (TableViewCell* cell = cellForRowAtIndexPath(*target))
        cell->setSelected(true, true);
    if (m_tableDelegate)
        m_tableDelegate->tableViewDidSelectRowAtIndexPath(*this, *target);
}

void TableView::commitEditing(const IndexPath& indexPath, TableViewCell::EditingStyle style)
{
    // The table changes no rows itself here; that is left to the data source.
    if (m_dataSource)
        m_dataSource->tableViewCommitEditingStyleForRowAtIndexPath(*this, style, indexPath);
}

void TableView::keyPressEvent(QKeyEvent* event)
{
    ensureData();
    const bool hasRows = m_heights->size() > 0;
    if (hasRows && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        // The arrows move a highlight from row to row; Return selects the highlighted row.
        std::optional<IndexPath> current = m_highlighted ? m_highlighted : indexPathForSelectedRow();
        // With nothing highlighted or selected this is -1, so Down gives row 0, and so does Up,
        // through the clamp. At either end the highlight stays put.
        int flat = current && isValid(*current) ? flatIndex(*current) : -1;
        flat = event->key() == Qt::Key_Down ? std::min(flat + 1, m_heights->size() - 1) : std::max(flat - 1, 0);
        const int s
            = int(std::upper_bound(m_sectionBase.begin(), m_sectionBase.end() - 1, flat) - m_sectionBase.begin()) - 1;
        const IndexPath next(s, flat - m_sectionBase[size_t(s)]);
        clearHighlight();
        // Done without animation, so the row is in view and has a cell to highlight straight
        // afterwards.
        scrollToRowAtIndexPath(next, ScrollPosition::None, false);
        m_highlighted = next;
        if (TableViewCell* cell = cellForRowAtIndexPath(next))
            cell->setHighlighted(true);
        event->accept();
        return;
    }
    if (m_highlighted && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Copied, since clearing the highlight empties the value it is read from.
        const IndexPath row = *m_highlighted;
        clearHighlight();
        selectRowByUser(row);
        event->accept();
        return;
    }
    ScrollView::keyPressEvent(event);
}

// Editing

void TableView::setEditing(bool editing, bool animated)
{
    if (m_editing == editing)
        return;
    // Closed before the mode changes, so the swipe ends under the mode it began in; a delete
    // confirmation does not outlive editing.
    closeSwipe(false);
    m_editing = editing;
    ensureData();
    // Cells on show slide their controls in or out; rows that come into view later are configured
    // without animation.
    for (const auto& [indexPath, cell] : m_visibleCells)
        configureDisplayedCell(cell, indexPath, animated);
    // Editing controls change what fits in a row.
    std::fill(m_measured.begin(), m_measured.end(), false);
    layoutSubviews();
}

// Updates

void TableView::beginUpdates()
{
    // Loads the model now if a reload was waiting. The batch is checked against the counts from
    // before the change, so they must be read before the caller alters its data.
    ensureData();
    m_updates.open();
}

void TableView::endUpdates()
{
    if (m_updates.close())
        applyUpdates();
}

void TableView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion)
{
    beginUpdates();
    if (updates)
        updates();
    // Added before endUpdates, which may apply the batch and take its completions along.
    if (completion)
        m_updates.addCompletion(std::move(completion));
    endUpdates();
}

void TableView::queueUpdates(const std::vector<ListUpdate>& updates, RowAnimation insertion, RowAnimation deletion)
{
    ensureData();
    m_updates.add(updates);
    // One insertion and one deletion animation serve the whole batch; the last call that names one
    // decides. None leaves an earlier choice in place.
    if (insertion != RowAnimation::None)
        m_insertAnimation = insertion;
    if (deletion != RowAnimation::None)
        m_deleteAnimation = deletion;
    // Outside a batch each call is applied by itself, so the data source must already hold the new
    // data.
    if (!m_updates.isOpen())
        applyUpdates();
}

void TableView::insertRowsAtIndexPaths(const QList<IndexPath>& indexPaths, RowAnimation animation)
{
    std::vector<ListUpdate> updates;
    for (const IndexPath& indexPath : indexPaths)
        updates.push_back(ListUpdate::insertRow(indexPath));
    queueUpdates(updates, animation, RowAnimation::None);
}

void TableView::deleteRowsAtIndexPaths(const QList<IndexPath>& indexPaths, RowAnimation animation)
{
    std::vector<ListUpdate> updates;
    for (const IndexPath& indexPath : indexPaths)
        updates.push_back(ListUpdate::deleteRow(indexPath));
    queueUpdates(updates, RowAnimation::None, animation);
}

void TableView::reloadRowsAtIndexPaths(const QList<IndexPath>& indexPaths, RowAnimation animation)
{
    std::vector<ListUpdate> updates;
    for (const IndexPath& indexPath : indexPaths)
        updates.push_back(ListUpdate::reloadRow(indexPath));
    // A reloaded row both leaves and arrives: its old cell goes as a ghost while a new one comes,
    // so the animation counts for both.
    queueUpdates(updates, animation, animation);
}

void TableView::moveRowAtIndexPathToIndexPath(const IndexPath& from, const IndexPath& to)
{
    // A move names no row animation. This flag is what makes applyUpdates animate a batch that has
    // nothing but moves.
    m_animateMoves = true;
    queueUpdates({ ListUpdate::moveRow(from, to) }, RowAnimation::None, RowAnimation::None);
}

void TableView::insertSections(const QList<int>& sections, RowAnimation animation)
{
    std::vector<ListUpdate> updates;
    for (int section : sections)
        updates.push_back(ListUpdate::insertSection(section));
    queueUpdates(updates, animation, RowAnimation::None);
}

void TableView::deleteSections(const QList<int>& sections, RowAnimation animation)
{
    std::vector<ListUpdate> updates;
    for (int section : sections)
        updates.push_back(ListUpdate::deleteSection(section));
    queueUpdates(updates, RowAnimation::None, animation);
}

void TableView::reloadSections(const QList<int>& sections, RowAnimation animation)
{
    std::vector<ListUpdate> updates;
    for (int section : sections)
        updates.push_back(ListUpdate::reloadSection(section));
    queueUpdates(updates, animation, animation);
}

void TableView::moveSectionToSection(int from, int to)
{
    m_animateMoves = true;
    queueUpdates({ ListUpdate::moveSection(from, to) }, RowAnimation::None, RowAnimation::None);
}

void TableView::applyUpdates()
{
    // The batch and its settings are taken out and reset first, so updates begun by a completion
    // or a callback start from a clean state.
    ListBatchUpdates::Batch batch = m_updates.take();
    const RowAnimation insertion = m_insertAnimation;
    const RowAnimation deletion = m_deleteAnimation;
    const bool moves = m_animateMoves;
    m_insertAnimation = m_deleteAnimation = RowAnimation::None;
    m_animateMoves = false;
    if (batch.updates.empty()) {
        // A batch without updates changes nothing, yet its completions are still owed a call.
        batch.complete(true);
        return;
    }
    // An earlier animation may still hold cells that are leaving; ending it hands them back before
    // this batch reuses them.
    m_updates.finishAnimation();
    closeSwipe(false);

    // The counts from before the batch, out of the table's model. The data source already answers
    // with the new ones, and the check compares both with the updates.
    std::vector<int> oldCounts;
    for (const Section& section : m_sections)
        oldCounts.push_back(section.rows);
    const std::optional<ListUpdatePlan> plan = m_updates.check(batch, oldCounts, [this] {
        return ListBatchUpdates::readCounts(m_dataSource, *this, &TableViewDataSource::numberOfSectionsInTableView,
            &TableViewDataSource::tableViewNumberOfRowsInSection);
    });
    // Updates that do not fit the counts cannot be mapped row by row, so the table loads afresh,
    // and the completions learn that the batch was not carried out.
    if (!plan) {
        reloadData();
        batch.complete(false);
        return;
    }

    // Notes where each view stands before the model changes, as the start of its movement.
    UpdateAnimation::Origins origins;
    std::map<IndexPath, TableViewCell*> kept;
    // Cells and headers that leave stay out of the pools until they have animated away. In a pool
    // they could be taken for new rows in tileRows below.
    std::vector<UpdateAnimation::Item> ghosts;
    for (const auto& [indexPath, cell] : m_visibleCells) {
        origins.remember(cell);
        const auto now = plan->newIndexPathForOld(indexPath);
        // A row that stays keeps its cell under its new index path; a deleted or reloaded one
        // gives its cell up.
        if (now && !plan->isReloaded(*now)) {
            kept[*now] = cell;
        } else {
            if (m_tableDelegate)
                m_tableDelegate->tableViewDidEndDisplayingCellForRowAtIndexPath(*this, *cell, indexPath);
            ghosts.push_back(UpdateAnimation::Item::ghostOf(cell));
        }
    }
    auto remapHeaders = [&](std::map<int, QPointer<QWidget>>& shown) {
        std::map<int, QPointer<QWidget>> next;
        for (auto& [section, view] : shown) {
            if (!view)
                continue;
            origins.remember(view);
            // A negative number means that the section is gone. A reloaded section stays but gets
            // new header and footer views.
            const int now = plan->newSectionForOld(section);
            if (now >= 0 && !plan->isSectionReloaded(now))
                next[now] = view;
            else
                ghosts.push_back(UpdateAnimation::Item::ghostOf(view));
        }
        shown = std::move(next);
    };
    remapHeaders(m_visibleHeaders);
    remapHeaders(m_visibleFooters);
    // The selection follows its rows to their new places.
    m_selected = plan->newIndexPathsForOld(m_selected);
    m_highlighted.reset();

    // Until the model, the cells and their index paths agree again, a layout asked for by called
    // code must not run.
    m_inLayout = true;
    rebuildModel(&*plan);
    // Only now do the cells' keys match the model, which the next steps look rows up in.
    m_visibleCells = std::move(kept);
    // A kept row may have become the last of its section or ceased to be it, which changes its
    // separator.
    for (const auto& [indexPath, cell] : m_visibleCells)
        configureDisplayedCell(cell, indexPath, false);
    tileRows();
    m_inLayout = false;

    // Nothing moves in a table that is not on screen, with animations switched off, or when the
    // batch asked for none.
    const bool animated = isVisible() && ViewAnimation::areAnimationsEnabled()
        && (insertion != RowAnimation::None || deletion != RowAnimation::None || moves);
    if (!animated) {
        // Without animation the leaving views are done at once and go to the pools.
        for (UpdateAnimation::Item& ghost : ghosts)
            retireView(ghost.view);
        batch.complete(true);
        return;
    }

    // Gives the place a view comes from or goes to. For a row at 0, 100 of size 320 by 44, Left is
    // x = -320 and Top is y = 56, while Middle folds it to zero height at its centre.
    auto shifted = [](QRect rect, RowAnimation animation) {
        switch (animation) {
        case RowAnimation::Left:
            return rect.translated(-rect.width(), 0);
        case RowAnimation::Right:
            return rect.translated(rect.width(), 0);
        case RowAnimation::Top:
            return rect.translated(0, -rect.height());
        case RowAnimation::Bottom:
            return rect.translated(0, rect.height());
        case RowAnimation::Middle:
            return QRect(rect.left(), rect.center().y(), rect.width(), 0);
        default:
            return rect;
        }
    };
    auto fades = [](RowAnimation animation) {
        // Rows that slide out sideways stay opaque; those that move up, down or fold stay near the
        // others and fade.
        return animation != RowAnimation::Left && animation != RowAnimation::Right && animation != RowAnimation::None;
    };
    std::vector<UpdateAnimation::Item> views;
    // A batch of deletions alone names no insertion animation, yet rows may come into view from
    // below; these fade in.
    const RowAnimation appear = insertion == RowAnimation::None ? RowAnimation::Fade : insertion;
    auto consider = [&](QWidget* view) {
        if (!view)
            return;
        // The callback sets the start for a view that appears, shifted and perhaps transparent. A
        // view that has nothing to do gives no item.
        const auto glide = origins.glideOf(view, [&](UpdateAnimation::Item& appearing) {
            appearing.from = shifted(appearing.to, appear);
            appearing.fromAlpha = fades(appear) ? 0.0 : 1.0;
        });
        if (glide)
            views.push_back(*glide);
    };
    for (const auto& [indexPath, cell] : m_visibleCells)
        consider(cell);
    for (const auto& [section, view] : m_visibleHeaders)
        consider(view);
    for (const auto& [section, view] : m_visibleFooters)
        consider(view);
    const RowAnimation leave = deletion == RowAnimation::None ? RowAnimation::Fade : deletion;
    // Leaving views start where they stood and mirror the arrival: they move to the shifted place
    // and fade where the animation calls for it.
    for (UpdateAnimation::Item& ghost : ghosts) {
        ghost.to = shifted(ghost.from, leave);
        ghost.toAlpha = fades(leave) ? 0.0 : 1.0;
        // Beneath the views that stay, so that rows closing the gap pass over them.
        if (ghost.view)
            ghost.view->lower();
        views.push_back(ghost);
    }
    // The leaving views reach the pools through the callback, and the completions go along with
    // the animation instead of being called here.
    m_updates.animate(
        this, std::move(views), kAnimationMilliseconds, [this](QWidget* ghost) { retireView(ghost); },
        std::move(batch.completions));
}

// A cell or a header or footer view that went goes back to its reuse pool.
void TableView::retireView(QWidget* view)
{
    if (auto* cell = qobject_cast<TableViewCell*>(view))
        enqueueCell(cell);
    else
        enqueueHeaderFooter(view);
}

// Swipe actions

std::optional<SwipeActionsConfiguration> TableView::swipeActionsFor(const IndexPath& indexPath, bool trailing)
{
    if (!isValid(indexPath))
        return std::nullopt;
    std::optional<SwipeActionsConfiguration> configuration;
    if (m_tableDelegate)
        configuration = trailing
            ? m_tableDelegate->tableViewTrailingSwipeActionsConfigurationForRowAtIndexPath(*this, indexPath)
            : m_tableDelegate->tableViewLeadingSwipeActionsConfigurationForRowAtIndexPath(*this, indexPath);
    // Leading actions have no default. A configuration from the delegate is used as it is, even an
    // empty one, which is how a delegate keeps Delete from being offered.
    if (configuration || !trailing)
        return configuration;
    // Without actions of its own a row that may be deleted offers Delete.
    if (!m_dataSource || !m_dataSource->tableViewCanEditRowAtIndexPath(*this, indexPath))
        return std::nullopt;
    const auto style = m_tableDelegate ? m_tableDelegate->tableViewEditingStyleForRowAtIndexPath(*this, indexPath)
                                       : TableViewCell::EditingStyle::Delete;
    if (style != TableViewCell::EditingStyle::Delete)
        return std::nullopt;
    const QString title = m_tableDelegate
        ? m_tableDelegate->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*this, indexPath)
        : localizedString("Delete");
    // The handler may run after the table has gone, so it holds a guarded pointer.
    QPointer<TableView> table(this);
    SwipeActionsConfiguration standard;
    standard.actions.push_back(ContextualAction::contextualActionWithStyle(ContextualAction::Style::Destructive, title,
        [table](ContextualAction&, QWidget*, std::function<void(bool)> completion) {
            // The row is read when the button is pressed and not when the actions were made; with
            // no swiped row the action counts as not performed.
            if (!table || !table->m_swipeRow) {
                completion(false);
                return;
            }
            // Copied because the data source's change may reload or update the table, and both
            // close the swipe and clear m_swipeRow.
            const IndexPath row = *table->m_swipeRow;
            table->commitEditing(row, TableViewCell::EditingStyle::Delete);
            completion(true);
        }));
    return standard;
}

void TableView::beginSwipe(const IndexPath& indexPath, bool trailing)
{
    // One row at a time can be open.
    if (m_swipeOpen && m_swipeRow != indexPath)
        closeSwipe(false);
    auto configuration = swipeActionsFor(indexPath, trailing);
    TableViewCell* cell = cellForRowAtIndexPath(indexPath);
    // Returns without setting m_swipeRow, which callers look at to learn whether the swipe began.
    if (!configuration || configuration->actions.empty() || !cell)
        return;
    clearHighlight();
    m_swipeRow = indexPath;
    m_swipeTrailing = trailing;
    m_swipeConfiguration = std::move(*configuration);
    // A cell still sliding shut is caught where it is instead of jumping to its closed place.
    m_swipeStartOffset = cell->swipeOffset();
    m_swipeOffset = m_swipeStartOffset;
    // Paired with the call at the end of closeSwipe, which tells the delegate that the row is
    // done.
    if (m_tableDelegate)
        m_tableDelegate->tableViewWillBeginEditingRowAtIndexPath(*this, indexPath);
    QWidget* container = cell->swipeActionsContainer();
    // Buttons of an earlier swipe must go at once: the widths and the lookup by index count the
    // container's direct button children.
    qDeleteAll(container->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly));
    for (int i = 0; i < int(m_swipeConfiguration.actions.size()); ++i) {
        const ContextualAction& action = m_swipeConfiguration.actions[size_t(i)];
        // Created in the order of the actions, so that a button's place among the container's
        // children is its action's index, as performSwipeAction assumes.
        auto* button = new QPushButton(action.title, container);
        button->setObjectName(QStringLiteral("swipeAction:%1").arg(action.title));
        button->setFlat(true);
        button->setFocusPolicy(Qt::NoFocus);
        if (!action.image.isNull())
            button->setIcon(QIcon(QPixmap::fromImage(action.image)));
        // An action without a colour of its own gets red when it is destructive and grey
        // otherwise.
        QColor background = action.backgroundColor;
        if (!background.isValid())
            background
                = action.style == ContextualAction::Style::Destructive ? QColor(255, 59, 48) : QColor(199, 199, 204);
        button->setStyleSheet(
            QStringLiteral("QPushButton { background-color: %1; color: white; border: none; padding: 0 12px; }")
                .arg(background.name()));
        connect(button, &QPushButton::clicked, this, [this, i] { performSwipeAction(i); });
        button->show();
    }
    container->setGeometry(cell->rect());
    container->show();
    // The buttons lie beneath the cell's content, which slides away to show them.
    container->lower();
    layoutSwipeActions(cell, m_swipeOffset);
}

void TableView::layoutSwipeActions(TableViewCell* cell, double offset)
{
    QWidget* container = cell->swipeActionsContainer();
    container->setGeometry(cell->rect());
    const auto buttons = container->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
    const double revealed = std::abs(offset);
    // The width of the buttons at rest. swipeMoved and swipeEnded sum it the same way, so the
    // three must change together.
    double natural = 0;
    for (QPushButton* button : buttons)
        natural += std::max(kSwipeButtonMinimumWidth, double(button->sizeHint().width()));
    // The buttons share what is revealed in proportion to their own widths.
    const double scale = natural > 0 ? std::max(revealed, 0.0) / natural : 0;
    double x = 0;
    for (QPushButton* button : buttons) {
        // Buttons of 74 and 100 with 87 of their 174 revealed are drawn 37 and 50 wide. In both
        // directions the first action lies next to the sliding content. Widths are rounded up, so
        // no gap shows between neighbours.
        const double w = std::max(kSwipeButtonMinimumWidth, double(button->sizeHint().width())) * scale;
        const QRect geometry = m_swipeTrailing
            ? QRect(int(std::round(cell->width() - revealed + x)), 0, int(std::ceil(w)), cell->height())
            : QRect(int(std::round(revealed - x - w)), 0, int(std::ceil(w)), cell->height());
        button->setGeometry(geometry);
        x += w;
    }
    // The sign carries the direction: negative slides the content left for trailing actions,
    // positive right for leading ones.
    cell->setSwipeOffset(offset);
}

void TableView::swipeMoved(double translation)
{
    TableViewCell* cell = m_swipeRow ? cellForRowAtIndexPath(*m_swipeRow) : nullptr;
    if (!cell)
        return;
    double offset = m_swipeStartOffset + translation;
    // A row can be pushed back to closed but not past it, since the buttons of the other side were
    // not made.
    offset = m_swipeTrailing ? std::min(0.0, offset) : std::max(0.0, offset);
    double natural = 0;
    for (QPushButton* button : cell->swipeActionsContainer()->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        natural += std::max(kSwipeButtonMinimumWidth, double(button->sizeHint().width()));
    // Past the buttons' width the row follows reluctantly unless a full swipe may act.
    if (std::abs(offset) > natural && !m_swipeConfiguration.performsFirstActionWithFullSwipe) {
        // Beyond the buttons the row moves 0.3 pixels for each pixel of the finger. With buttons
        // 148 wide, a drag to -188 is 40 too far and puts the row at -160.
        const double extra = std::abs(offset) - natural;
        offset = (natural + extra * 0.3) * (offset < 0 ? -1 : 1);
    }
    m_swipeOffset = std::clamp(offset, -double(cell->width()), double(cell->width()));
    layoutSwipeActions(cell, m_swipeOffset);
}

void TableView::swipeEnded(double velocity)
{
    TableViewCell* cell = m_swipeRow ? cellForRowAtIndexPath(*m_swipeRow) : nullptr;
    if (!cell)
        return;
    double natural = 0;
    for (QPushButton* button : cell->swipeActionsContainer()->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        natural += std::max(kSwipeButtonMinimumWidth, double(button->sizeHint().width()));
    // Turns distance and speed so that opening is positive on both sides and one set of tests
    // serves.
    const double sign = m_swipeTrailing ? -1.0 : 1.0;
    const double revealed = m_swipeOffset * sign;
    const double speed = velocity * sign;
    // When the configuration allows it, letting go beyond 60 percent of the width, 192 of 320,
    // performs the first action without a press.
    if (m_swipeConfiguration.performsFirstActionWithFullSwipe && revealed > cell->width() * 0.6) {
        performSwipeAction(0);
        return;
    }
    // With buttons 148 wide, a slow release opens the row from just over 74 on. A flick of more
    // than 500 opens it from a shorter distance, and one of more than 500 backwards closes it even
    // when fully open.
    if (speed > kSwipeOpenSpeed || (speed > -kSwipeOpenSpeed && revealed > natural / 2))
        openSwipe(sign * natural, true);
    else
        closeSwipe(true);
}

void TableView::openSwipe(double offset, bool animated)
{
    TableViewCell* cell = m_swipeRow ? cellForRowAtIndexPath(*m_swipeRow) : nullptr;
    if (!cell)
        return;
    // Set before the animation starts, so a tap or a scroll during it already closes the row.
    m_swipeOpen = true;
    if (m_swipeAnimation)
        m_swipeAnimation->deleteLater();
    if (!animated || !isVisible()) {
        m_swipeOffset = offset;
        layoutSwipeActions(cell, offset);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(kSwipeAnimationMilliseconds);
    animation->setStartValue(m_swipeOffset);
    animation->setEndValue(offset);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<TableViewCell> guard(cell);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, guard](const QVariant& value) {
        // While the animation runs the cell may be deleted, or the row may have lost it to reuse.
        // Going on would slide another row aside.
        if (!guard || !m_swipeRow || cellForRowAtIndexPath(*m_swipeRow) != guard)
            return;
        m_swipeOffset = value.toDouble();
        layoutSwipeActions(guard, m_swipeOffset);
    });
    m_swipeAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TableView::closeSwipe(bool animated)
{
    // With no swiped row there is nothing to do, so callers close without asking first.
    if (!m_swipeRow)
        return;
    if (m_swipeAnimation) {
        // Cut off before it is deleted from the event loop, so a late step cannot move the row
        // after its state has been reset.
        m_swipeAnimation->disconnect(this);
        m_swipeAnimation->deleteLater();
    }
    // Row and cell are taken before the reset below, as the cell is found by the row and the
    // delegate is told of it at the end.
    const std::optional<IndexPath> row = m_swipeRow;
    TableViewCell* cell = cellForRowAtIndexPath(*row);
    // Reset before anything calls out, so code that comes back here meanwhile finds no swiped row
    // and returns at the first test.
    m_swipeRow.reset();
    m_swipeOpen = false;
    m_swipeOffset = 0;
    if (cell) {
        if (animated && isVisible() && cell->swipeOffset() != 0) {
            auto* animation = new QVariantAnimation(this);
            animation->setDuration(kSwipeAnimationMilliseconds);
            animation->setStartValue(cell->swipeOffset());
            animation->setEndValue(0.0);
            animation->setEasingCurve(QEasingCurve::OutCubic);
            QPointer<TableViewCell> guard(cell);
            connect(animation, &QVariantAnimation::valueChanged, this, [guard](const QVariant& value) {
                if (guard)
                    guard->setSwipeOffset(value.toDouble());
            });
            connect(animation, &QVariantAnimation::finished, this, [this, guard] {
                // The buttons stay until the row has slid shut, then go, unless the same row has
                // been swiped again in the meantime.
                if (guard && m_swipeRow != indexPathForCell(guard))
                    guard->clearSwipeActions();
            });
            m_swipeAnimation = animation;
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        } else {
            // Without animation the cell is put back in one step.
            cell->clearSwipeActions();
        }
    }
    // Comes last, when the table's own state is settled, since the delegate may change the table.
    if (m_tableDelegate)
        m_tableDelegate->tableViewDidEndEditingRowAtIndexPath(*this, row);
}

void TableView::performSwipeAction(int index)
{
    if (!m_swipeRow || index < 0 || index >= int(m_swipeConfiguration.actions.size()))
        return;
    // Copied because the handler may close the swipe or start another, which replaces the stored
    // configuration while the action is still running.
    ContextualAction action = m_swipeConfiguration.actions[size_t(index)];
    TableViewCell* cell = cellForRowAtIndexPath(*m_swipeRow);
    QWidget* source = cell ? cell->swipeActionsContainer() : nullptr;
    // The handler gets the pressed button as the view to show something from, or the container
    // when no button matches the index.
    if (source) {
        const auto buttons = source->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
        if (index < buttons.size())
            source = buttons[index];
    }
    // The completion may be called much later, for example after a question to the user, so it
    // guards the table and remembers the row it was meant for.
    QPointer<TableView> table(this);
    const std::optional<IndexPath> row = m_swipeRow;
    auto completion = [table, row](bool performed) {
        Q_UNUSED(performed);
        // The row may have gone with the action; whatever stays at its place closes.
        if (table && table->m_swipeRow == row)
            table->closeSwipe(true);
    };
    // An action without a handler counts as finished at once, which closes the row.
    if (action.handler)
        action.handler(action, source, completion);
    else
        completion(false);
}

void TableView::revealDeleteConfirmation(const IndexPath& indexPath)
{
    // Takes the way of a swipe, so the delegate's own trailing actions appear here too where it
    // gives some.
    beginSwipe(indexPath, true);
    TableViewCell* cell = cellForRowAtIndexPath(indexPath);
    // beginSwipe may have turned the row down, for want of actions or a cell.
    if (!cell || m_swipeRow != indexPath)
        return;
    double natural = 0;
    for (QPushButton* button : cell->swipeActionsContainer()->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        natural += std::max(kSwipeButtonMinimumWidth, double(button->sizeHint().width()));
    // Negative because the trailing buttons lie at the right edge, which the row uncovers by
    // sliding left.
    openSwipe(-natural, true);
}

// Reordering

void TableView::beginReorder(const IndexPath& indexPath, QPointF contentPoint)
{
    TableViewCell* cell = cellForRowAtIndexPath(indexPath);
    if (!cell)
        return;
    // Rows must stand at their final places before the grab is measured.
    m_updates.finishAnimation();
    clearHighlight();
    // Having this set is what tells the rest of the table that a drag is under way; m_reorderTo
    // starts at the same row, so a release without movement changes nothing.
    m_reorderFrom = indexPath;
    m_reorderTo = indexPath;
    m_reorderCell = cell;
    // Where in the row the finger took hold: 30 for a press at 130 on a row that starts at 100.
    // reorderMoved keeps that distance, so the row does not jump to the finger.
    m_reorderGrab = contentPoint.y() - cell->y();
    m_reorderCentre = cell->geometry().center().y();
    // The dragged row passes over the others.
    cell->raise();
}

IndexPath TableView::proposedDestination(double centreY) const
{
    const IndexPath from = *m_reorderFrom;
    const int sections = int(m_sections.size());
    // The section whose span holds the dragged row's centre.
    int s = 0;
    while (s + 1 < sections && sectionTop(s + 1) <= centreY)
        ++s;
    const Section& section = m_sections[size_t(s)];
    // In its own section the dragged row is already counted. With 5 rows the last index it may
    // take is 4 there, but 5 in another section of 5, where it would be added at the end.
    const int own = s == from.section ? 1 : 0;
    const int last = std::max(0, section.rows - own); // the largest row index it may take there
    const double rowsTop = sectionTop(s) + section.header;
    // An empty section takes the row as its first, and so does a centre over the section's header.
    if (section.rows == 0 || centreY < rowsTop)
        return IndexPath(s, 0);
    const int base = m_sectionBase[size_t(s)];
    // Leaves out headers and footers, as in rowAtContentY, because the tree counts rows alone.
    const double local = centreY - rowsTop + m_heights->prefix(base);
    const int flat = m_heights->indexForOffset(local);
    // Over the footer, or below the rows, the row goes to the end of the section.
    if (flat >= base + section.rows)
        return IndexPath(s, last);
    return IndexPath(s, std::min(flat - base, last));
}

void TableView::reorderMoved(QPointF contentPoint)
{
    if (!m_reorderFrom || !m_reorderCell)
        return;
    // Near the top or bottom edge the table scrolls under the row.
    const double inView = contentPoint.y() - contentOffset().y();
    if (inView < kReorderAutoscrollMargin && contentOffset().y() > minimumContentOffset().y())
        setContentOffset(QPointF(
            contentOffset().x(), std::max(minimumContentOffset().y(), contentOffset().y() - kReorderAutoscrollStep)));
    else if (inView > height() - kReorderAutoscrollMargin && contentOffset().y() < maximumContentOffset().y())
        setContentOffset(QPointF(
            contentOffset().x(), std::min(maximumContentOffset().y(), contentOffset().y() + kReorderAutoscrollStep)));
    const double h = m_reorderCell->height();
    // The row moves between the bottom of the first header and the top of the last footer. The
    // inner max keeps the range valid when the dragged row is taller than that space.
    const double firstTop = m_sections.empty() ? 0 : sectionTop(0) + m_sections[0].header;
    const double lastBottom = m_sections.empty() ? 0 : sectionTop(int(m_sections.size())) - m_sections.back().footer;
    const double top = std::clamp(contentPoint.y() - m_reorderGrab, firstTop, std::max(firstTop, lastBottom - h));
    m_reorderCell->move(0, int(std::round(top)));
    m_reorderCentre = top + h / 2;
    IndexPath proposed = proposedDestination(m_reorderCentre);
    // The delegate may send the row elsewhere, for instance to keep it within its section.
    if (m_tableDelegate)
        proposed = m_tableDelegate->tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
            *this, *m_reorderFrom, proposed);
    // A section that does not exist or a negative index is passed over, and the last accepted
    // target stands.
    if (proposed.section >= 0 && proposed.section < int(m_sections.size()) && proposed.index >= 0)
        m_reorderTo = proposed;
    layoutForReorder();
}

void TableView::layoutForReorder()
{
    if (!m_reorderFrom || !m_reorderCell)
        return;
    // The other rows make room where the dragged row would land.
    QString error;
    std::vector<int> counts;
    for (const Section& section : m_sections)
        counts.push_back(section.rows);
    // Without a plan for this move the other rows are drawn at their own places.
    const auto plan = ListUpdatePlan::make(counts, { ListUpdate::moveRow(*m_reorderFrom, m_reorderTo) }, &error);
    const double h = rectForRowAtIndexPath(*m_reorderFrom).height();
    const int fromFlat = flatIndex(*m_reorderFrom);
    const int w = int(rowWidth());
    for (const auto& [indexPath, cell] : m_visibleCells) {
        if (cell == m_reorderCell)
            continue;
        QRectF row = rectForRowAtIndexPath(indexPath);
        if (plan) {
            // Rows between the old and the new place shift by the dragged row's height. Dragged
            // from flat row 2 to 5, rows 3 to 5 move up; from 5 to 2, rows 2 to 4 move down. The
            // model itself is untouched until the drag ends.
            const auto now = plan->newIndexPathForOld(indexPath);
            if (now) {
                const int k = flatIndex(indexPath);
                const int toFlat = fromFlat < flatIndex(m_reorderTo) ? flatIndex(m_reorderTo) : flatIndex(m_reorderTo);
                if (fromFlat < k && k <= toFlat)
                    row.translate(0, -h);
                else if (toFlat <= k && k < fromFlat)
                    row.translate(0, h);
            }
        }
        cell->setGeometry(QRect(0, int(std::round(row.top())), w, int(std::round(row.height()))));
    }
}

void TableView::reorderEnded()
{
    if (!m_reorderFrom)
        return;
    const IndexPath from = *m_reorderFrom;
    const IndexPath to = m_reorderTo;
    // Cleared before the layouts below, so that they place the row like the others instead of
    // leaving it under the finger.
    m_reorderFrom.reset();
    m_reorderCell = nullptr;
    // Dropped where it was taken: the layout sets it back in its place, and the data source is not
    // asked to move anything.
    if (from == to) {
        layoutSubviews();
        return;
    }
    // The table already shows the row at its new place; the data source follows.
    std::vector<int> counts;
    for (const Section& section : m_sections)
        counts.push_back(section.rows);
    const auto plan = ListUpdatePlan::make(counts, { ListUpdate::moveRow(from, to) });
    // A target that makes no valid move puts the rows back as they were.
    if (!plan) {
        layoutSubviews();
        return;
    }
    // The cells keep their widgets and change their keys, so nothing has to be made again for the
    // move.
    std::map<IndexPath, TableViewCell*> moved;
    for (const auto& [indexPath, cell] : m_visibleCells)
        if (const auto now = plan->newIndexPathForOld(indexPath))
            moved[*now] = cell;
    std::set<IndexPath> selected;
    for (const IndexPath& indexPath : m_selected)
        if (const auto now = plan->newIndexPathForOld(indexPath))
            selected.insert(*now);
    // Heights move with their rows.
    std::vector<double> heights = m_heights->values();
    // Taken with the old section starts, before the counts change.
    const int fromFlat = flatIndex(from);
    // The three values are saved before they are erased, and go in again at the row's new place.
    const double height = heights[size_t(fromFlat)];
    const bool measured = m_measured[size_t(fromFlat)];
    const bool automatic = m_automatic[size_t(fromFlat)];
    heights.erase(heights.begin() + fromFlat);
    m_measured.erase(m_measured.begin() + fromFlat);
    m_automatic.erase(m_automatic.begin() + fromFlat);
    // The starts are worked out again before the target is looked up, because it counts positions
    // after the move. With sections of 3 and 2 rows, moving row 1 of the first to row 0 of the
    // second gives counts 2 and 3, starts 0 and 2, and flat row 2.
    m_sections[size_t(from.section)].rows -= 1;
    m_sections[size_t(to.section)].rows += 1;
    int total = 0;
    for (size_t s = 0; s < m_sections.size(); ++s) {
        m_sectionBase[s] = total;
        total += m_sections[s].rows;
    }
    m_sectionBase.back() = total;
    const int toFlat = flatIndex(to);
    heights.insert(heights.begin() + toFlat, height);
    m_measured.insert(m_measured.begin() + toFlat, measured);
    m_automatic.insert(m_automatic.begin() + toFlat, automatic);
    m_heights->assign(std::move(heights));
    m_visibleCells = std::move(moved);
    m_selected = std::move(selected);
    // Headers and footers may be sized by the delegate, so their heights are asked for again after
    // the move.
    measureHeaders();
    QPointer<TableView> guard(this);
    // The table has already changed its own model and does not read the counts again here, so the
    // data source must make exactly this move. It may delete the table in doing so, hence the
    // guard.
    if (m_dataSource)
        m_dataSource->tableViewMoveRowAtIndexPathToIndexPath(*this, from, to);
    if (!guard)
        return;
    // The move may have changed which row is the last of a section, and with it the separators.
    for (const auto& [indexPath, cell] : m_visibleCells)
        configureDisplayedCell(cell, indexPath, false);
    layoutSubviews();
}

} // namespace sv
