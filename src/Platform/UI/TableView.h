#pragma once

#include <Platform/UI/IndexPath.h>
#include <Platform/UI/ListBatchUpdates.h>
#include <Platform/UI/ScrollView.h>
#include <Platform/UI/TableViewCell.h>

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace sv {

class TableView;
class TableViewHeaderFooterView;

// One button revealed by swiping a row (or offered by its delete control while editing).
struct ContextualAction {
    enum class Style { Normal, Destructive };
    // Run when the action is chosen; call `completion` with whether it was carried out.
    using Handler
        = std::function<void(ContextualAction& action, QWidget* sourceView, std::function<void(bool)> completion)>;

    Style style = Style::Normal;
    QString title;
    Handler handler;
    QColor backgroundColor; // invalid: red for destructive actions, grey otherwise
    QImage image;

    [[nodiscard]] static ContextualAction contextualActionWithStyle(Style style, const QString& title, Handler handler)
    {
        ContextualAction action;
        action.style = style;
        action.title = title;
        action.handler = std::move(handler);
        return action;
    }
};

// The actions of one side of a row, nearest the row's edge first.
struct SwipeActionsConfiguration {
    std::vector<ContextualAction> actions;
    // Swiping the row all the way across runs the first action.
    bool performsFirstActionWithFullSwipe = true;
};

// What a table shows. Screens override what they need; the defaults are those of the phone
// platform, except that a row can be deleted or moved only where the data source says so
// (there is no telling here whether a screen answers commit or move).
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView& tableView)
    {
        Q_UNUSED(tableView);
        return 1;
    }
    virtual int tableViewNumberOfRowsInSection(TableView& tableView, int section) = 0;
    // A cell from dequeueReusableCellWithIdentifierForIndexPath, filled for the row.
    virtual TableViewCell* tableViewCellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) = 0;
    virtual QString tableViewTitleForHeaderInSection(TableView& tableView, int section)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(section);
        return {};
    }
    virtual QString tableViewTitleForFooterInSection(TableView& tableView, int section)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(section);
        return {};
    }
    virtual bool tableViewCanEditRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(indexPath);
        return false;
    }
    virtual bool tableViewCanMoveRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(indexPath);
        return false;
    }
    // The titles of the index along the right edge; none, no index.
    virtual QStringList sectionIndexTitlesForTableView(TableView& tableView)
    {
        Q_UNUSED(tableView);
        return {};
    }
    virtual int tableViewSectionForSectionIndexTitleAtIndex(TableView& tableView, const QString& title, int index)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(title);
        return index;
    }
    // Delete or insert the row in the model, then tell the table (deleteRowsAtIndexPaths…).
    virtual void tableViewCommitEditingStyleForRowAtIndexPath(
        TableView& tableView, TableViewCell::EditingStyle style, const IndexPath& indexPath)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(style);
        Q_UNUSED(indexPath);
    }
    // The user has moved a row; the table already shows it in its new place.
    virtual void tableViewMoveRowAtIndexPathToIndexPath(
        TableView& tableView, const IndexPath& from, const IndexPath& to)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(from);
        Q_UNUSED(to);
    }
};

