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
#include <QTextBrowser>
#include <QUrlQuery>

class TestMenuParts : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_data;

private slots:
    void initTestCase() { sv::ApplicationPaths::setRootForTesting(m_data.path()); }

    void theLicenceIsShownAsTextWithItsLineBreaks()
    {
        const QString page = TARNLegalViewController::pageForLicense(QStringLiteral("Maps <b>"),
            QStringLiteral("First paragraph\n\n<script>alert(1)</script> & \"quotes\"\nlast"));
        QVERIFY(page.contains(QStringLiteral("<h2>Maps &lt;b&gt;</h2>")));
        QVERIFY(page.contains(QStringLiteral("First paragraph<br /><br />&lt;script&gt;alert(1)&lt;/script&gt; &amp; "
                                             "&quot;quotes&quot;<br />last")));
        QVERIFY(!page.contains(QStringLiteral("<script>")));
        QVERIFY(page.startsWith(QStringLiteral("<html><head><style>")));
        QVERIFY(page.endsWith(QStringLiteral("</body></html>")));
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
