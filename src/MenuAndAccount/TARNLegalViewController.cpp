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

void TARNLegalViewController::fillPage(QTextDocument* page, const QString& productName, const QString& licenseText)
{
    // The name comes from us, the notices from a file: neither may bring markup of its own, and
    // the name is text even where it holds Markdown's punctuation.
    QString heading;
    for (const QChar c : productName) {
        if (c.unicode() < 0x80 && (c.isPunct() || c.isSymbol()))
            heading += QLatin1Char('\\');
        heading += c;
    }
    page->setMarkdown(QStringLiteral("## ") + heading + QStringLiteral("\n\n") + licenseText,
        QTextDocument::MarkdownFeatures(QTextDocument::MarkdownNoHTML | QTextDocument::MarkdownDialectGitHub));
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
    fillPage(m_webView->document(), mapKitProductName(), openSourceLicenseInfo());
}