// Told what happens in a table and asked how it looks; every member has a default.
class TableViewDelegate : public ScrollViewDelegate {
public:
    // Heights in points; TableView::kAutomaticDimension measures the cell (or the header).
    virtual double tableViewHeightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
    virtual double tableViewEstimatedHeightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
    virtual double tableViewHeightForHeaderInSection(TableView& tableView, int section);
    virtual double tableViewHeightForFooterInSection(TableView& tableView, int section);
    // The table takes ownership of a view it did not hand out itself.
    virtual QWidget* tableViewViewForHeaderInSection(TableView& tableView, int section)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(section);
        return nullptr;
    }
    virtual QWidget* tableViewViewForFooterInSection(TableView& tableView, int section)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(section);
        return nullptr;
    }
    virtual void tableViewWillDisplayCellForRowAtIndexPath(
        TableView& tableView, TableViewCell& cell, const IndexPath& indexPath)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(cell);
        Q_UNUSED(indexPath);
    }
    virtual void tableViewDidEndDisplayingCellForRowAtIndexPath(
        TableView& tableView, TableViewCell& cell, const IndexPath& indexPath)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(cell);
        Q_UNUSED(indexPath);
    }
    virtual bool tableViewShouldHighlightRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(indexPath);
        return true;
    }
    // The row to select instead, or none to select nothing.
    virtual std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
    {
        Q_UNUSED(tableView);
        return indexPath;
    }
    virtual void tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(indexPath);
    }
    virtual void tableViewDidDeselectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(indexPath);
    }
    virtual void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView& tableView, const IndexPath& indexPath)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(indexPath);
    }
    virtual TableViewCell::EditingStyle tableViewEditingStyleForRowAtIndexPath(
        TableView& tableView, const IndexPath& indexPath)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(indexPath);
        return TableViewCell::EditingStyle::Delete;
    }
    virtual QString tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
        TableView& tableView, const IndexPath& indexPath);
    // None: the standard delete action where the row may be deleted.
    virtual std::optional<SwipeActionsConfiguration> tableViewTrailingSwipeActionsConfigurationForRowAtIndexPath(
        TableView& tableView, const IndexPath& indexPath)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(indexPath);
        return std::nullopt;
    }
    virtual std::optional<SwipeActionsConfiguration> tableViewLeadingSwipeActionsConfigurationForRowAtIndexPath(
        TableView& tableView, const IndexPath& indexPath)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(indexPath);
        return std::nullopt;
    }
    virtual void tableViewWillBeginEditingRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(indexPath);
    }
    virtual void tableViewDidEndEditingRowAtIndexPath(TableView& tableView, const std::optional<IndexPath>& indexPath)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(indexPath);
    }
    // Where a row being dragged would land; the default is where it is dragged.
    virtual IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
        TableView& tableView, const IndexPath& from, const IndexPath& proposed)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(from);
        return proposed;
    }
};

// A list of rows in sections, the phone platform's table view. Only the rows in view are
// widgets: cells leave for a reuse pool as they scroll out and come back for other rows, so a
// table of 100,000 rows costs what a table of a screenful does. Rows are of a fixed height or
// measured from their cells; sections carry headers and footers (plain tables keep the header
// of the section in view pinned to the top) and an index of titles along the right edge.
// Rows are selected by a tap; while editing they show delete or insert controls and reorder
// handles; swiping a row reveals its actions. Insertions, deletions, moves and reloads, alone
// or in a batch, keep selections and measured heights with their rows and animate on screen.
class TableView : public ScrollView {
    Q_OBJECT
public:
    enum class Style { Plain, Grouped };
    enum class ScrollPosition { None, Top, Middle, Bottom };
    enum class RowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
    enum class SeparatorStyle { None, SingleLine };
    using CellFactory = std::function<TableViewCell*(const QString& reuseIdentifier)>;
    using HeaderFooterFactory = std::function<TableViewHeaderFooterView*(const QString& reuseIdentifier)>;

    // A height that is measured rather than given.
    static constexpr double kAutomaticDimension = -1.0;
    static constexpr int kAnimationMilliseconds = 300;

    explicit TableView(Style style = Style::Plain, QWidget* parent = nullptr);
    ~TableView() override;

    [[nodiscard]] Style style() const { return m_style; }
    [[nodiscard]] TableViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(TableViewDataSource* dataSource);
    [[nodiscard]] TableViewDelegate* delegate() const { return m_tableDelegate; }
    void setDelegate(TableViewDelegate* delegate);

