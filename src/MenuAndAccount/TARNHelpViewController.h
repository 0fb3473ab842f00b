#pragma once

#include <MenuAndAccount/TARNHelpElement.h>

#include <Platform/UI/TableView.h>
#include <TARNUI/TARNBaseViewController.h>

#include <QPointer>

#include <memory>

namespace sv {
class HTTPRequestOperationManager;
}

// The help documents as a tree: the root screen fetches the index of sections; every deeper
// section is a new help screen on the same stack, and every page opens in the web page screen.
class TARNHelpViewController : public TARNBaseViewController,
                               protected sv::TableViewDataSource,
                               protected sv::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 35;
    static constexpr int kFooterHeight = 40;

    // The root screen: it fetches the index itself.
    explicit TARNHelpViewController(QObject* parent = nullptr);
    // A screen for a part of the tree; none fetches like the root.
    explicit TARNHelpViewController(TARNHelpElement::Pointer element, QObject* parent = nullptr);
    ~TARNHelpViewController() override;

    [[nodiscard]] TARNHelpElement::Pointer element() const { return m_element; }
    [[nodiscard]] sv::TableView* tableView() const { return m_tableView; }

    void fetchHelpContent();
    void parseHelpIndex(const QVariant& payload);
    void updateContent();
    // The item shown at a row.
    [[nodiscard]] TARNHelpElement::Pointer itemAtIndexPath(const sv::IndexPath& indexPath) const;

signals:
    // The root's index arrived (or could not be fetched).
    void contentUpdated();

protected:
    void loadView() override;
    void viewDidLoad() override;

    int numberOfSectionsInTableView(sv::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(sv::TableView& tableView, int section) override;
    QString tableViewTitleForHeaderInSection(sv::TableView& tableView, int section) override;
    sv::TableViewCell* tableViewCellForRowAtIndexPath(
        sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    double tableViewHeightForHeaderInSection(sv::TableView& tableView, int section) override;
    void tableViewDidSelectRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;

private:
    // The items of a table section: a section's content, or a page standing alone in the index.
    [[nodiscard]] QList<TARNHelpElement::Pointer> rowsOfSection(int section) const;

    TARNHelpElement::Pointer m_element;
    QPointer<sv::TableView> m_tableView;
    std::unique_ptr<sv::HTTPRequestOperationManager> m_httpManager;
};
