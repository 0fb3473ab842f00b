#pragma once

#include <Platform/UI/TableViewCell.h>
#include <Platform/UI/WeakDelegate.h>
#include <TARNUI/TARNBaseTableViewController.h>

#include <QList>
#include <QPair>
#include <QPointer>

#include <cstdint>

class QLabel;

class TARNFilterSourceDelegate {
public:
    virtual ~TARNFilterSourceDelegate() = default;
    // The sources the user left switched off, as a source mask.
    virtual void didUpdateFilterSourcesWithValue(int32_t mask) = 0;
};

// The editor's "Sources" row: a title and the summary of the admitted sources.
class TARNFilterSourceCell : public sv::TableViewCell {
    Q_OBJECT
public:
    explicit TARNFilterSourceCell(
        CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {}, QWidget* parent = nullptr);
    [[nodiscard]] QLabel* titleLabel() const { return m_titleLabel; }
    [[nodiscard]] QLabel* detailLabel() const { return m_detailLabel; }
    void layoutSubviews() override;

private:
    QLabel* m_titleLabel = nullptr;
    QLabel* m_detailLabel = nullptr;
};

// The five sources of live positions as rows with toggles; a row is on when its source is
// admitted. Done hands the new mask to the delegate and leaves; going back hands nothing.
class TARNFilterSourceViewController : public TARNBaseTableViewController {
    Q_OBJECT
public:
    // The label of each row and whether it is on (1) or off (0).
    using SourceStates = QList<QPair<QString, int>>;

    explicit TARNFilterSourceViewController(int32_t mask, QObject* parent = nullptr);

    [[nodiscard]] TARNFilterSourceDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(TARNFilterSourceDelegate* delegate) { m_delegate = delegate; }
    [[nodiscard]] const SourceStates& sourceStates() const { return m_sourceStates; }

    [[nodiscard]] static SourceStates statesForMask(int32_t mask);
    [[nodiscard]] static int32_t maskForStates(const SourceStates& states);

    void donePressed();

    int tableViewNumberOfRowsInSection(sv::TableView& tableView, int section) override;
    sv::TableViewCell* tableViewCellForRowAtIndexPath(
        sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    // The editor that opened the list may be gone by the time Done is pressed.
    sv::WeakDelegate<TARNFilterSourceDelegate> m_delegate;
    SourceStates m_sourceStates;
};
