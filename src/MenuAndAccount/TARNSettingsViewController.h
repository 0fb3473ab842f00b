#pragma once

#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/UI/TableView.h>
#include <TARNUI/TARNBaseViewController.h>

#include <QPointer>
#include <QStringList>

#include <array>

class TARNSettingsManager;

namespace sv {
class SegmentedControl;
class Switch;
} // namespace sv

// The user's display and unit settings: a table whose every control writes its value at once
// through the settings store (which tells the map), plus the account and the legal notices.
// Ten taps on the navigation bar show the developer settings until the screen goes. It keeps
// no copy of any setting. It is also what the phone's system settings page of the application
// is on the desktop: its permissions section shows whether Skyvane may use the position and the
// camera and lets the user change that ("Open Settings" of a refusal leads there).
class TARNSettingsViewController : public TARNBaseViewController,
                                   protected sv::TableViewDataSource,
                                   protected sv::TableViewDelegate {
    Q_OBJECT
public:
    enum class CellKind { Segmented, Switch, Unit, Disclosure, Permission };
    // One row of the table: what it shows, which setting it reads and writes.
    struct Row {
        CellKind cell;
        const char* title;
        const char* description; // switches only
        const char* key; // empty for the rows that open a screen; the resource of a permission
        int height;
        bool localized;
    };
    static constexpr std::array<int, 7> kRowsPerSection { 3, 2, 3, 5, 2, 2, 3 };
    static constexpr int kHeaderHeight = 35;
    static constexpr int kOtherSettingsSection = 4;
    static constexpr int kPermissionsSection = 5;
    static constexpr int kDeveloperSection = 6;
    // The screen factory's argument that opens the screen on its permissions.
    static constexpr const char* kShowPermissionsArgument = "permissions";
    static constexpr int kTapsToRevealDeveloperSettings = 10;

    explicit TARNSettingsViewController(QObject* parent = nullptr);
    ~TARNSettingsViewController() override;

    [[nodiscard]] static const Row& row(int section, int index);
    [[nodiscard]] static QString sectionTitle(int section);
    // The segment titles of a row, in setting order (segment i is the value i).
    [[nodiscard]] static QStringList segmentTitles(int section, int index, const TARNSettingsManager& settings);
    // The value the row's control shows.
    [[nodiscard]] static qint64 storedValue(int section, int index, const TARNSettingsManager& settings);
    // What a permission row says of the resource's state now.
    [[nodiscard]] static QString permissionDescription(int index);

    // Shows the permissions section once the screen is on show.
    void setShowsPermissionsFirst(bool shows) { m_showsPermissionsFirst = shows; }

    [[nodiscard]] sv::TableView* tableView() const { return m_tableView; }
    [[nodiscard]] bool hiddenSettingsActive() const { return m_hiddenSettingsActive; }
    void respondToTapGesture();

    // What a control does when the user changes it.
    void segmentedSettingChanged(int section, int index, sv::SegmentedControl* control);
    void switchSettingChanged(int section, int index, sv::Switch* control);
    void mapProviderSettingChanged(sv::SegmentedControl* control);
    void permissionSettingChanged(int index, sv::Switch* control);

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    int numberOfSectionsInTableView(sv::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(sv::TableView& tableView, int section) override;
    QString tableViewTitleForHeaderInSection(sv::TableView& tableView, int section) override;
    sv::TableViewCell* tableViewCellForRowAtIndexPath(
        sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    double tableViewHeightForHeaderInSection(sv::TableView& tableView, int section) override;
    void tableViewDidSelectRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;

private:
    void installDeveloperTapRecognizer();
    // What a change of provider hands the new map: the region the old one showed and the marker
    // selected on it.
    [[nodiscard]] static QVariantMap mapOptionsForProviderChange();
    void reloadPermissionsLater();

    QPointer<sv::TableView> m_tableView;
    bool m_hiddenSettingsActive = false;
    bool m_tapRecognizerInstalled = false;
    bool m_showsPermissionsFirst = false;
    sv::NotificationObserver m_authorizationNotifier;
};
