/*
 * Builds, fills, colours and lays out table cells that show one, two or three titles, each over
 * its value. The constructors create the child widgets with buttons disabled and image views
 * hidden; the owner then fills a cell through setColumnValue or setValue, which share showValue
 * for the present and the missing case. Where a cell can expand, setExpanded stores the state and
 * recolours through applyColours. prepareForReuse clears what the last row left behind before the
 * next fill, and layoutSubviews places the widgets from the cell's present size. The two smaller
 * cells borrow the three-column cell's insets and offsets, so a change there moves all three.
 */
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailColumnCells.h>

#include <Platform/UI/Button.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/Localization.h>
#include <TARNUI/TARNLabel.h>

#include <QFontMetricsF>
#include <QLabel>

using namespace DetailLabelStyle;

namespace DetailColumnStyle {

QFont titleFont()
{
    return pixelFont(12);
}

QFont valueFont()
{
    return pixelFont(16, QFont::DemiBold);
}

QString unknownText()
{
    return sv::localizedString("Unknown");
}

} // namespace DetailColumnStyle

namespace {

constexpr double kMissingAlpha = 0.25;

// The button starts disabled, so a column does not react to clicks until setColumnHelpText or the
// owner enables it.
sv::Button* makeColumnButton(QWidget* parent)
{
    auto* button = new sv::Button(sv::Button::Type::Custom, parent);
    button->setEnabled(false);
    return button;
}

// Starts hidden, and the three-column layout tests that flag to decide how much room the texts
// get. A named image is made a template, so that its colour comes from the tint and not from its
// own pixels.
sv::ImageView* makeImageView(QWidget* parent, const char* image = nullptr)
{
    auto* view = new sv::ImageView(parent);
    view->setContentMode(sv::ContentMode::ScaleAspectFit);
    if (image)
        view->setImage(sv::imageWithRenderingMode(
            sv::imageNamed(QString::fromLatin1(image)), sv::ImageRenderingMode::AlwaysTemplate));
    view->hide();
    return view;
}

// Shows a column's value, or its dimmed "Unknown".
void showValue(QLabel* title, QLabel* value, const std::optional<QString>& text, const QColor& titleColour,
    const QColor& valueColour, bool recolour)
{
    // A missing value is nullopt, not an empty string: an empty string counts as a value and is
    // shown as such. The dimming happens whatever `recolour` says.
    if (!text) {
        setAlpha(title, kMissingAlpha);
        setAlpha(value, kMissingAlpha);
        setTextColor(title, PlaneDetailPalette::dimmedColor());
        setTextColor(value, PlaneDetailPalette::dimmedColor());
        setText(value, DetailColumnStyle::unknownText());
        return;
    }
    setText(value, *text);
    setAlpha(title, 1);
    setAlpha(value, 1);
    // Without `recolour` the labels keep the colours they have, so a cell showing its expanded
    // colours is not set back by a new value. The opacity is restored in both cases.
    if (recolour) {
        setTextColor(title, titleColour);
        setTextColor(value, valueColour);
    }
}

} // namespace

// --- Three columns ---

PlaneDetailThreeColumnCell::PlaneDetailThreeColumnCell(QWidget* parent)
    : PlaneDetailCell(parent)
    , m_titleColor(PlaneDetailPalette::titleColor())
    , m_valueColor(PlaneDetailPalette::valueColor())
    , m_originalBackgroundColor(Qt::white)
    , m_separatorColor(PlaneDetailPalette::separatorGrey())
{
    // The widgets take the cell as their parent, so Qt deletes them with it and the Column struct
    // holds plain pointers.
    for (Column& column : m_columns) {
        column.title = makeLabel<TARNLabel>(this, DetailColumnStyle::titleFont(), m_titleColor);
        column.value = DetailColumnStyle::makeValueLabel(this, m_valueColor);
        column.accessory = makeImageView(this);
        column.button = makeColumnButton(this);
    }
    m_columnThreeChevron = makeImageView(this, "chevron");
    m_topSeparator = makeSeparator(this, m_separatorColor);
    m_topSeparator->hide();
    m_bottomSeparator = makeSeparator(this, m_separatorColor);
}

// Columns count from 1 while the array counts from 0. This and the next three accessors return
// null for any number outside 1 to 3, so a caller with a computed column must check the result.
TARNLabel* PlaneDetailThreeColumnCell::columnTitle(int column) const
{
    return column >= 1 && column <= 3 ? m_columns[column - 1].title : nullptr;
}

QLabel* PlaneDetailThreeColumnCell::columnValue(int column) const
{
    return column >= 1 && column <= 3 ? m_columns[column - 1].value : nullptr;
}

