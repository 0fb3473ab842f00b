/*
 * Holds what the detail rows share: a palette, label styling and a cell that fills its background
 * and lays itself out on every resize. A label's colour and alpha are stored on the label as
 * dynamic properties, and apply() combines them into its palette, so either can change without
 * losing the other. Rows derive from the cell, create their labels and separators with the helpers
 * here and place them in layoutSubviews().
 */
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailCell.h>

#include <Platform/UI/AttributedString.h>
#include <Platform/UI/LiveLabel.h>

#include <QLabel>
#include <QPainter>

namespace PlaneDetailPalette {

// Made once on first use and shared by every row.
const QColor& expandedCellBackgroundColor()
{
    static const QColor colour(89, 119, 230);
    return colour;
}

const QColor& expandedCellTitleColor()
{
    static const QColor colour = QColor::fromRgbF(1, 1, 1, 0.75f);
    return colour;
}

const QColor& expandedCellValueColor()
{
    static const QColor colour(Qt::white);
    return colour;
}

const QColor& expandedCellSeparatorColor()
{
    static const QColor colour(103, 133, 243);
    return colour;
}

const QColor& separatorGrey()
{
    static const QColor colour(245, 245, 245);
    return colour;
}

const QColor& titleColor()
{
    static const QColor colour(138, 147, 160);
    return colour;
}

const QColor& valueColor()
{
    static const QColor colour(36, 41, 51);
    return colour;
}

const QColor& dimmedColor()
{
    static const QColor colour(142, 142, 147);
    return colour;
}

} // namespace PlaneDetailPalette

namespace DetailLabelStyle {

namespace {

constexpr const char* kColourProperty = "detailTextColor";
constexpr const char* kAlphaProperty = "detailAlpha";

double storedAlpha(const QWidget* label)
{
    const QVariant value = label ? label->property(kAlphaProperty) : QVariant();
    // A label whose alpha was never set counts as fully opaque, and so does a null one.
    return value.isValid() ? value.toDouble() : 1.0;
}

void apply(QWidget* label)
{
    // Starts from the stored colour, not from the palette, so dimming does not add up: a colour of
    // alpha 0.75 on a label of alpha 0.5 is drawn at 0.375 however often this runs.
    QColor colour = textColor(label);
    colour.setAlphaF(float(colour.alphaF() * storedAlpha(label)));
    QPalette palette = label->palette();
    // Setting a palette makes the label repaint, so an unchanged refresh ends here.
    if (palette.color(QPalette::WindowText) == colour)
        return;
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label->setPalette(palette);
}

} // namespace

void setTextColor(QWidget* label, const QColor& colour)
{
    if (!label)
        return;
    label->setProperty(kColourProperty, colour);
    apply(label);
}

QColor textColor(const QWidget* label)
{
    // This is the colour as it was set, without the label's alpha; black stands in until one is
    // set.
    const QVariant value = label ? label->property(kColourProperty) : QVariant();
    return value.isValid() ? value.value<QColor>() : QColor(Qt::black);
}

void setAlpha(QLabel* label, double alpha)
{
    if (!label)
        return;
    // Out-of-range values are limited before they are stored, so 1.4 is kept as 1 and alpha()
    // reads back 1.
    label->setProperty(kAlphaProperty, std::clamp(alpha, 0.0, 1.0));
    apply(label);
}

double alpha(const QLabel* label)
{
    return storedAlpha(label);
}

void setText(QLabel* label, const QString& text)
{
    if (label && label->text() != text)
        label->setText(text);
}

void setText(sv::LiveLabel* label, const QString& text)
{
    if (label)
        label->setText(text);
}

QFont pixelFont(int pixelSize)
{
    // A default QFont is the application's font. A size in pixels, unlike one in points, does not
    // depend on the screen's resolution in dots per inch.
    QFont font;
    font.setPixelSize(pixelSize);
    return font;
}

QFont pixelFont(int pixelSize, QFont::Weight weight)
{
    QFont font = pixelFont(pixelSize);
    font.setWeight(weight);
    return font;
}

sv::AttributedLabel* makeAttributedLabel(
    QWidget* parent, const QFont& font, const QColor& colour, Qt::Alignment alignment)
{
    auto* label = new sv::AttributedLabel(parent);
    label->setFont(font);
    label->setTextAlignment(alignment | Qt::AlignVCenter);
    label->setTextColor(colour);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace DetailLabelStyle

PlaneDetailCell::PlaneDetailCell(QWidget* parent)
    : sv::CollectionViewCell({}, parent)
{
    // The rows put their views on the cell itself; the empty content view must not take their
    // clicks.
    contentView()->setAttribute(Qt::WA_TransparentForMouseEvents);
    contentView()->hide();
}

void PlaneDetailCell::setBackgroundColor(const QColor& colour)
{
    if (m_backgroundColor == colour)
        return;
    m_backgroundColor = colour;
    update();
}

void PlaneDetailCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The call is virtual and comes after the cell has its new size, so a row can compute its
    // layout from width() and height().
    layoutSubviews();
}

void PlaneDetailCell::paintEvent(QPaintEvent*)
{
    // A fully transparent background paints nothing and leaves what lies behind the cell in view.
    if (m_backgroundColor.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColor);
}

QWidget* PlaneDetailCell::makeSeparator(QWidget* parent, const QColor& colour)
{
    auto* separator = new QWidget(parent);
    // A plain child QWidget paints no background by itself; auto-fill makes it paint its palette's
    // Window colour. The line has no geometry yet: the row places it.
    separator->setAutoFillBackground(true);
    setSeparatorColor(separator, colour);
    return separator;
}

void PlaneDetailCell::setSeparatorColor(QWidget* separator, const QColor& colour)
{
    QPalette palette = separator->palette();
    // Window is the role that auto-fill paints and separatorColorOf() reads, so the three must
    // keep to the same one.
    palette.setColor(QPalette::Window, colour);
    separator->setPalette(palette);
}

QColor PlaneDetailCell::separatorColorOf(const QWidget* separator)
{
    return separator->palette().color(QPalette::Window);
}
