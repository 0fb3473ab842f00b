/*
 * Lays out and paints one row of a table, and keeps the state that decides its look: selection,
 * editing, accessories and swipe. The cell holds a sliding body, which paints fills, controls,
 * accessory and separator itself and carries the content view, where the labels and image sit.
 * Setters that change sizes or places run the layout at once through setNeedsLayout, while those
 * that change just the look ask the body to repaint. Painting and layout share the same rect
 * helpers, so what is drawn matches the room left beside the content. A swipe moves the body alone
 * and uncovers the actions container behind it.
 */
#include <Platform/UI/TableViewCell.h>

#include <Platform/UI/Control.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/OwnedView.h>
#include <Platform/UI/TruncatingLabel.h>

#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace sv {

namespace {

// The free space left of the content, between image and text, and right of an accessory.
constexpr int kCellMargin = 15;
// The slot of one drawn accessory; a detail button with a chevron takes two of them.
constexpr int kAccessoryGlyphWidth = 20;
const QColor kHighlightColour(217, 217, 217);
const QColor kDetailColour(142, 142, 147);
const QColor kChevronColour(199, 199, 204);

// A stroke 6 wide and 12 high about the centre of the box: a centre of (295, 22) gives (292, 16),
// (298, 22), (292, 28). The pen is left set on the painter, so whatever is drawn next must set its
// own.
void drawChevron(QPainter& p, QRectF box, const QColor& colour)
{
    QPen pen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const QPointF c = box.center();
    p.drawPolyline(
        QPolygonF({ QPointF(c.x() - 3, c.y() - 6), QPointF(c.x() + 3, c.y()), QPointF(c.x() - 3, c.y() + 6) }));
}

// Y grows downwards, so the short arm falls from the left to the low point and the long arm rises
// to the right.
void drawCheckmark(QPainter& p, QRectF box, const QColor& colour)
{
    QPen pen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const QPointF c = box.center();
    p.drawPolyline(
        QPolygonF({ QPointF(c.x() - 6, c.y()), QPointF(c.x() - 2, c.y() + 4), QPointF(c.x() + 6, c.y() - 5) }));
}

void drawDetailButton(QPainter& p, QPointF centre, const QColor& colour)
{
    p.setPen(QPen(colour, 1.3));
    // While editing, the painter still holds the red or green brush of the editing control, which
    // would fill this ring.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 10, 10);
    QFont font = p.font();
    font.setBold(true);
    // Set in pixels so that the letter fits the ring, 20 across, whatever font size the row uses.
    font.setPixelSize(13);
    p.setFont(font);
    p.drawText(QRectF(centre.x() - 10, centre.y() - 10, 20, 20), Qt::AlignCenter, QStringLiteral("i"));
}

} // namespace

