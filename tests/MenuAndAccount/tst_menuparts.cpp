// The legal page, the share texts and the support mail.

#include <MenuAndAccount/TARNAlertManager.h>
#include <MenuAndAccount/TARNLegalViewController.h>
#include <MenuAndAccount/TARNMenuActivityProvider.h>
#include <MenuAndAccount/TARNSupportMail.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/Window.h>

#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrlQuery>

class TestMenuParts : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_data;

private slots:
    void initTestCase() { sv::ApplicationPaths::setRootForTesting(m_data.path()); }

    void theNoticesAreReadAsMarkdownWithMarkupShownAsText()
    {
        QTextDocument page;
        TARNLegalViewController::fillPage(&page, QStringLiteral("Maps <b> #1"),
            QStringLiteral("A paragraph wrapped\nin the file, with `code`.\n\n<script>alert(1)</script> & "
                           "\"quotes\"\nlast"));
        const QStringList blocks = page.toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The name heads the page as it stands; a paragraph broken in the file is one paragraph,
        // not a line per line of the file; markup in the notices is text.
        QCOMPARE(blocks,
            QStringList({ QStringLiteral("Maps <b> #1"), QStringLiteral("A paragraph wrapped in the file, with code."),
                QStringLiteral("<script>alert(1)</script> & \"quotes\" last") }));
        QCOMPARE(page.firstBlock().blockFormat().headingLevel(), 2);
        QVERIFY(!page.toHtml().contains(QStringLiteral("<script>")));
    }

    void theLegalScreenHasCloseOnlyAsTheRootOfItsStack()
    {
        sv::Window window;
        window.resize(800, 600);
        auto* legal = new TARNLegalViewController;
        auto* navigation = new sv::NavigationController(legal);
        window.setRootViewController(navigation);
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(legal->navigationItem()->leftBarButtonItem());
        QCOMPARE(legal->navigationItem()->leftBarButtonItem()->title(), QStringLiteral("Close"));
        QVERIFY(legal->webView()->toPlainText().contains(QStringLiteral("Natural Earth")));
        // The shipped notices are read, not shown as their source: no Markdown marks, and
        // nothing of how the application is built.
        QVERIFY(!legal->webView()->toPlainText().contains(QStringLiteral("##")));
        QVERIFY(!legal->webView()->toPlainText().contains(QStringLiteral("`")));
        QVERIFY(!legal->webView()->toPlainText().contains(QStringLiteral(".py")));
        QVERIFY(legal->webView()->toPlainText().contains(TARNLegalViewController::mapKitProductName()));

        auto* pushed = new TARNLegalViewController;
        navigation->pushViewController(pushed, false);
        QTRY_VERIFY(pushed->isViewLoaded());
        QVERIFY(!pushed->navigationItem()->leftBarButtonItem());
    }

    void shareTexts_data()
    {
        QTest::addColumn<bool>("aircraft");
        QTest::addColumn<QString>("fltno");
        QTest::addColumn<QString>("activity");
        QTest::addColumn<QString>("text");
        QTest::newRow("the application by mail") << false << "" << sv::ActivityType::Mail << "I'm using Skyvane!";
        QTest::newRow("the application on Twitter")
            << false << "" << sv::ActivityType::PostToTwitter << "I'm using @SkyvaneApp!";
        QTest::newRow("an aircraft by mail")
            << true << "BA123" << sv::ActivityType::CopyToPasteboard << "Spotted! G-EUPT (BA123) using Skyvane";
        QTest::newRow("an aircraft without a flight number")
            << true << "" << sv::ActivityType::Mail << "Spotted! G-EUPT (BAW5T) using Skyvane";
        QTest::newRow("an aircraft on Twitter")
            << true << "BA123" << sv::ActivityType::PostToTwitter << "Spotted! G-EUPT (BA123) using @SkyvaneApp";
    }
    void shareTexts()
    {
        QFETCH(bool, aircraft);
        QFETCH(QString, fltno);
        QFETCH(QString, activity);
        QFETCH(QString, text);
        std::unique_ptr<TARNMenuActivityProvider> provider = aircraft
            ? std::make_unique<TARNMenuActivityProvider>(QStringLiteral("G-EUPT"), fltno, QStringLiteral("BAW5T"))
            : std::make_unique<TARNMenuActivityProvider>();
        QCOMPARE(provider->itemForActivityType(activity).toString(), text);
    }

    void theSupportMailNamesTheMachineButNeverThePushToken()
    {
        const QString token = QStringLiteral("ab").repeated(32);
        TARNAlertManager::sharedInstance().setStoredDeviceToken(token);
        const QString body = TARNSupportMail::body();
        QVERIFY(body.startsWith(
            QStringLiteral("Please describe your problem or question:") + QString(12, '\n') + "Device: "));
        QVERIFY(!body.contains(token));
        QVERIFY(!body.contains(QStringLiteral("Token:")));
        QVERIFY(body.contains(QStringLiteral("\nID:")));
        QVERIFY(TARNSupportMail::subject().startsWith(QStringLiteral("Skyvane In App Support (")));

        const QUrl mail = TARNSupportMail::mailtoURL();
        QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
        QCOMPARE(mail.path(), TARNSupportMail::recipient());
        const QUrlQuery query(mail);
        QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), TARNSupportMail::subject());
        QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), body);
        TARNAlertManager::sharedInstance().setStoredDeviceToken({});
    }
};

QTEST_MAIN(TestMenuParts)
#include "tst_menuparts.moc"