sv::Button* PlaneDetailThreeColumnCell::columnButton(int column) const
{
    return column >= 1 && column <= 3 ? m_columns[column - 1].button : nullptr;
}

sv::ImageView* PlaneDetailThreeColumnCell::columnAccessoryView(int column) const
{
    return column >= 1 && column <= 3 ? m_columns[column - 1].accessory : nullptr;
}

void PlaneDetailThreeColumnCell::setColumnValue(
    int column, const QString& title, const std::optional<QString>& value, const std::optional<QString>& truncatedTitle)
{
    if (column < 1 || column > 3)
        return;
    const Column& target = m_columns[column - 1];
    target.title->setTextTruncatedText(title, truncatedTitle);
    // Writes the collapsed colours even while the cell is expanded. An expanded cell therefore
    // needs setExpanded(true) again after its values are set.
    showValue(target.title, target.value, value, m_titleColor, m_valueColor, true);
}

void PlaneDetailThreeColumnCell::setColumnHelpText(
    int column, int tag, QObject* context, std::function<void(QWidget*)> action)
{
    if (column < 1 || column > 3)
        return;
    sv::Button* button = m_columns[column - 1].button;
    // The action receives the button itself and can read this property from it to tell which help
    // was asked for.
    button->setProperty("tag", tag);
    button->setEnabled(true);
    // Adds a target without removing an earlier one; prepareForReuse drops them all before the
    // cell serves another row. The lambda owns the action, and an empty action makes the click do
    // nothing.
    button->addTarget(context, sv::ControlEvent::TouchUpInside, [action = std::move(action)](sv::Control* sender) {
        if (action)
            action(sender);
    });
}

void PlaneDetailThreeColumnCell::setExpanded(bool expanded)
{
    m_expanded = expanded;
    applyColours();
}

// Recolours all columns, including one that reads "Unknown": its grey gives way to the normal or
// expanded colours, but its reduced opacity stays, so it still looks dimmed.
void PlaneDetailThreeColumnCell::applyColours()
{
    using namespace PlaneDetailPalette;
    for (const Column& column : m_columns) {
        setTextColor(column.title, m_expanded ? expandedCellTitleColor() : m_titleColor);
        setTextColor(column.value, m_expanded ? expandedCellValueColor() : m_valueColor);
        // A default QColor is invalid, so the collapsed cell passes no tint of its own.
        sv::setTintColor(column.accessory, m_expanded ? expandedCellTitleColor() : QColor());
    }
    sv::setTintColor(m_columnThreeChevron, m_expanded ? expandedCellTitleColor() : QColor());
    setSeparatorColor(m_topSeparator, m_expanded ? expandedCellSeparatorColor() : m_separatorColor);
    setSeparatorColor(m_bottomSeparator, m_expanded ? expandedCellSeparatorColor() : m_separatorColor);
    setBackgroundColor(m_expanded ? expandedCellBackgroundColor() : m_originalBackgroundColor);
}

// Resets looks, visibility and buttons but leaves the texts, which stay until the next
// setColumnValue.
void PlaneDetailThreeColumnCell::prepareForReuse()
{
    PlaneDetailCell::prepareForReuse();
    for (const Column& column : m_columns) {
        // Without this a reused cell would still run the previous row's help action.
        column.button->removeAllTargets();
        column.button->setEnabled(false);
        // Setting an invalid QVariant removes a dynamic property in Qt, so no old tag remains to
        // be read.
        column.button->setProperty("tag", QVariant());
        column.title->show();
        column.value->show();
    }
    m_columnThreeChevron->hide();
    for (const Column& column : m_columns) {
        setAlpha(column.title, 1);
        setAlpha(column.value, 1);
        column.accessory->hide();
        column.accessory->setRotation(0);
    }
    // Also puts the title, value, tint and separator colours back, through applyColours.
    setExpanded(false);
    m_topSeparator->hide();
    m_bottomSeparator->show();
    setBackgroundColor(Qt::white);
}