// What slides when a row is swiped: the background, the content and the accessory. The
// swipe actions wait behind it.
class TableViewCell::Body : public QWidget {
public:
    // The cell is both parent and source of state: the body keeps none of its own and reads the
    // cell's members at each paint.
    explicit Body(TableViewCell* cell)
        : QWidget(cell)
        , m_cell(cell)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        TableViewCell& c = *m_cell;
        // A background view is a child covering the whole body and would hide this fill, so the
        // colour is left out when there is one.
        if (c.m_backgroundColor.alpha() > 0 && !c.m_backgroundView)
            p.fillRect(rect(), c.m_backgroundColor);
        // Selected and highlighted look the same, and a selection style of None hides both without
        // clearing either flag.
        const bool lit = (c.m_selected || c.m_highlighted) && c.m_selectionStyle != SelectionStyle::None;
        if (lit && !c.m_selectedBackgroundView)
            p.fillRect(rect(), kHighlightColour);
        // The cell's rects can be used here unchanged because layout gives the body the cell's own
        // size; the swipe offset moves the body's origin, not the coordinates inside it.
        if (c.m_editing && c.m_editingStyle != EditingStyle::None) {
            const QRectF control = c.editingControlRect();
            const QPointF centre = control.center();
            const bool remove = c.m_editingStyle == EditingStyle::Delete;
            p.setPen(Qt::NoPen);
            p.setBrush(remove ? QColor(255, 59, 48) : QColor(52, 199, 89));
            p.drawEllipse(centre, 11, 11);
            p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(centre.x() - 5.5, centre.y()), QPointF(centre.x() + 5.5, centre.y()));
            // The bar already drawn makes a minus for delete; a second stroke across it makes the
            // plus of the other styles.
            if (!remove)
                p.drawLine(QPointF(centre.x(), centre.y() - 5.5), QPointF(centre.x(), centre.y() + 5.5));
        }
        if (c.m_reorderShown) {
            const QRectF handle = c.reorderControlRect();
            p.setPen(QPen(kChevronColour, 1.5));
            const QPointF centre = handle.center();
            // Three bars, 16 wide, at 5 above the centre, on it and 5 below.
            for (int i = -1; i <= 1; ++i)
                p.drawLine(QPointF(centre.x() - 8, centre.y() + i * 5), QPointF(centre.x() + 8, centre.y() + i * 5));
        }
        if (!c.m_accessoryView) {
            const QRectF box = c.accessoryRect();
            switch (c.shownAccessoryType()) {
            case AccessoryType::DisclosureIndicator:
                drawChevron(p, box, kChevronColour);
                break;
            case AccessoryType::Checkmark:
                drawCheckmark(p, box, tintColor(this));
                break;
            case AccessoryType::DetailButton:
                drawDetailButton(p, box.center(), tintColor(this));
                break;
            case AccessoryType::DetailDisclosureButton:
                // The double slot is 40 wide: in a row of 320 without a reorder handle it runs
                // from 265 to 305, which puts the button's centre at 275 and the chevron's at 300.
                drawDetailButton(p, QPointF(box.left() + 10, box.center().y()), tintColor(this));
                drawChevron(p, QRectF(box.right() - 10, box.top(), 10, box.height()), kChevronColour);
                break;
            case AccessoryType::None:
                break;
            }
        }
        // Comes after the highlight fill, which would otherwise paint over the line. With insets
        // of 15 left and 0 right, a row of 320 gets a line from 15 to 320 in its bottom pixel row.
        if (c.m_separatorShown) {
            const double left = c.m_separatorInset.left() + (c.m_editing ? kEditingControlWidth : 0);
            p.fillRect(QRectF(left, height() - 1, width() - left - c.m_separatorInset.right(), 1), c.m_separatorColor);
        }
    }

private:
    TableViewCell* m_cell;
};

// The content view is a child of the body, not of the cell, so that it slides with the body in a
// swipe. Labels and image view are made when first asked for, so a cell that never uses them
// doesn't pay for them.
TableViewCell::TableViewCell(CellStyle style, const QString& reuseIdentifier, QWidget* parent)
    : QWidget(parent)
    , m_reuseIdentifier(reuseIdentifier)
    , m_style(style)
{
    m_body = new Body(this);
    m_contentView = new QWidget(m_body);
    m_contentView->setObjectName(QStringLiteral("contentView"));
}

// The views are child widgets, so Qt deletes them with the cell.
TableViewCell::~TableViewCell() = default;

QLabel* TableViewCell::textLabel()
{
    if (!m_textLabel) {
        // A text too long for the row ends in an ellipsis, as the platform's cells show it.
        m_textLabel = new TruncatingLabel(m_contentView);
        m_textLabel->setObjectName(QStringLiteral("textLabel"));
        m_textLabel->setTextFormat(Qt::PlainText);
        // Qt keeps a child hidden if it is added to a parent already on screen, so the label has
        // to be shown explicitly.
        m_textLabel->show();
        setNeedsLayout();
    }
    return m_textLabel;
}