    // Cells and header-footer views by reuse identifier. A nib is the function that builds
    // the view; a class is registered by naming it.
    void registerClassForCellReuseIdentifier(CellFactory factory, const QString& identifier);
    void registerNibForCellReuseIdentifier(CellFactory factory, const QString& identifier)
    {
        registerClassForCellReuseIdentifier(std::move(factory), identifier);
    }
    template <typename Cell> void registerClassForCellReuseIdentifier(const QString& identifier)
    {
        registerClassForCellReuseIdentifier(
            [](const QString& id) -> TableViewCell* { return new Cell(TableViewCell::CellStyle::Default, id); },
            identifier);
    }
    void registerClassForHeaderFooterViewReuseIdentifier(HeaderFooterFactory factory, const QString& identifier);
    template <typename View> void registerClassForHeaderFooterViewReuseIdentifier(const QString& identifier)
    {
        registerClassForHeaderFooterViewReuseIdentifier(
            [](const QString& id) -> TableViewHeaderFooterView* { return new View(id); }, identifier);
    }
    // A cell from the reuse pool or newly made; null when the identifier is unknown and the
    // pool has none.
    [[nodiscard]] TableViewCell* dequeueReusableCellWithIdentifier(const QString& identifier);
    // Always a cell: an unregistered identifier gets a plain one, with a warning.
    [[nodiscard]] TableViewCell* dequeueReusableCellWithIdentifierForIndexPath(
        const QString& identifier, const IndexPath& indexPath);
    [[nodiscard]] TableViewHeaderFooterView* dequeueReusableHeaderFooterViewWithIdentifier(const QString& identifier);

    // Row and header sizes.
    [[nodiscard]] double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    [[nodiscard]] double estimatedRowHeight() const { return m_estimatedRowHeight; }
    void setEstimatedRowHeight(double height) { m_estimatedRowHeight = height; }
    [[nodiscard]] double sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(double height);
    [[nodiscard]] double sectionFooterHeight() const { return m_sectionFooterHeight; }
    void setSectionFooterHeight(double height);

    // Views above the first section and below the last; the table owns them.
    [[nodiscard]] QWidget* tableHeaderView() const { return m_tableHeaderView; }
    void setTableHeaderView(QWidget* view);
    [[nodiscard]] QWidget* tableFooterView() const { return m_tableFooterView; }
    void setTableFooterView(QWidget* view);
    // Behind the rows; the table owns it.
    [[nodiscard]] QWidget* backgroundView() const { return m_backgroundView; }
    void setBackgroundView(QWidget* view);
    [[nodiscard]] QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& colour);
    [[nodiscard]] SeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(SeparatorStyle style);
    [[nodiscard]] QColor separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const QColor& colour);
    [[nodiscard]] EdgeInsets separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(const EdgeInsets& insets);

    // Data.
    void reloadData();
    [[nodiscard]] int numberOfSections();
    [[nodiscard]] int numberOfRowsInSection(int section);
    void beginUpdates();
    void endUpdates();
    // The updates run as one batch; `completion` runs when its animation has finished.
    void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion = {});
    void insertRowsAtIndexPaths(const QList<IndexPath>& indexPaths, RowAnimation animation);
    void deleteRowsAtIndexPaths(const QList<IndexPath>& indexPaths, RowAnimation animation);
    void reloadRowsAtIndexPaths(const QList<IndexPath>& indexPaths, RowAnimation animation);
    void moveRowAtIndexPathToIndexPath(const IndexPath& from, const IndexPath& to);
    void insertSections(const QList<int>& sections, RowAnimation animation);
    void deleteSections(const QList<int>& sections, RowAnimation animation);
    void reloadSections(const QList<int>& sections, RowAnimation animation);
    void moveSectionToSection(int from, int to);
    // Re-reads the section index titles.
    void reloadSectionIndexTitles();

    // What is on screen.
    [[nodiscard]] TableViewCell* cellForRowAtIndexPath(const IndexPath& indexPath) const;
    [[nodiscard]] QList<TableViewCell*> visibleCells() const;
    [[nodiscard]] QList<IndexPath> indexPathsForVisibleRows() const;
    [[nodiscard]] std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    // `point` in the table's content coordinates.
    [[nodiscard]] std::optional<IndexPath> indexPathForRowAtPoint(QPointF point);
    [[nodiscard]] QList<IndexPath> indexPathsForRowsInRect(QRectF rect);
    // Rects in content coordinates.
    [[nodiscard]] QRectF rectForRowAtIndexPath(const IndexPath& indexPath);
    [[nodiscard]] QRectF rectForSection(int section);
    [[nodiscard]] QRectF rectForHeaderInSection(int section);
    [[nodiscard]] QRectF rectForFooterInSection(int section);
    [[nodiscard]] QWidget* headerViewForSection(int section) const;
    [[nodiscard]] QWidget* footerViewForSection(int section) const;
    // Cells alive for this table: those on screen and those waiting in the reuse pool.
    [[nodiscard]] int numberOfCellWidgets() const;

    // Selection.
    [[nodiscard]] bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows);
    [[nodiscard]] bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool allows);
    [[nodiscard]] bool allowsSelectionDuringEditing() const { return m_allowsSelectionDuringEditing; }
    void setAllowsSelectionDuringEditing(bool allows) { m_allowsSelectionDuringEditing = allows; }
    [[nodiscard]] std::optional<IndexPath> indexPathForSelectedRow() const;
    [[nodiscard]] QList<IndexPath> indexPathsForSelectedRows() const;
    // Neither asks nor tells the delegate, as on the phone.
    void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated, ScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);

    void scrollToRowAtIndexPath(const IndexPath& indexPath, ScrollPosition position, bool animated);
    void scrollToNearestSelectedRow(ScrollPosition position, bool animated);

    // Editing.
    [[nodiscard]] bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated = false);