// Reads whether the accessories and the chevron are hidden, so showing or hiding one needs another
// layout pass before the texts make or regain room. At a width of 375 the columns are (375 - 15) /
// 3 = 120 wide and start at 15, 135 and 255.
void PlaneDetailThreeColumnCell::layoutSubviews()
{
    const double width = this->width();
    const double columnWidth = (width - kSideInset) / 3;
    for (int i = 0; i < 3; ++i) {
        const Column& column = m_columns[i];
        const double left = kSideInset + i * columnWidth;
        // The third column leaves room for its chevron only while it shows.
        const double textWidth = columnWidth - (i == 2 && !m_columnThreeChevron->isHidden() ? 30 : 10);
        const double accessorySize = 14;
        column.accessory->setGeometry(
            QRectF(left, kValueTop + (kValueHeight - accessorySize) / 2 + 1, accessorySize, accessorySize).toRect());
        // A visible accessory pushes the value right by 14 + 5 = 19 and narrows it by the same
        // amount, so the right edge stays put: a 110 wide value becomes 91. isHidden tells of the
        // view's own flag, so it also works while the cell itself is not on screen yet.
        const bool accessoryBesideValue = !column.accessory->isHidden();
        column.title->setGeometry(QRectF(left, kTitleTop, textWidth, kTitleHeight).toRect());
        column.value->setGeometry(QRectF(left + (accessoryBesideValue ? accessorySize + 5 : 0), kValueTop,
            textWidth - (accessoryBesideValue ? accessorySize + 5 : 0), kValueHeight)
                                      .toRect());
        // The buttons tile the row without overlap, at width 375 from 10 to 130, 130 to 250 and
        // 250 to 370. Raising them puts them above the labels, so a click anywhere in the column
        // reaches the button.
        column.button->setGeometry(QRectF(left - 5, 0, columnWidth, height()).toRect());
        column.button->raise();
    }
    // At width 375 the chevron starts at 350, just past the third column's text, which ends at 255
    // + 90 = 345 while the chevron shows.
    m_columnThreeChevron->setGeometry(QRectF(width - 25, (height() - 12) / 2, 12, 12).toRect());
    m_topSeparator->setGeometry(0, 0, int(width), 1);
    m_bottomSeparator->setGeometry(0, height() - 1, int(width), 1);
}

// --- Two columns ---

PlaneDetailTwoColumnCell::PlaneDetailTwoColumnCell(QWidget* parent)
    : PlaneDetailCell(parent)
    , m_titleColor(PlaneDetailPalette::titleColor())
    , m_valueColor(PlaneDetailPalette::valueColor())
{
    for (int i = 0; i < 2; ++i) {
        m_titles[i] = makeLabel(this, DetailColumnStyle::titleFont(), m_titleColor);
        m_values[i] = DetailColumnStyle::makeValueLabel(this, m_valueColor);
    }
    m_columnTwoChevron = makeImageView(this, "chevron");
    m_columnTwoButton = makeColumnButton(this);
    m_separator = makeSeparator(this, PlaneDetailPalette::separatorGrey());
}

void PlaneDetailTwoColumnCell::setColumnValue(int column, const QString& title, const std::optional<QString>& value)
{
    if (column < 1 || column > 2)
        return;
    setText(m_titles[column - 1], title);
    showValue(m_titles[column - 1], m_values[column - 1], value, m_titleColor, m_valueColor, true);
}

// The colours are restored as well as the opacity, because a missing value changes both. The
// button loses its targets so that the last row's link cannot fire.
void PlaneDetailTwoColumnCell::prepareForReuse()
{
    PlaneDetailCell::prepareForReuse();
    m_columnTwoButton->removeAllTargets();
    m_columnTwoButton->setEnabled(false);
    for (int i = 0; i < 2; ++i) {
        setAlpha(m_titles[i], 1);
        setAlpha(m_values[i], 1);
        setTextColor(m_titles[i], m_titleColor);
        setTextColor(m_values[i], m_valueColor);
    }
    setBackgroundColor(Qt::white);
}

void PlaneDetailTwoColumnCell::layoutSubviews()
{
    using Three = PlaneDetailThreeColumnCell;
    const double width = this->width();
    // The type may be long: the first column takes two thirds.
    const double firstWidth = (width - Three::kSideInset) * 2 / 3;
    // At width 375 the first column is 360 * 2 / 3 = 240 wide and the second starts at 255. The
    // second one's texts stop 30 short of the edge whether or not the chevron shows, unlike in the
    // three-column cell.
    const double secondLeft = Three::kSideInset + firstWidth;
    m_titles[0]->setGeometry(
        QRectF(Three::kSideInset, Three::kTitleTop, firstWidth - 10, Three::kTitleHeight).toRect());
    m_values[0]->setGeometry(
        QRectF(Three::kSideInset, Three::kValueTop, firstWidth - 10, Three::kValueHeight).toRect());
    m_titles[1]->setGeometry(
        QRectF(secondLeft, Three::kTitleTop, width - secondLeft - 30, Three::kTitleHeight).toRect());
    m_values[1]->setGeometry(
        QRectF(secondLeft, Three::kValueTop, width - secondLeft - 30, Three::kValueHeight).toRect());
    m_columnTwoChevron->setGeometry(QRectF(width - 25, (height() - 12) / 2, 12, 12).toRect());
    // The button covers the second column alone, from 5 before its text to the cell's right edge.
    m_columnTwoButton->setGeometry(QRectF(secondLeft - 5, 0, width - secondLeft + 5, height()).toRect());
    m_columnTwoButton->raise();
    m_separator->setGeometry(0, height() - 1, int(width), 1);
}

