#include <MenuAndAccount/TARNAppsViewController.h>

#include <QRegularExpression>

#include <MenuAndAccount/TARNApplicationInfo.h>
#include <MenuAndAccount/TARNAppsCatalogue.h>

#include <Networking/UIImageViewNetworkExtensions.h>
#include <Platform/Device/AnalyticsLog.h>
#include <Platform/Foundation/Values.h>
#include <Platform/Http/HTTPRequestOperationManager.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/TruncatingLabel.h>
#include <TARNUI/UIKitExtensions.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>

#include <QLabel>
#include <QLoggingCategory>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcApps, "skyvane.menuandaccount.apps")

namespace {
const QString kAppsCell = QStringLiteral("TARNAppsViewCell");
constexpr int kIconSize = 57;
constexpr int kMargin = 15;
constexpr int kSideMargin = 30;

QString appStoreIdentifier(const QVariant& value)
{
    // Numbers come as JSON numbers, which may have become doubles.
    if (sv::isNumber(value))
        return QString::number(qint64(value.toDouble()));
    return sv::stringValue(value);
}
} // namespace

TARNAppsViewCell::TARNAppsViewCell(const QString& reuseIdentifier, QWidget* parent)
    : sv::TableViewCell(sv::TableViewCell::CellStyle::Default, reuseIdentifier, parent)
{
    m_iconImageView = new sv::ImageView(contentView());
    m_iconImageView->setObjectName(QStringLiteral("iconImageView"));
    m_nameLabel = new sv::TruncatingLabel(contentView());
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    m_nameLabel->setFont(preferredFontForTextStyle(TextStyle::Headline));
    m_descriptionLabel = new QLabel(contentView());
    m_descriptionLabel->setObjectName(QStringLiteral("descriptionLabel"));
    m_descriptionLabel->setWordWrap(true);
    m_descriptionLabel->setFont(preferredFontForTextStyle(TextStyle::Subheadline));
    QPalette palette = m_descriptionLabel->palette();
    palette.setColor(QPalette::WindowText, QColor(100, 100, 100));
    m_descriptionLabel->setPalette(palette);
}

int TARNAppsViewCell::textWidth(int contentWidth)
{
    return std::max(0, contentWidth - (kMargin * 2 + kIconSize) - kMargin);
}

void TARNAppsViewCell::layoutSubviews()
{
    sv::TableViewCell::layoutSubviews();
    const int width = textWidth(contentView()->width());
    m_iconImageView->setGeometry(kMargin, kMargin, kIconSize, kIconSize);
    const int textX = kMargin * 2 + kIconSize;
    m_nameLabel->setGeometry(textX, kMargin, width, m_nameLabel->sizeHint().height());
    // The description wraps within the cell less its margins.
    m_descriptionLabel->setGeometry(
        textX, m_nameLabel->geometry().bottom() + 4, width, std::max(0, m_descriptionLabel->heightForWidth(width)));
}

QSizeF TARNAppsViewCell::sizeThatFits(QSizeF size)
{
    // Measured at the width the layout gives the text: the row less its disclosure indicator,
    // or a long description runs over the separator.
    const int width = textWidth(int(size.width()) - accessoryWidth());
    const int textHeight
        = m_nameLabel->sizeHint().height() + 4 + std::max(0, m_descriptionLabel->heightForWidth(width));
    // One point more than the content needs, as the separator takes it.
    return { size.width(), double(std::max(kIconSize, textHeight) + 2 * kMargin + 1) };
}

void TARNAppsViewCell::prepareForReuse()
{
    sv::TableViewCell::prepareForReuse();
    cancelImageRequest(m_iconImageView);
    m_iconImageView->setImage({});
    m_iconURL.clear();
}

TARNAppsViewController::TARNAppsViewController(QObject* parent)
    : TARNBaseViewController(parent)
    , m_httpManager(std::make_unique<sv::HTTPRequestOperationManager>())
    , m_storePageManager(std::make_unique<sv::HTTPRequestOperationManager>())
{
    m_storePageManager->setResponseSerializer(sv::ResponseSerializer::raw());
    setObjectName(QStringLiteral("TARNAppsViewController"));
    setTitle(sv::localizedString("Tarnwick Apps"));
}

TARNAppsViewController::~TARNAppsViewController()
{
    m_httpManager->cancelAllOperations();
    m_storePageManager->cancelAllOperations();
    m_data.clear();
}

