#pragma once

#include <Platform/UI/TableView.h>
#include <TARNUI/TARNBaseViewController.h>

#include <QHash>
#include <QImage>
#include <QPointer>

#include <memory>

class QLabel;

namespace sv {
class HTTPRequestOperationManager;
class ImageView;
} // namespace sv

// One application of the list: its icon, its name and a description of any length.
class TARNAppsViewCell : public sv::TableViewCell {
    Q_OBJECT
public:
    explicit TARNAppsViewCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

    [[nodiscard]] QLabel* nameLabel() const { return m_nameLabel; }
    [[nodiscard]] QLabel* descriptionLabel() const { return m_descriptionLabel; }
    [[nodiscard]] sv::ImageView* iconImageView() const { return m_iconImageView; }
    [[nodiscard]] QString iconURL() const { return m_iconURL; }
    void setIconURL(const QString& url) { m_iconURL = url; }

    void layoutSubviews() override;
    [[nodiscard]] QSizeF sizeThatFits(QSizeF size) override;
    void prepareForReuse() override;

private:
    // The width of the name and the description in a content view that wide.
    [[nodiscard]] static int textWidth(int contentWidth);

    QLabel* m_nameLabel = nullptr;
    QLabel* m_descriptionLabel = nullptr;
    sv::ImageView* m_iconImageView = nullptr;
    QString m_iconURL;
};

// The maker's other applications by group, for this kind of device and without this one; a
// chosen one shows its store page inside the application, or says why it cannot.
class TARNAppsViewController : public TARNBaseViewController,
                               protected sv::TableViewDataSource,
                               protected sv::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 35;

    explicit TARNAppsViewController(QObject* parent = nullptr);
    ~TARNAppsViewController() override;

    [[nodiscard]] sv::TableView* tableView() const { return m_tableView; }
    [[nodiscard]] const QVariantList& data() const { return m_data; }
    [[nodiscard]] bool hasData() const { return m_hasData; }
    [[nodiscard]] const QHash<QString, QImage>& appIcons() const { return m_appIcons; }
    [[nodiscard]] QVariantMap applicationAtIndexPath(const sv::IndexPath& indexPath) const;
    // Said in place of the list when it could not be fetched; hidden otherwise.
    [[nodiscard]] QLabel* failureLabel() const { return m_failureLabel; }

signals:
    // The list arrived (or could not be fetched).
    void listLoaded(bool succeeded);

protected:
    void loadView() override;
    void viewDidLoad() override;

    int numberOfSectionsInTableView(sv::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(sv::TableView& tableView, int section) override;
    QString tableViewTitleForHeaderInSection(sv::TableView& tableView, int section) override;
    sv::TableViewCell* tableViewCellForRowAtIndexPath(
        sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    double tableViewHeightForHeaderInSection(sv::TableView& tableView, int section) override;
    double tableViewHeightForRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;

private:
    void fetchList();
    void showStorePage(const QVariantMap& app);
    void tellStorePageUnavailable(const QString& name, const QString& reason);

    QPointer<sv::TableView> m_tableView;
    QPointer<QLabel> m_failureLabel;
    QVariantList m_data;
    bool m_hasData = false;
    QHash<QString, QImage> m_appIcons;
    std::unique_ptr<sv::HTTPRequestOperationManager> m_httpManager;
    // The store pages come as HTML, not as JSON.
    std::unique_ptr<sv::HTTPRequestOperationManager> m_storePageManager;
};
