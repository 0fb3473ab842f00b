#pragma once

#include <TARNUI/TARNBaseViewController.h>

#include <QPointer>
#include <QTextBrowser>

// The legal notices of the map data the application draws with: its licence text as a small
// page. The root of its own stack it has "Close"; pushed, the back button.
class TARNLegalViewController : public TARNBaseViewController {
    Q_OBJECT
public:
    explicit TARNLegalViewController(QObject* parent = nullptr);

    [[nodiscard]] QTextBrowser* webView() const { return m_webView; }

    // The page: the product's name as its heading above the notices, which are read as Markdown
    // (a paragraph's line breaks join, a blank line starts the next); HTML in either is shown
    // as text, never read as markup.
    static void fillPage(QTextDocument* page, const QString& productName, const QString& licenseText);
    // The map kit's notices as shipped in the bundle.
    [[nodiscard]] static QString openSourceLicenseInfo();
    [[nodiscard]] static QString mapKitProductName();

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    QPointer<QTextBrowser> m_webView;
};
