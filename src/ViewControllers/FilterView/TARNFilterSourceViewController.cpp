#include <ViewControllers/FilterView/TARNFilterSourceViewController.h>

#include <Application/TARNFilterDetail.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/TableView.h>
#include <Platform/UI/TruncatingLabel.h>
#include <TARNUI/TARNCheckCellSubtitle.h>
#include <TARNUI/ToggleButton.h>

#include <QLabel>

namespace {

const QString kCheckCell = QStringLiteral("TARNCheckCell");

// The rows in order with the bits a row that is off sets.
struct SourceRow {
    const char* label;
    int32_t bits;
};
constexpr SourceRow kRows[] = {
    { "ADS-B", TARNFilterSourceADSB },
    { "FAA", TARNFilterSourceFAA },
    { "MLAT", TARNFilterSourceMLAT },
    { "FLARM", TARNFilterSourceFLARM },
    { "Estimated", TARNFilterSourceEstimated },
};

} // namespace

TARNFilterSourceCell::TARNFilterSourceCell(CellStyle style, const QString& reuseIdentifier, QWidget* parent)
    : sv::TableViewCell(style, reuseIdentifier, parent)
    , m_titleLabel(new sv::TruncatingLabel(contentView()))
    , m_detailLabel(new sv::TruncatingLabel(contentView()))
{
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_detailLabel->setObjectName(QStringLiteral("detailLabel"));
    m_detailLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette palette = m_detailLabel->palette();
    palette.setColor(QPalette::WindowText, QColor(142, 142, 147));
    m_detailLabel->setPalette(palette);
}

void TARNFilterSourceCell::layoutSubviews()
{
    sv::TableViewCell::layoutSubviews();
    const QRect bounds = contentView()->rect().adjusted(15, 0, -8, 0);
    const int titleWidth = std::min(bounds.width(), m_titleLabel->sizeHint().width());
    m_titleLabel->setGeometry(bounds.x(), bounds.y(), titleWidth, bounds.height());
    m_detailLabel->setGeometry(
        bounds.x() + titleWidth + 8, bounds.y(), std::max(0, bounds.width() - titleWidth - 8), bounds.height());
}

TARNFilterSourceViewController::TARNFilterSourceViewController(int32_t mask, QObject* parent)
    : TARNBaseTableViewController(sv::TableView::Style::Plain, parent)
    , m_sourceStates(statesForMask(mask))
{
    setObjectName(QStringLiteral("TARNFilterSourceViewController"));
    setTitle(sv::localizedString("Source"));
}

TARNFilterSourceViewController::SourceStates TARNFilterSourceViewController::statesForMask(int32_t mask)
{
    SourceStates states;
    for (const SourceRow& row : kRows)
        states.append({ QString::fromLatin1(row.label), (mask & row.bits) ? 0 : 1 });
    return states;
}

int32_t TARNFilterSourceViewController::maskForStates(const SourceStates& states)
{
    int32_t mask = 0;
    for (qsizetype i = 0; i < states.size() && i < qsizetype(std::size(kRows)); ++i) {
        if (!states[i].second)
            mask |= kRows[i].bits;
    }
    return mask;
}

void TARNFilterSourceViewController::viewDidLoad()
{
    TARNBaseTableViewController::viewDidLoad();
    navigationItem()->setRightBarButtonItem(new sv::BarButtonItem(
        sv::localizedString("Done"), sv::BarButtonItem::Style::Done, [this] { donePressed(); }, this));
    tableView()->registerClassForCellReuseIdentifier<TARNCheckCell>(kCheckCell);
    tableView()->setTableFooterView(new QWidget);
}

int TARNFilterSourceViewController::tableViewNumberOfRowsInSection(sv::TableView& tableView, int section)
{
    Q_UNUSED(tableView);
    Q_UNUSED(section);
    return int(m_sourceStates.size());
}

sv::TableViewCell* TARNFilterSourceViewController::tableViewCellForRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    auto* cell
        = static_cast<TARNCheckCell*>(tableView.dequeueReusableCellWithIdentifierForIndexPath(kCheckCell, indexPath));
    cell->setSelectionStyle(sv::TableViewCell::SelectionStyle::None);
    const auto& state = m_sourceStates.at(indexPath.row());
    cell->titleLabel()->setText(state.first);
    cell->toggleButton()->setSelected(state.second != 0);
    // Taps anywhere on the row go to the table, which flips the row.
    cell->toggleButton()->setAttribute(Qt::WA_TransparentForMouseEvents);
    return cell;
}

void TARNFilterSourceViewController::tableViewDidSelectRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, false);
    auto& state = m_sourceStates[indexPath.row()];
    state.second = state.second ? 0 : 1;
    if (auto* cell = qobject_cast<TARNCheckCell*>(tableView.cellForRowAtIndexPath(indexPath)))
        cell->toggleButton()->toggle();
}

void TARNFilterSourceViewController::donePressed()
{
    if (TARNFilterSourceDelegate* delegate = m_delegate.get())
        delegate->didUpdateFilterSourcesWithValue(maskForStates(m_sourceStates));
    if (sv::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
