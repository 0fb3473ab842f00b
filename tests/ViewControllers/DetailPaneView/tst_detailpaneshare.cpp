/*
 * Checks what a detail pane hands over when its marker is shared. Two tests call DetailShareItems
 * directly, for the web address and for the badge drawn on the snapshot. The other two go through
 * open(), which shows a pane at rest in a real window, then call showShareOptions() and read the
 * sheet the pane presents. They depend on initTestCase() having installed the website, the
 * recording content, the presenter and the alert factory, and on cleanup() dropping the window
 * between tests.
 */
#include "DetailPaneTestSupport.h"

#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/ActivityViewController.h>
#include <Platform/UI/Window.h>
#include <TARNUI/TARNNavigationController.h>
#include <ViewControllers/DetailPaneView/DetailPaneView.h>
#include <ViewControllers/DetailPaneView/DetailShareItems.h>
#include <ViewControllers/DetailPaneView/DetailTabBar.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace panetest;

namespace {

// Stands in for the alerts' own activity.
class AlertActivity : public sv::Activity {
public:
    explicit AlertActivity(QString adshex)
        : adshex(std::move(adshex))
    {
    }
    QString activityType() const override { return QStringLiteral("test.CreateAlert"); }
    QString activityTitle() const override { return QStringLiteral("Create Alert"); }
    // Accepts whatever it is offered, so when the activity is absent from an airport's sheet, that
    // cannot be because it turned the items down.
    bool canPerformWithActivityItems(const QVariantList&) override { return true; }
    QString adshex;
};

QStringList activityTypes(sv::ActivityViewController& sheet)
{
    QStringList types;
    for (sv::Activity* activity : sheet.availableActivities())
        types << activity->activityType();
    return types;
}

} // namespace

class TestDetailPaneShare : public QObject {
    Q_OBJECT

private:
    QTemporaryDir data;
    std::unique_ptr<sv::Window> window;
    // Set anew by each open() and not deleted here; it must not be used once cleanup() has dropped
    // the window.
    TARNMapContainerViewController* container = nullptr;
    // The address tests spell out their expected results in full, so a change here has to be
    // repeated in those rows.
    const QString website = QStringLiteral("https://skyvane.example");

