#pragma once

#include <Platform/UI/TableView.h>
#include <TARNUI/TARNBaseViewController.h>

#include <QImage>
#include <QLabel>
#include <QPointer>

#include <functional>

namespace sv {
class ManagedObjectContext;
}

// The application's menu: the map's features (filters, alerts, playback, the aircraft list,
// charts, bookmarks, the camera view, settings) and the support rows (help, the support mail,
// the forum, the maker's other applications), with the version as the table's footer. A
// feature whose screen no subsystem provides has no row. Ten taps on the version offer to
// reset the caches and start the application again.
class TARNMenuViewController : public TARNBaseViewController,
                               protected sv::TableViewDataSource,
                               protected sv::TableViewDelegate {
    Q_OBJECT
public:
    enum class Item {
        Filters,
        Alerts,
        Playback,
        AircraftList,
        Charts,
        Bookmarks,
        AugmentedReality,
        Settings,
        Help,
        ContactSupport,
        Forums,
        MoreApps,
    };
    static constexpr int kRowHeight = 50;
    static constexpr int kFooterHeight = 30;
    static constexpr int kTapsToReset = 10;

    using FilterIconProvider = std::function<QImage()>;
    using RestartHandler = std::function<void()>;

    explicit TARNMenuViewController(QObject* parent = nullptr);
    ~TARNMenuViewController() override;

    // The filter row's picture with the number of active filters; set by the filter subsystem.
    static void setFilterIconProvider(FilterIconProvider provider);
    // Starts the application again after the reset; by default a new process replaces this one.
    static void setRestartHandler(RestartHandler handler);

    void setManagedObjectContext(sv::ManagedObjectContext* context) { m_managedObjectContext = context; }
    [[nodiscard]] sv::ManagedObjectContext* managedObjectContext() const { return m_managedObjectContext; }
    [[nodiscard]] sv::TableView* tableView() const { return m_tableView; }

    // The rows shown, by section.
    [[nodiscard]] QList<Item> itemsInSection(int section) const;
    [[nodiscard]] static QString titleForItem(Item item);
    [[nodiscard]] static QString versionText();
    [[nodiscard]] QLabel* versionLabel() const { return m_versionLabel; }

    void selectItem(Item item);
    void emailSupport();
    void respondToTapGesture();
    // Empties the caches, forgets the intro and the metadata versions, saves and restarts.
    void performReset();
    void close();
    void closeWithCompletionHandler(std::function<void()> completion);

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfSectionsInTableView(sv::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(sv::TableView& tableView, int section) override;
    sv::TableViewCell* tableViewCellForRowAtIndexPath(
        sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    double tableViewHeightForHeaderInSection(sv::TableView& tableView, int section) override;
    double tableViewHeightForFooterInSection(sv::TableView& tableView, int section) override;
    void tableViewDidSelectRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;

private:
    [[nodiscard]] QImage imageForItem(Item item) const;
    void buildVersionFooter();
    void showError(const QString& title, const QString& message, const QString& button);

    QPointer<sv::TableView> m_tableView;
    QPointer<QLabel> m_versionLabel;
    sv::ManagedObjectContext* m_managedObjectContext = nullptr;
};