// Returns null for the Default style, which has no second label, so callers must check before they
// use it.
QLabel* TableViewCell::detailTextLabel()
{
    if (m_style == CellStyle::Default)
        return nullptr;
    if (!m_detailTextLabel) {
        m_detailTextLabel = new TruncatingLabel(m_contentView);
        m_detailTextLabel->setObjectName(QStringLiteral("detailTextLabel"));
        m_detailTextLabel->setTextFormat(Qt::PlainText);
        QPalette palette = m_detailTextLabel->palette();
        // The tint is read once, when the label is made; a later change of tint does not reach it
        // through this code.
        palette.setColor(QPalette::WindowText, m_style == CellStyle::Value2 ? tintColor(this) : kDetailColour);
        m_detailTextLabel->setPalette(palette);
        if (m_style == CellStyle::Subtitle || m_style == CellStyle::Value2) {
            QFont font = m_detailTextLabel->font();
            // A font of 10 points becomes 8.5.
            font.setPointSizeF(font.pointSizeF() * 0.85);
            m_detailTextLabel->setFont(font);
        }
        m_detailTextLabel->show();
        setNeedsLayout();
    }
    return m_detailTextLabel;
}

ImageView* TableViewCell::imageView()
{
    if (!m_imageView) {
        m_imageView = new ImageView(m_contentView);
        m_imageView->setObjectName(QStringLiteral("imageView"));
        m_imageView->setContentMode(ContentMode::ScaleAspectFit);
        // The text starts where the image ends, so a new image can move the labels.
        connect(m_imageView, &ImageView::imageChanged, this, &TableViewCell::setNeedsLayout);
        m_imageView->show();
        setNeedsLayout();
    }
    return m_imageView;
}

void TableViewCell::setAccessoryType(AccessoryType type)
{
    if (m_accessoryType == type)
        return;
    m_accessoryType = type;
    setNeedsLayout();
}

void TableViewCell::setEditingAccessoryType(AccessoryType type)
{
    m_editingAccessoryType = type;
    setNeedsLayout();
}

// The view becomes a child of the body and slides with it. It takes the place of the drawn
// accessory, and layout hides it while the row is edited.
void TableViewCell::setAccessoryView(QWidget* view)
{
    if (replaceOwnedView(m_accessoryView, view, m_body))
        setNeedsLayout();
}

void TableViewCell::setSelectionStyle(SelectionStyle style)
{
    m_selectionStyle = style;
    m_body->update();
}

void TableViewCell::setSelected(bool selected, bool animated)
{
    Q_UNUSED(animated);
    if (m_selected == selected)
        return;
    m_selected = selected;
    // Tests both flags, so that ending a highlight leaves the view up on a row that is still
    // selected, and the reverse.
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setVisible((m_selected || m_highlighted) && m_selectionStyle != SelectionStyle::None);
    m_body->update();
}

void TableViewCell::setHighlighted(bool highlighted, bool animated)
{
    Q_UNUSED(animated);
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setVisible((m_selected || m_highlighted) && m_selectionStyle != SelectionStyle::None);
    m_body->update();
}