protected:
    void layoutSubviews() override;
    [[nodiscard]] bool touchShouldBeginScrolling(QPointF point) const override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class RowHeights;
    class SectionIndexView;
    class TapRecognizer;
    class ReorderRecognizer;
    class SwipeRecognizer;
    friend class TapRecognizer;
    friend class ReorderRecognizer;
    friend class SwipeRecognizer;
    friend class SectionIndexView;

    struct Section {
        int rows = 0;
        double header = 0;
        double footer = 0;
        QString headerTitle;
        QString footerTitle;
    };

    // Model.
    void ensureData();
    void rebuildModel(const ListUpdatePlan* plan);
    [[nodiscard]] double heightForRow(const IndexPath& indexPath, bool* measured);
    void measureHeaders();
    [[nodiscard]] double headerHeightFor(int section, bool footer);
    [[nodiscard]] int flatIndex(const IndexPath& indexPath) const;
    [[nodiscard]] double sectionTop(int section) const;
    [[nodiscard]] double contentHeight() const;
    [[nodiscard]] bool isValid(const IndexPath& indexPath) const;
    [[nodiscard]] std::optional<IndexPath> rowAtContentY(double y) const;
    void updateContentSize();

    // Cells.
    TableViewCell* makeCell(const IndexPath& indexPath);
    void enqueueCell(TableViewCell* cell);
    void enqueueHeaderFooter(QWidget* view);
    void configureDisplayedCell(TableViewCell* cell, const IndexPath& indexPath, bool animated);
    void reconfigureVisibleCells();
    bool measureRow(TableViewCell* cell, const IndexPath& indexPath);
    void tileRows();
    void tileHeadersAndFooters(double top, double bottom);
    QWidget* makeHeaderFooter(int section, bool footer);
    void placeTableHeaderAndFooter();
    void updateSectionIndex();
    [[nodiscard]] double rowWidth() const;

    // Updates.
    void queueUpdates(const std::vector<ListUpdate>& updates, RowAnimation insertion, RowAnimation deletion);
    void applyUpdates();
    void retireView(QWidget* view);

    // Touches.
    void highlightRowAt(QPointF contentPoint);
    void clearHighlight();
    void tapAt(QPointF contentPoint);
    void selectRowByUser(const IndexPath& indexPath);
    void commitEditing(const IndexPath& indexPath, TableViewCell::EditingStyle style);

    // Swipe actions.
    [[nodiscard]] std::optional<SwipeActionsConfiguration> swipeActionsFor(const IndexPath& indexPath, bool trailing);
    void beginSwipe(const IndexPath& indexPath, bool trailing);
    void swipeMoved(double translation);
    void swipeEnded(double velocity);
    void layoutSwipeActions(TableViewCell* cell, double offset);
    void openSwipe(double offset, bool animated);
    void closeSwipe(bool animated);
    void performSwipeAction(int index);
    void revealDeleteConfirmation(const IndexPath& indexPath);

    // Reordering.
    void beginReorder(const IndexPath& indexPath, QPointF contentPoint);
    void reorderMoved(QPointF contentPoint);
    void reorderEnded();
    [[nodiscard]] IndexPath proposedDestination(double centreY) const;
    void layoutForReorder();

    Style m_style;
    TableViewDataSource* m_dataSource = nullptr;
    TableViewDelegate* m_tableDelegate = nullptr;
    SectionIndexView* m_indexView = nullptr;
    TapRecognizer* m_tap = nullptr;
    ReorderRecognizer* m_reorder = nullptr;
    SwipeRecognizer* m_swipe = nullptr;

    QHash<QString, CellFactory> m_cellFactories;
    QHash<QString, HeaderFooterFactory> m_headerFooterFactories;
    QHash<QString, QList<TableViewCell*>> m_reusableCells;
    QHash<QString, QList<TableViewHeaderFooterView*>> m_reusableHeaderFooters;
    std::map<IndexPath, TableViewCell*> m_visibleCells;
    int m_screenfulOfCells = 0; // the most cells the view has shown at once
    std::map<int, QPointer<QWidget>> m_visibleHeaders;
    std::map<int, QPointer<QWidget>> m_visibleFooters;

    double m_rowHeight = TableViewCell::kDefaultHeight;
    double m_estimatedRowHeight = TableViewCell::kDefaultHeight;
    double m_sectionHeaderHeight = kAutomaticDimension;
    double m_sectionFooterHeight = kAutomaticDimension;
    QPointer<QWidget> m_tableHeaderView;
    QPointer<QWidget> m_tableFooterView;
    QPointer<QWidget> m_backgroundView;
    QColor m_backgroundColor;
    SeparatorStyle m_separatorStyle = SeparatorStyle::SingleLine;
    QColor m_separatorColor;
    EdgeInsets m_separatorInset = EdgeInsetsMake(0, 15, 0, 0);

    bool m_needsReload = true;
    bool m_inLayout = false;
    bool m_inDataSourceCall = false;
    std::vector<Section> m_sections;
    std::vector<int> m_sectionBase; // flat index of each section's first row
    std::vector<double> m_sectionExtras; // header and footer heights of the sections before
    std::unique_ptr<RowHeights> m_heights;
    std::vector<bool> m_measured; // per flat row: height taken from its cell
    std::vector<bool> m_automatic; // per flat row: its height is measured, not given
    QStringList m_indexTitles;

    bool m_allowsSelection = true;
    bool m_allowsMultipleSelection = false;
    bool m_allowsSelectionDuringEditing = false;
    std::set<IndexPath> m_selected;
    std::optional<IndexPath> m_highlighted;

    ListBatchUpdates m_updates;
    RowAnimation m_insertAnimation = RowAnimation::None;
    RowAnimation m_deleteAnimation = RowAnimation::None;
    bool m_animateMoves = false;

    bool m_editing = false;

    // Swipe state.
    std::optional<IndexPath> m_swipeRow;
    bool m_swipeTrailing = true;
    SwipeActionsConfiguration m_swipeConfiguration;
    double m_swipeStartOffset = 0;
    double m_swipeOffset = 0;
    bool m_swipeOpen = false;
    QPointer<QObject> m_swipeAnimation;

    // Reorder state.
    std::optional<IndexPath> m_reorderFrom;
    IndexPath m_reorderTo;
    QPointer<TableViewCell> m_reorderCell;
    double m_reorderGrab = 0; // finger's distance from the cell's top
    double m_reorderCentre = 0;
};

} // namespace sv
