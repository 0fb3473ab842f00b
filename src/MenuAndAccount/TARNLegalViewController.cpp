#include <MenuAndAccount/TARNLegalViewController.h>

#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <TARNUI/UIKitExtensions.h>

#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

TARNLegalViewController::TARNLegalViewController(QObject* parent)
    : TARNBaseViewController(parent)
{
    setObjectName(QStringLiteral("TARNLegalViewController"));
    setTitle(sv::localizedString("Legal"));
}

QString TARNLegalViewController::mapKitProductName()
{
    return QStringLiteral("Skyvane Vector Map");
}

QString TARNLegalViewController::openSourceLicenseInfo()
{
    QFile notice(sv::ApplicationPaths::bundleFile(QStringLiteral("basemap/NOTICE.md")));
    return notice.open(QIODevice::ReadOnly) ? QString::fromUtf8(notice.readAll()) : QString();
}

QString TARNLegalViewController::pageForLicense(const QString& productName, const QString& licenseText)
{
    // The text comes from a file, not from us: it is escaped before it becomes markup, and
    // only its line breaks are turned into breaks.
    QString paragraph = licenseText.toHtmlEscaped();
    paragraph.replace(QLatin1Char('\n'), QStringLiteral("<br />"));
    return QStringLiteral(
               "<html><head><style>body { font: 80% 'Helvetica Neue', Arial, Helvetica, sans-serif; padding: "
               "5px }</style></head><body style=\"background-color: transparent;\">")
        + QStringLiteral("<h2>%1</h2><p>%2</p>").arg(productName.toHtmlEscaped(), paragraph)
        + QStringLiteral("</body></html>");
}

void TARNLegalViewController::loadView()
{
    QWidget* page = makeWhitePage();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_webView = new QTextBrowser(page);
    m_webView->setObjectName(QStringLiteral("webView"));
    m_webView->setFrameShape(QFrame::NoFrame);
    // Links in the notices go to the desktop browser.
    m_webView->setOpenExternalLinks(true);
    layout->addWidget(m_webView);
    setView(page);
}

void TARNLegalViewController::viewDidLoad()
{
    TARNBaseViewController::viewDidLoad();
    sv::NavigationController* navigation = navigationController();
    if (!navigation || navigation->viewControllers().size() < 2) {
        navigationItem()->setLeftBarButtonItem(new sv::BarButtonItem(
            sv::localizedString("Close"), sv::BarButtonItem::Style::Plain, [this] { close(); }, this));
    }
    m_webView->setHtml(pageForLicense(mapKitProductName(), openSourceLicenseInfo()));
}