void TARNAppsViewController::loadView()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tableView = new sv::TableView(sv::TableView::Style::Plain, page);
    m_tableView->setObjectName(QStringLiteral("appsTable"));
    layout->addWidget(m_tableView);
    // A list that cannot be had says so rather than leaving a blank page.
    m_failureLabel = new QLabel(page);
    m_failureLabel->setObjectName(QStringLiteral("appsFailure"));
    m_failureLabel->setAlignment(Qt::AlignCenter);
    m_failureLabel->setWordWrap(true);
    m_failureLabel->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    QPalette palette = m_failureLabel->palette();
    palette.setColor(QPalette::WindowText, QColor(100, 100, 100));
    m_failureLabel->setPalette(palette);
    m_failureLabel->hide();
    layout->addWidget(m_failureLabel);
    setView(page);
}

void TARNAppsViewController::viewDidLoad()
{
    TARNBaseViewController::viewDidLoad();
    sv::NavigationController* navigation = navigationController();
    if (!navigation || navigation->viewControllers().size() < 2) {
        navigationItem()->setLeftBarButtonItem(new sv::BarButtonItem(
            sv::localizedString("Close"), sv::BarButtonItem::Style::Plain, [this] { close(); }, this));
    }
    m_tableView->registerNibForCellReuseIdentifier(
        [](const QString& id) -> sv::TableViewCell* { return new TARNAppsViewCell(id); }, kAppsCell);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->hide();
    fetchList();
    sv::AnalyticsLog::shared().logEvent(QStringLiteral("select_content"),
        { { QStringLiteral("content_type"), QStringLiteral("tarn_apps") },
            { QStringLiteral("item_id"), QStringLiteral("tarn_apps") } });
}

void TARNAppsViewController::fetchList()
{
    QString language = TARNApplicationInfo::preferredLanguage();
    // The "C" and "POSIX" locales of a bare session name no language the catalogue knows.
    static const QRegularExpression languageTag(QStringLiteral("^[A-Za-z]{2,3}([-_][A-Za-z0-9]{2,8})*$"));
    if (!languageTag.match(language).hasMatch())
        language = QStringLiteral("en");
    const int device = TARNAppsCatalogue::deviceKind(traitCollection().idiom != sv::UserInterfaceIdiom::Pad);
    showLoadingSpinner(view(), true);
    QPointer<TARNAppsViewController> weakSelf(this);
    m_httpManager->GET(
        sv::ServiceConfiguration::shared().appAPIBaseURL() + QStringLiteral("APPAPIv2/tarnAppsInfoFree.php"),
        { { QStringLiteral("l"), language }, { QStringLiteral("d"), device } },
        [weakSelf, device](const std::shared_ptr<sv::HTTPRequestOperation>&, const QVariant& reply) {
            if (!weakSelf)
                return;
            weakSelf->m_data
                = TARNAppsCatalogue::filteredGroups(reply, device, TARNApplicationInfo::bundleIdentifier());
            weakSelf->m_hasData = true;
            weakSelf->m_tableView->reloadData();
            weakSelf->m_tableView->show();
            hideLoadingSpinner(weakSelf->view(), true);
            emit weakSelf->listLoaded(true);
        },
        [weakSelf](const std::shared_ptr<sv::HTTPRequestOperation>&, const sv::Error& error) {
            if (!weakSelf)
                return;
            qCInfo(lcApps) << "the list of applications could not be fetched:" << error.localizedDescription;
            weakSelf->m_failureLabel->setText(
                sv::localizedString("The list of apps could not be loaded. Please try again later."));
            weakSelf->m_failureLabel->show();
            hideLoadingSpinner(weakSelf->view(), true);
            emit weakSelf->listLoaded(false);
        });
}

QVariantMap TARNAppsViewController::applicationAtIndexPath(const sv::IndexPath& indexPath) const
{
    const QVariantList apps = m_data.value(indexPath.section).toMap().value(QStringLiteral("apps")).toList();
    return apps.value(indexPath.row()).toMap();
}

int TARNAppsViewController::numberOfSectionsInTableView(sv::TableView&)
{
    return int(m_data.size());
}

int TARNAppsViewController::tableViewNumberOfRowsInSection(sv::TableView&, int section)
{
    return int(m_data.value(section).toMap().value(QStringLiteral("apps")).toList().size());
}

QString TARNAppsViewController::tableViewTitleForHeaderInSection(sv::TableView&, int section)
{
    return m_data.value(section).toMap().value(QStringLiteral("name")).toString();
}

double TARNAppsViewController::tableViewHeightForHeaderInSection(sv::TableView&, int)
{
    return kHeaderHeight;
}

