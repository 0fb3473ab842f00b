#pragma once

#include <Platform/UI/EdgeInsets.h>

#include <QColor>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace sv {

class ImageView;
class TableView;

// One row of a table. A cell of a standard style carries a text label, a detail text label
// (all styles but Default) and an image view, made on first use; the labels end a line too
// long for the row in an ellipsis (they are TruncatingLabels). Screens with their own rows
// put their widgets into `contentView` (give it a layout, or lay them out in layoutSubviews
// and answer sizeThatFits, so that automatic row heights can measure the cell), a one-line
// text that can be too long for the row in a TruncatingLabel. The table
// owns its cells and hands them out again for other rows: prepareForReuse is the place to
// clear what belonged to the previous row.
class TableViewCell : public QWidget {
    Q_OBJECT
public:
    enum class CellStyle { Default, Value1, Value2, Subtitle };
    enum class AccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };
    enum class SelectionStyle { None, Blue, Gray, Default };
    enum class EditingStyle { None, Delete, Insert };

    static constexpr int kDefaultHeight = 44;
    // Width of the delete or insert control, and of the reorder handle, while editing.
    static constexpr int kEditingControlWidth = 38;

    explicit TableViewCell(
        CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {}, QWidget* parent = nullptr);
    ~TableViewCell() override;

    [[nodiscard]] QString reuseIdentifier() const { return m_reuseIdentifier; }
    [[nodiscard]] CellStyle style() const { return m_style; }
    [[nodiscard]] QWidget* contentView() const { return m_contentView; }
    [[nodiscard]] QLabel* textLabel();
    // Null for the Default style, which has no detail text.
    [[nodiscard]] QLabel* detailTextLabel();
    [[nodiscard]] ImageView* imageView();

    [[nodiscard]] AccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(AccessoryType type);
    // Takes ownership; a view replaced by another is deleted. Shown instead of the accessory type.
    [[nodiscard]] QWidget* accessoryView() const { return m_accessoryView; }
    void setAccessoryView(QWidget* view);
    [[nodiscard]] AccessoryType editingAccessoryType() const { return m_editingAccessoryType; }
    void setEditingAccessoryType(AccessoryType type);

    [[nodiscard]] SelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(SelectionStyle style);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated = false);
    [[nodiscard]] bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated = false);

    // Takes ownership; a view replaced by another is deleted.
    [[nodiscard]] QWidget* backgroundView() const { return m_backgroundView; }
    void setBackgroundView(QWidget* view);
    [[nodiscard]] QWidget* selectedBackgroundView() const { return m_selectedBackgroundView; }
    void setSelectedBackgroundView(QWidget* view);
    // The row's background; transparent lets the table show through.
    [[nodiscard]] QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& colour);

    [[nodiscard]] bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated = false);
    [[nodiscard]] bool showsReorderControl() const { return m_showsReorderControl; }
    void setShowsReorderControl(bool shows);
    [[nodiscard]] EditingStyle editingStyle() const { return m_editingStyle; }
    [[nodiscard]] EdgeInsets separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(const EdgeInsets& insets);

    // Lays out the content, labels and accessory; runs whenever the cell changes size or
    // style. Subclasses place their own widgets after calling it.
    virtual void layoutSubviews();
    void setNeedsLayout();
    // The size the cell wants for `size`'s width: what automatic row heights ask.
    [[nodiscard]] virtual QSizeF sizeThatFits(QSizeF size);

    // Clears the cell for its next row; runs when the table hands the cell out again.
    virtual void prepareForReuse();

    // Where the editing control and the reorder handle are, in the cell's coordinates.
    [[nodiscard]] QRect editingControlRect() const;
    [[nodiscard]] QRect reorderControlRect() const;
    [[nodiscard]] QRect accessoryRect() const;
    // How far the row is swiped open: negative shows trailing actions, positive leading ones.
    [[nodiscard]] double swipeOffset() const { return m_swipeOffset; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // What the accessory (and its margin) takes of the row's width: a cell that measures its own
    // height measures its content at the row's width less this.
    [[nodiscard]] int accessoryWidth() const;

private:
    friend class TableView;
    class Body;

    // Set by the table for the row it shows.
    void setEditingState(bool editing, EditingStyle style, bool showsReorder, bool animated);
    void setSeparatorShown(bool shown, const EdgeInsets& inset, const QColor& colour);
    void setSwipeOffset(double offset);
    [[nodiscard]] QWidget* swipeActionsContainer();
    void clearSwipeActions();
    [[nodiscard]] AccessoryType shownAccessoryType() const;
    void layoutStandardLabels();

    QString m_reuseIdentifier;
    CellStyle m_style;
    Body* m_body = nullptr;
    QWidget* m_contentView = nullptr;
    QLabel* m_textLabel = nullptr;
    QLabel* m_detailTextLabel = nullptr;
    ImageView* m_imageView = nullptr;
    QPointer<QWidget> m_accessoryView;
    QPointer<QWidget> m_backgroundView;
    QPointer<QWidget> m_selectedBackgroundView;
    QWidget* m_swipeActions = nullptr;
    AccessoryType m_accessoryType = AccessoryType::None;
    AccessoryType m_editingAccessoryType = AccessoryType::None;
    SelectionStyle m_selectionStyle = SelectionStyle::Default;
    QColor m_backgroundColor = Qt::white;
    EdgeInsets m_separatorInset = EdgeInsetsMake(0, 15, 0, 0);
    QColor m_separatorColor;
    bool m_separatorShown = false;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_editing = false;
    bool m_showsReorderControl = false;
    bool m_reorderShown = false;
    EditingStyle m_editingStyle = EditingStyle::None;
    double m_swipeOffset = 0;
    bool m_inLayout = false;
};

} // namespace sv