    // Returns the pane once it rests open, or null when the window is not exposed or the pane does
    // not settle within five seconds. QVERIFY cannot be used in here because it returns without a
    // value, so callers check the result themselves.
    DetailPresentationViewController* open(const TARNAnnotationPtr& marker)
    {
        // The wait at the end needs the tablet idiom: a phone's pane is presented in preview and
        // would not reach Open by itself.
        sv::Window::setForcedIdiom(sv::UserInterfaceIdiom::Pad);
        window = std::make_unique<sv::Window>();
        // The snapshot test compares its image with this size and samples points laid out for it.
        window->resize(1024, 700);
        container = new TARNMapContainerViewController;
        window->setRootViewController(new TARNRootNavigationController(container));
        window->makeKeyAndVisible();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        // Something to photograph under the pane: a green map.
        QPalette palette = container->view()->palette();
        palette.setColor(QPalette::Window, QColor(40, 160, 60));
        container->view()->setPalette(palette);
        container->showDetailPaneForAnnotation(marker);
        auto* pane = qobject_cast<DetailPresentationViewController*>(container->detailPresentationVC());
        // The state already names the target while the pane is still sliding, so the movement has
        // to be checked as well.
        if (!QTest::qWaitFor([pane] { return pane->currentState() == PaneState::Open && !pane->paneIsMoving(); }, 5000))
            return nullptr;
        return pane;
    }

private slots:
    void initTestCase()
    {
        sv::ApplicationPaths::setRootForTesting(data.path());
        // Service calls go to the local machine, so a test run does not depend on a real server.
        // The setter's result must convert to false for the setup to go on.
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(QStringLiteral("http://127.0.0.1:9/")));
        QVERIFY(!sv::ServiceConfiguration::shared().setURL(sv::ServiceConfiguration::Host::Website, website));
        registerRecordingContent(DetailContentKind::Aircraft);
        registerRecordingContent(DetailContentKind::Airport);
        TARNMapContainerViewController::setDetailPanePresenter(&DetailPresentationViewController::presentInContainer);
        DetailPresentationViewController::setAlertActivityFactory(
            [](const QString& adshex) { return new AlertActivity(adshex); });
    }

    // Runs after the tests without a window too, where resetting the empty pointer does nothing.
    void cleanup()
    {
        window.reset();
        sv::Window::setForcedIdiom(std::nullopt);
    }

    void webAddressEscapesTheCodeOrFallsBackToTheRoot_data()
    {
        QTest::addColumn<bool>("aircraft");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("address");
        QTest::newRow("call sign") << true << "SVA123" << QByteArray("https://skyvane.example/flight/SVA123");
        // The slash has to become %2F: left as it is, it would split the call sign into two path
        // segments.
        QTest::newRow("call sign with a space and a slash")
            << true << "SV A/1" << QByteArray("https://skyvane.example/flight/SV%20A%2F1");
        QTest::newRow("a query cannot be slipped in")
            << true << "X?r=1#y" << QByteArray("https://skyvane.example/flight/X%3Fr%3D1%23y");
        QTest::newRow("no call sign") << true << "" << QByteArray("https://skyvane.example/");
        QTest::newRow("airport") << false << "LHR" << QByteArray("https://skyvane.example/airport/LHR");
        QTest::newRow("airport without a code") << false << "" << QByteArray("https://skyvane.example/");
    }
    void webAddressEscapesTheCodeOrFallsBackToTheRoot()
    {
        QFETCH(bool, aircraft);
        QFETCH(QString, code);
        QFETCH(QByteArray, address);
        const QUrl url = DetailShareItems::webAddress(aircraft, code, website);
        QVERIFY(url.isValid());
        // Compared in encoded form, since QUrl's default text form shows some escapes, such as
        // %20, decoded.
        QCOMPARE(url.toEncoded(), address);
    }

    void badgeIsADarkTabWithTheLogoInTheTopRightCorner()
    {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        QImage logo(100, 20, QImage::Format_ARGB32_Premultiplied);
        logo.fill(QColor(255, 0, 0));
        DetailShareItems::drawBadge(image, logo);
        // The tab spans 100 + 8 points by 28 at the top right, the logo 4 points inside it.
        QVERIFY(qAbs(image.pixelColor(400 - 106, 2).red() - 26) <= 1);
        // The logo covers x 296 to 395 and y 4 to 23, and this point at 350, 10 lies inside it.
        QCOMPARE(image.pixelColor(400 - 50, 10), QColor(255, 0, 0));
        // Two pixels below the tab's 28, then four to the left of its edge at x 292: the badge
        // must leave both untouched.
        QCOMPARE(image.pixelColor(400 - 50, 30), QColor(Qt::white));
        QCOMPARE(image.pixelColor(400 - 112, 10), QColor(Qt::white));
    }

    void aircraftIsSharedAsTextSnapshotAndPageWithTheAlertActivity()
    {
        auto plane = makePlane(QStringLiteral("abc123"), "G-SKYA", "SVA123");
        // Right of the middle of the 1024 wide window (512), so the pane docks left. The colour
        // samples below rely on that side, and the point has to be set before open() presents the
        // pane.
        plane->setScreenPoint(QPointF(800, 300));
        DetailPresentationViewController* pane = open(plane);
        QVERIFY(pane);
        pane->showShareOptions(plane, pane->tabBarView());
        auto* sheet = qobject_cast<sv::ActivityViewController*>(pane->presentedViewController());
        QVERIFY(sheet);
        const QVariantList items = sheet->itemsForActivityType(sv::ActivityType::Mail);
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.at(0).typeId(), QMetaType::QString);
        const QImage snapshot = items.at(1).value<QImage>();
        // Dividing by the pixel ratio gives the window's size in points on a scaled display too.
        QCOMPARE(snapshot.size() / snapshot.devicePixelRatio(), QSize(1024, 700));
        // The map, the pane on it (docked left, white), and the badge at the top right.
        QCOMPARE(snapshot.pixelColor(700, 400), QColor(40, 160, 60));
        QCOMPARE(snapshot.pixelColor(200, 300), QColor(Qt::white));
        // Three pixels in from the right is still within the badge's margin of 4, so this meets
        // the dark tab and not the logo.
        QVERIFY(snapshot.pixelColor(1024 - 3, 3).lightness() < 40);
        QCOMPARE(items.at(2).toUrl().toEncoded(), QByteArray("https://skyvane.example/flight/SVA123"));
        const QStringList types = activityTypes(*sheet);
        QVERIFY(types.contains(QStringLiteral("test.CreateAlert")));
        QVERIFY(!types.contains(sv::ActivityType::CopyToPasteboard));
        QCOMPARE(sheet->popoverPresentationController()->sourceView(), pane->tabBarView());
    }

    void airportOffersNoAlertActivity()
    {
        DetailPresentationViewController* pane = open(makeAirport(QStringLiteral("LHR")));
        QVERIFY(pane);
        pane->showShareOptions(pane->annotation(), nullptr);
        auto* sheet = qobject_cast<sv::ActivityViewController*>(pane->presentedViewController());
        QVERIFY(sheet);
        QVERIFY(!activityTypes(*sheet).contains(QStringLiteral("test.CreateAlert")));
        // The page address comes last, so it is found without relying on how many items precede
        // it.
        QCOMPARE(sheet->itemsForActivityType(sv::ActivityType::Mail).last().toUrl().toEncoded(),
            QByteArray("https://skyvane.example/airport/LHR"));
    }
};

// Creates the application object that the windows here need.
QTEST_MAIN(TestDetailPaneShare)
#include "tst_detailpaneshare.moc"