double TARNAppsViewController::tableViewHeightForRowAtIndexPath(sv::TableView&, const sv::IndexPath&)
{
    return sv::TableView::kAutomaticDimension;
}

sv::TableViewCell* TARNAppsViewController::tableViewCellForRowAtIndexPath(
    sv::TableView& table, const sv::IndexPath& indexPath)
{
    auto* cell
        = static_cast<TARNAppsViewCell*>(table.dequeueReusableCellWithIdentifierForIndexPath(kAppsCell, indexPath));
    const QVariantMap app = applicationAtIndexPath(indexPath);
    cell->setAccessoryType(sv::TableViewCell::AccessoryType::DisclosureIndicator);
    cell->nameLabel()->setText(app.value(QStringLiteral("appName")).toString());
    cell->descriptionLabel()->setText(app.value(QStringLiteral("description")).toString());
    const QString icon = app.value(QStringLiteral("appIcon")).toString();
    cell->setIconURL(icon);
    if (const auto cached = m_appIcons.constFind(icon); cached != m_appIcons.cend()) {
        cell->iconImageView()->setImage(*cached);
    } else if (!sv::ServiceConfiguration::problemWithURL(icon)) {
        // Each icon is fetched once per screen; the cell shows it when it is still this row's.
        QPointer<TARNAppsViewController> weakSelf(this);
        QPointer<TARNAppsViewCell> weakCell(cell);
        setImageWithURL(cell->iconImageView(), icon, {}, nullptr, [weakSelf, weakCell, icon] {
            if (!weakSelf || !weakCell || weakCell->iconURL() != icon || weakCell->iconImageView()->image().isNull())
                return;
            weakSelf->m_appIcons.insert(icon, weakCell->iconImageView()->image());
        });
    }
    cell->setNeedsLayout();
    return cell;
}

void TARNAppsViewController::tableViewDidSelectRowAtIndexPath(sv::TableView& table, const sv::IndexPath& indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    showStorePage(applicationAtIndexPath(indexPath));
}

void TARNAppsViewController::showStorePage(const QVariantMap& app)
{
    const QString name = app.value(QStringLiteral("appName")).toString();
    const QUrl page = TARNAppsCatalogue::storePageURL(
        TARNAppsCatalogue::StoreConfiguration::load(), appStoreIdentifier(app.value(QStringLiteral("appStoreID"))));
    if (!page.isValid()) {
        qCInfo(lcApps) << "No store page for" << name;
        tellStorePageUnavailable(name, sv::localizedString("The store does not list this app."));
        return;
    }
    // As the store's sheet: the page is loaded first, and shown only once it has come.
    showLoadingSpinner(view(), true);
    QPointer<TARNAppsViewController> weakSelf(this);
    m_storePageManager->GET(
        page.toString(), {},
        [weakSelf, page, name](const std::shared_ptr<sv::HTTPRequestOperation>&, const QVariant&) {
            if (!weakSelf)
                return;
            hideLoadingSpinner(weakSelf->view(), true);
            sv::ViewController* sheet
                = TARNMapContainerViewController::makeScreen(TARNMapContainerViewController::Screen::WebPage,
                    QVariantMap { { QStringLiteral("url"), page }, { QStringLiteral("showCloseButton"), false },
                        { QStringLiteral("closeButtonEnableDelay"), 0 } });
            sv::NavigationController* navigation = weakSelf->navigationController();
            // No screen: the page went to the desktop browser.
            if (!sheet)
                return;
            sheet->setTitle(name);
            if (navigation)
                navigation->pushViewController(sheet, true);
            else
                delete sheet;
        },
        [weakSelf, name](const std::shared_ptr<sv::HTTPRequestOperation>&, const sv::Error& error) {
            if (!weakSelf)
                return;
            hideLoadingSpinner(weakSelf->view(), true);
            qCInfo(lcApps) << "The store page of" << name << "could not be loaded:" << error.localizedDescription;
            // The request's own words name addresses and codes: the log keeps them, the user is
            // told what it means.
            weakSelf->tellStorePageUnavailable(
                name, sv::localizedString("Its store page could not be loaded. Please try again later."));
        });
}

void TARNAppsViewController::tellStorePageUnavailable(const QString& name, const QString& reason)
{
    auto* alert = new sv::AlertController(name, reason, sv::AlertController::Style::Alert);
    alert->setObjectName(QStringLiteral("storePageUnavailable"));
    alert->addAction({ sv::localizedString("OK"), sv::AlertController::ActionStyle::Cancel, {} });
    presentViewController(alert, true);
}