// --- One column ---

PlaneDetailSingleColumnCell::PlaneDetailSingleColumnCell(QWidget* parent)
    : PlaneDetailCell(parent)
    , m_titleColor(PlaneDetailPalette::titleColor())
    , m_valueColor(PlaneDetailPalette::valueColor())
    , m_separatorColor(PlaneDetailPalette::separatorGrey())
    , m_originalBackgroundColor(Qt::white)
{
    m_titleLabel = makeLabel(this, DetailColumnStyle::titleFont(), m_titleColor);
    m_valueLabel = makeLabel(this, DetailColumnStyle::valueFont(), m_valueColor);
    m_valueLabel->setWordWrap(true);
    // Top alignment keeps the first line right under the title when the label is taller than its
    // text.
    m_valueLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_separator = makeSeparator(this, m_separatorColor);
}

void PlaneDetailSingleColumnCell::setValue(const QString& title, const std::optional<QString>& value)
{
    setText(m_titleLabel, title);
    // Passes false for `recolour`, so a present value keeps the colours that setExpanded or
    // prepareForReuse last gave the labels.
    showValue(m_titleLabel, m_valueLabel, value, m_titleColor, m_valueColor, false);
}

void PlaneDetailSingleColumnCell::setExpanded(bool expanded)
{
    m_expanded = expanded;
    applyColours();
}

void PlaneDetailSingleColumnCell::applyColours()
{
    using namespace PlaneDetailPalette;
    setTextColor(m_titleLabel, m_expanded ? expandedCellTitleColor() : m_titleColor);
    setTextColor(m_valueLabel, m_expanded ? expandedCellValueColor() : m_valueColor);
    setSeparatorColor(m_separator, m_expanded ? expandedCellSeparatorColor() : m_separatorColor);
    setBackgroundColor(m_expanded ? expandedCellBackgroundColor() : m_originalBackgroundColor);
}

int PlaneDetailSingleColumnCell::preferredMaxLayoutWidth() const
{
    // Never negative: a cell 12 wide gives 0 and not -8.
    return std::max(0, width() - 20);
}

double PlaneDetailSingleColumnCell::heightForWidth(double width) const
{
    using Three = PlaneDetailThreeColumnCell;
    const QFontMetricsF metrics(m_valueLabel->font());
    // Must stay the same expression as in layoutSubviews, or the text would wrap differently from
    // how it was measured. It comes to width - 25, so 350 at a width of 375, and at least 1 for
    // very narrow cells.
    const double valueWidth = std::max(1.0, width - 20 - Three::kSideInset + 10);
    const QRectF text = metrics.boundingRect(QRectF(0, 0, valueWidth, 1.0e6), Qt::TextWordWrap, m_valueLabel->text());
    // A single line takes at least 21, giving 27 + 21 + 10 = 58. A text measured at 40 gives 27 +
    // 40 + 10 = 77.
    return Three::kValueTop + std::max(Three::kValueHeight, std::ceil(text.height())) + 10;
}

void PlaneDetailSingleColumnCell::prepareForReuse()
{
    PlaneDetailCell::prepareForReuse();
    setAlpha(m_titleLabel, 1);
    setAlpha(m_valueLabel, 1);
    // setValue does not recolour a present value, so without these two lines a cell that last read
    // "Unknown" would show its next value in grey.
    setTextColor(m_titleLabel, m_titleColor);
    setTextColor(m_valueLabel, m_valueColor);
    setBackgroundColor(Qt::white);
    setSeparatorColor(m_separator, PlaneDetailPalette::separatorGrey());
}

void PlaneDetailSingleColumnCell::layoutSubviews()
{
    using Three = PlaneDetailThreeColumnCell;
    const double width = this->width();
    const double valueWidth = std::max(1.0, width - 20 - Three::kSideInset + 10);
    m_titleLabel->setGeometry(
        QRectF(Three::kSideInset, Three::kTitleTop, width - Three::kSideInset - 10, Three::kTitleHeight).toRect());
    // Takes off 8 below the value where heightForWidth added 10, so the label gets 2 more than the
    // measured text: at a height of 77 it is 77 - 27 - 8 = 42 for a text of 40.
    m_valueLabel->setGeometry(
        QRectF(Three::kSideInset, Three::kValueTop, valueWidth, height() - Three::kValueTop - 8).toRect());
    m_separator->setGeometry(0, height() - 1, int(width), 1);
}