void TableViewCell::setBackgroundView(QWidget* view)
{
    if (!replaceOwnedView(m_backgroundView, view, m_body))
        return;
    // The bottom of the body's stack, beneath the selected background and the content, in
    // whichever order the two backgrounds are set.
    if (view)
        view->lower();
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(QWidget* view)
{
    if (!replaceOwnedView(m_selectedBackgroundView, view, m_body))
        return;
    if (view) {
        // Directly beneath the content, and so above a background view, which it covers while it
        // is visible.
        view->stackUnder(m_contentView);
        // The row may already be selected when the view arrives, so its visibility is worked out
        // here and not left to the next change.
        view->setVisible((m_selected || m_highlighted) && m_selectionStyle != SelectionStyle::None);
    }
    setNeedsLayout();
}

void TableViewCell::setBackgroundColor(const QColor& colour)
{
    m_backgroundColor = colour;
    m_body->update();
}

// The plain switch: editing brings the delete control, and the reorder handle if
// setShowsReorderControl asked for it. setEditingState lets the caller choose both.
void TableViewCell::setEditing(bool editing, bool animated)
{
    setEditingState(
        editing, editing ? EditingStyle::Delete : EditingStyle::None, editing && m_showsReorderControl, animated);
}

void TableViewCell::setEditingState(bool editing, EditingStyle style, bool showsReorder, bool animated)
{
    Q_UNUSED(animated);
    if (m_editing == editing && m_editingStyle == style && m_reorderShown == showsReorder)
        return;
    m_editing = editing;
    // Outside editing the style is None and the handle is off, whatever was passed, so a row that
    // has left editing reserves no room for either control.
    m_editingStyle = editing ? style : EditingStyle::None;
    m_reorderShown = editing && showsReorder;
    setNeedsLayout();
}

// Outside editing the wish is just remembered, for the next setEditing; during editing the handle
// appears or goes at once.
void TableViewCell::setShowsReorderControl(bool shows)
{
    m_showsReorderControl = shows;
    if (m_editing) {
        m_reorderShown = shows;
        setNeedsLayout();
    }
}

void TableViewCell::setSeparatorInset(const EdgeInsets& insets)
{
    m_separatorInset = insets;
    m_body->update();
}

void TableViewCell::setSeparatorShown(bool shown, const EdgeInsets& inset, const QColor& colour)
{
    Q_UNUSED(inset);
    if (m_separatorShown == shown && m_separatorColor == colour)
        return;
    m_separatorShown = shown;
    m_separatorColor = colour;
    m_body->update();
}

TableViewCell::AccessoryType TableViewCell::shownAccessoryType() const
{
    return m_editing ? m_editingAccessoryType : m_accessoryType;
}

// The room taken from the content's right, margin included: 0 for none, 20 + 15 = 35 for a single
// glyph, 2 * 20 + 15 = 55 for button and chevron. layoutSubviews and sizeThatFits both subtract
// it, so measured and laid out widths depend on the same figure.
int TableViewCell::accessoryWidth() const
{
    // Qt sets WA_Resized on a widget that has been given a size; without it the width is still a
    // default, and the size hint is used.
    if (m_accessoryView && !m_editing)
        return (m_accessoryView->testAttribute(Qt::WA_Resized) ? m_accessoryView->width()
                                                               : m_accessoryView->sizeHint().width())
            + kCellMargin;
    switch (shownAccessoryType()) {
    case AccessoryType::None:
        return 0;
    case AccessoryType::DetailDisclosureButton:
        return 2 * kAccessoryGlyphWidth + kCellMargin;
    default:
        return kAccessoryGlyphWidth + kCellMargin;
    }
}

QRect TableViewCell::editingControlRect() const
{
    // An empty rect contains no point, so a hit test against it fails when there is no control.
    if (!m_editing || m_editingStyle == EditingStyle::None)
        return {};
    return QRect(0, 0, kEditingControlWidth, height());
}

QRect TableViewCell::reorderControlRect() const
{
    if (!m_reorderShown)
        return {};
    return QRect(width() - kEditingControlWidth, 0, kEditingControlWidth, height());
}

// The accessory's slot without its margin, left of the reorder handle if that is shown. In a row
// of 320, a chevron has a width of 35 with margin, which gives a slot from 285 to 305.
QRect TableViewCell::accessoryRect() const
{
    const int w = accessoryWidth();
    if (w == 0)
        return {};
    const int right = width() - (m_reorderShown ? kEditingControlWidth : 0) - kCellMargin;
    return QRect(right - (w - kCellMargin), 0, w - kCellMargin, height());
}

// Lays out immediately, not at the next event, so geometry is current when a setter returns. Calls
// made while a layout is running are dropped, which stops a view changed by the layout from
// starting another.
void TableViewCell::setNeedsLayout()
{
    if (!m_inLayout)
        layoutSubviews();
}

void TableViewCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void TableViewCell::layoutSubviews()
{
    // Repeated here because resizeEvent comes straight in, without passing setNeedsLayout.
    if (m_inLayout)
        return;
    m_inLayout = true;
    const int w = width();
    const int h = height();
    // Takes the current swipe offset, so that a layout in the middle of a swipe does not snap the
    // row shut.
    m_body->setGeometry(int(std::round(m_swipeOffset)), 0, w, h);
    if (m_backgroundView)
        m_backgroundView->setGeometry(0, 0, w, h);
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setGeometry(0, 0, w, h);
    const int left = m_editing && m_editingStyle != EditingStyle::None ? kEditingControlWidth : 0;
    int right = w - (m_reorderShown ? kEditingControlWidth : 0);
    const int accessory = accessoryWidth();
    right -= accessory;
    // In a very narrow row the controls can need more than the width; the content then shrinks to
    // 0 instead of going negative.
    m_contentView->setGeometry(left, 0, std::max(0, right - left), h);
    if (m_accessoryView) {
        m_accessoryView->setVisible(!m_editing);
        // A view the screen sized keeps its size; otherwise it takes the size it asks for.
        const QSize size
            = (m_accessoryView->testAttribute(Qt::WA_Resized) ? m_accessoryView->size() : m_accessoryView->sizeHint())
                  .boundedTo(QSize(w, h));
        const QRect box = accessoryRect();
        // QRect::right() is the last pixel inside, hence the + 1: a slot ending at 305 reports
        // 304, and a view 50 wide starts at 255. The view is centred vertically.
        m_accessoryView->setGeometry(
            box.right() + 1 - size.width(), (h - size.height()) / 2, size.width(), size.height());
    }
    // Must follow the content view's setGeometry, since the labels are placed by its new width and
    // height.
    layoutStandardLabels();
    if (m_swipeActions)
        m_swipeActions->lower();
    m_body->update();
    m_inLayout = false;
}

// Places the image and labels in the content view's coordinates. The image comes first, as its
// scaled width decides where the text starts.
void TableViewCell::layoutStandardLabels()
{
    const int w = m_contentView->width();
    const int h = m_contentView->height();
    int x = kCellMargin;
    if (m_imageView) {
        const QSize hint = m_imageView->sizeHint();
        if (!hint.isEmpty()) {
            // Shrinks to fit but never enlarges. In a row 44 high, a 60 by 60 image is fitted into
            // 44 by 40 and becomes 40 by 40, so the text starts at 15 + 40 + 15 = 70.
            const QSize size
                = hint.scaled(QSize(std::min(hint.width(), h), std::min(hint.height(), h - 4)), Qt::KeepAspectRatio);
            m_imageView->setGeometry(kCellMargin, (h - size.height()) / 2, size.width(), size.height());
            m_imageView->show();
            x = kCellMargin + size.width() + kCellMargin;
        } else {
            // Without an image the view takes no room and the text starts at the plain margin.
            m_imageView->setGeometry(0, 0, 0, 0);
        }
    }
    const int available = std::max(0, w - x - kCellMargin);
    // A label that is missing or empty counts as 0 high, so a subtitle row with no detail text
    // centres its title alone.
    auto heightOf = [](QLabel* label, int width) {
        if (!label || label->text().isEmpty())
            return 0;
        return label->wordWrap() ? label->heightForWidth(width) : label->sizeHint().height();
    };
    switch (m_style) {
    case CellStyle::Default:
        if (m_textLabel)
            m_textLabel->setGeometry(x, 0, available, h);
        break;
    case CellStyle::Subtitle: {
        const int th = heightOf(m_textLabel, available);
        const int dh = heightOf(m_detailTextLabel, available);
        // Centres the two labels as one block: heights of 20 and 16 in a row of 60 put the title
        // at 12 and the detail at 32.
        const int top = (h - th - dh) / 2;
        if (m_textLabel)
            m_textLabel->setGeometry(x, top, available, th);
        if (m_detailTextLabel)
            m_detailTextLabel->setGeometry(x, top + th, available, dh);
        break;
    }
    case CellStyle::Value1: {
        // The detail text gets its full width first and the title what is left. With 255 available
        // and a detail of 60, the title has 255 - 60 - 8 = 187; with no detail the gap of 8 goes
        // too.
        const int dw = m_detailTextLabel && !m_detailTextLabel->text().isEmpty()
            ? std::min(available, m_detailTextLabel->sizeHint().width())
            : 0;
        if (m_detailTextLabel) {
            m_detailTextLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_detailTextLabel->setGeometry(x + available - dw, 0, dw, h);
        }
        if (m_textLabel)
            m_textLabel->setGeometry(x, 0, std::max(0, available - dw - (dw > 0 ? 8 : 0)), h);
        break;
    }
    case CellStyle::Value2: {
        // A fixed column for the title keeps the details of successive rows aligned. With 255
        // available from 15, the title fills 15 to 82 and the detail 88 to 270.
        const int column = std::min(available, 67);
        if (m_textLabel) {
            m_textLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_textLabel->setGeometry(x, 0, column, h);
        }
        if (m_detailTextLabel)
            m_detailTextLabel->setGeometry(x + column + 6, 0, std::max(0, available - column - 6), h);
        break;
    }
    }
}

// Measures the height the row needs at the given width without moving anything; the height passed
// in is not used and the width comes back unchanged. The result depends on the texts, image,
// accessory and editing state at the time, so the cell has to be filled before it is measured.
QSizeF TableViewCell::sizeThatFits(QSizeF size)
{
    const double width = size.width();
    int contentWidth = int(width) - accessoryWidth() - (m_editing ? kEditingControlWidth : 0)
        - (m_reorderShown ? kEditingControlWidth : 0);
    contentWidth = std::max(0, contentWidth);
    // A Qt layout installed on the content view decides the height alone: the standard labels and
    // the default minimum height are then ignored, and 1 is the least returned.
    if (QLayout* layout = m_contentView->layout()) {
        const int h = layout->hasHeightForWidth() ? layout->totalHeightForWidth(contentWidth)
                                                  : layout->totalSizeHint().height();
        return { width, double(std::max(h, 1)) };
    }
    int x = kCellMargin;
    if (m_imageView && !m_imageView->sizeHint().isEmpty())
        x += m_imageView->sizeHint().width() + kCellMargin;
    // At least 1, so that a wrapping label is never asked for its height at a width of 0 or less.
    const int available = std::max(1, contentWidth - x - kCellMargin);
    auto heightOf = [](QLabel* label, int w) {
        if (!label || label->text().isEmpty())
            return 0;
        return label->wordWrap() ? label->heightForWidth(w) : label->sizeHint().height();
    };
    int h = 0;
    // Stacked labels add their heights, labels side by side need the taller one.
    if (m_style == CellStyle::Subtitle)
        h = heightOf(m_textLabel, available) + heightOf(m_detailTextLabel, available);
    else
        h = std::max(heightOf(m_textLabel, available), heightOf(m_detailTextLabel, available));
    // Subtitle labels of 40 and 30 ask for 92, and layout then leaves 11 above and below them.
    // Short text falls back to the default height.
    return { width, double(std::max(kDefaultHeight, h + 22)) };
}

// Clears what belonged to the old row's interaction. Texts, image, accessory and colours stay as
// they were, so the code that fills the cell for its next row must set them again, empty values
// included.
void TableViewCell::prepareForReuse()
{
    setHighlighted(false);
    setSelected(false);
    clearSwipeActions();
}

void TableViewCell::setSwipeOffset(double offset)
{
    if (m_swipeOffset == offset)
        return;
    m_swipeOffset = offset;
    // Moves the body without a layout, as no size changes while the finger drags. A negative
    // offset slides the row left and uncovers its right side.
    m_body->move(int(std::round(offset)), 0);
}

QWidget* TableViewCell::swipeActionsContainer()
{
    if (!m_swipeActions) {
        // A child of the cell, not of the body, so that it stays in place while the body slides.
        // Its size and visibility are left to the caller.
        m_swipeActions = new QWidget(this);
        m_swipeActions->setObjectName(QStringLiteral("swipeActions"));
        m_swipeActions->lower();
    }
    return m_swipeActions;
}

void TableViewCell::clearSwipeActions()
{
    setSwipeOffset(0);
    if (m_swipeActions) {
        // Deletion waits for the event loop, because the call may come from a button inside the
        // container whose handler is still running. Hiding takes it off the screen at once, and
        // the null pointer makes the next swipe build a new container.
        m_swipeActions->deleteLater();
        m_swipeActions->hide();
        m_swipeActions = nullptr;
    }
}

} // namespace sv
