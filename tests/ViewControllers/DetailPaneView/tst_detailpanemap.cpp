#include "DetailPaneTestSupport.h"
#include "EndToEnd/LoneMarkers.h"
#include "LiveTraffic/ApplyBatch.h"
#include "WaitFor.h"

#include <Application/TARNSettingsManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Map/MapView.h>
#include <Platform/UI/Window.h>
#include <TARNUI/TARNNavigationController.h>
#include <ViewControllers/DetailPaneView/DetailPaneView.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QApplication>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>

using namespace panetest;

namespace {
void putMarkers(const std::vector<TARNAnnotationPtr>& add, const std::vector<TARNAnnotationPtr>& remove = {})
{
    auto batch = std::make_shared<TARNMarkerBatch>();
    batch->add = add;
    batch->remove = remove;
    applyBatch(std::move(batch));
}

// When the second aircraft is chosen after the first one's pane began to close.
enum class Moment { RightAway, AsThePaneSettles, AsTheOldPaneCloses, AsTheOldPaneGoes };
// What the user does at once after choosing it: nothing, clears the choice, or chooses a third.
enum class AtOnce { Nothing, Cleared, ThirdChosen };
} // namespace

// The pane over the real map screen: selections open it, a cleared selection closes it, and
// its closing clears the map's selection.
class TestDetailPaneMap : public QObject {
    Q_OBJECT

private:
    QTemporaryDir data;
    std::unique_ptr<sv::Window> window;
    TARNMapContainerViewController* container = nullptr;

    void open(sv::UserInterfaceIdiom idiom, QSize size)
    {
        sv::Window::setForcedIdiom(idiom);
        window = std::make_unique<sv::Window>();
        window->resize(size);
        container = new TARNMapContainerViewController;
        window->setRootViewController(new TARNRootNavigationController(container));
        container->loadMapWithProvider(MapProvider::platform);
        window->makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        container->mapVC()->setCenterCoordinate({ 51.0, -1.0 }, 7.0f, false);
        overlay()->startRendering();
    }

    TARNGLMapView* overlay() const { return container->mapVC()->glMapView(); }
    DetailPresentationViewController* pane() const
    {
        return qobject_cast<DetailPresentationViewController*>(container->detailPresentationVC());
    }

private slots:
    void initTestCase()
    {
        sv::ApplicationPaths::setRootForTesting(data.path());
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(QStringLiteral("http://127.0.0.1:9/")));
        TARNSettingsManager::sharedInstance().setMovePlanes(false);
        registerRecordingContent(DetailContentKind::Aircraft);
        TARNMapContainerViewController::setDetailPanePresenter(&DetailPresentationViewController::presentInContainer);
    }

    void cleanup()
    {
        TARNQuadTreeManager::sharedInstance().removeAllObjects();
        QCoreApplication::processEvents();
        window.reset();
        sv::Window::setForcedIdiom(std::nullopt);
    }

    void clickingAnAircraftOpensThePaneAndClickingEmptyMapClosesIt()
    {
        open(sv::UserInterfaceIdiom::Phone, QSize(390, 844));
        auto plane = makePlane(QStringLiteral("aaa001"), "G-SKYA");
        putMarkers({ plane });
        overlay()->setNeedsDataReload(true);
        sv::MapView* map = container->mapVC()->mapView();
        // Clicked through the window where a frame drew it, once the map is at rest.
        QVERIFY(clickMarker(*overlay(), *map, plane));
        QCOMPARE(overlay()->selectedAnnotation(), TARNAnnotationPtr(plane));
        QVERIFY(pane());
        QTRY_VERIFY_WITH_TIMEOUT(pane()->currentState() == PaneState::Preview && !pane()->paneIsMoving(), 5000);
        QVERIFY(!overlay()->renderingPaused());

        // Open, the pane covers the map, which stops drawing; back in preview it draws again.
        pane()->transitionToState(PaneState::Open);
        QVERIFY(overlay()->renderingPaused());
        pane()->transitionToState(PaneState::Preview);
        QVERIFY(!overlay()->renderingPaused());
        QTRY_VERIFY_WITH_TIMEOUT(!pane()->paneIsMoving(), 5000);

        // Empty map above the strip: the click passes the pane's root view and clears it all.
        QPointer<DetailPresentationViewController> shown = pane();
        QVERIFY(clickEmptyMap(*map, map->rect(), overlay()));
        QTRY_VERIFY_WITH_TIMEOUT(!overlay()->selectedAnnotation(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown, 5000);
        QVERIFY(!container->detailPresentationVC());
    }

    void closingThePaneClearsTheSelectionAndFocusMode()
    {
        open(sv::UserInterfaceIdiom::Pad, QSize(1024, 768));
        auto plane = makePlane(QStringLiteral("aaa001"), "G-SKYA");
        putMarkers({ plane });
        overlay()->selectAnnotation(plane);
        QPointer<DetailPresentationViewController> shown = pane();
        QTRY_VERIFY_WITH_TIMEOUT(shown->currentState() == PaneState::Open && !shown->paneIsMoving(), 5000);
        // The map keeps drawing under a tablet's pane, and focus mode keeps clear of it.
        QVERIFY(!overlay()->renderingPaused());
        QCOMPARE(container->detailPaneEdgeInsets(), shown->edgeInsets());
        overlay()->setInFocusMode(true);
        shown->dismiss({});
        QTRY_VERIFY_WITH_TIMEOUT(!shown, 5000);
        QVERIFY(!overlay()->selectedAnnotation());
        QVERIFY(!overlay()->inFocusMode());
        QVERIFY(container->toolbarsVisible());
    }

    void aSelectedAircraftThatLeavesTheCollectionClosesThePane()
    {
        open(sv::UserInterfaceIdiom::Phone, QSize(390, 844));
        auto plane = makePlane(QStringLiteral("aaa001"), "G-SKYA");
        putMarkers({ plane });
        overlay()->selectAnnotation(plane);
        QPointer<DetailPresentationViewController> shown = pane();
        QTRY_VERIFY_WITH_TIMEOUT(shown->currentState() == PaneState::Preview, 5000);
        putMarkers({}, { plane });
        QTRY_VERIFY_WITH_TIMEOUT(!overlay()->selectedAnnotation(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown, 5000);
    }

    void anotherAircraftKeepsThePaneAndShowsTheNewOne()
    {
        open(sv::UserInterfaceIdiom::Phone, QSize(390, 844));
        auto first = makePlane(QStringLiteral("aaa001"), "G-SKYA");
        auto second = makePlane(QStringLiteral("aaa002"), "G-SKYB");
        putMarkers({ first, second });
        overlay()->selectAnnotation(first);
        DetailPresentationViewController* shown = pane();
        QTRY_VERIFY_WITH_TIMEOUT(shown->currentState() == PaneState::Preview, 5000);
        overlay()->selectAnnotation(second);
        QCOMPARE(pane(), shown);
        QCOMPARE(shown->annotation(), TARNAnnotationPtr(second));
        QCOMPARE(overlay()->selectedAnnotation(), TARNAnnotationPtr(second));
        QCOMPARE(shown->currentState(), PaneState::Preview);
    }

    // A second aircraft chosen while the pane of the first slides away keeps its selection and
    // gets a pane, whenever the choice lands: the closing of the old pane does not clear it. A
    // choice cleared again at once leaves no pane behind; a third chosen at once gets the pane.
    void anAircraftChosenWhileThePaneClosesKeepsItsSelection_data()
    {
        QTest::addColumn<sv::UserInterfaceIdiom>("idiom");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<Moment>("moment");
        QTest::addColumn<AtOnce>("atOnce");
        for (const auto& [name, idiom, size] : { std::tuple("phone", sv::UserInterfaceIdiom::Phone, QSize(390, 844)),
                 std::tuple("tablet", sv::UserInterfaceIdiom::Pad, QSize(1024, 768)) }) {
            QTest::addRow("%s, right away", name) << idiom << size << Moment::RightAway << AtOnce::Nothing;
            // The phone's pane goes as it leaves the screen, before its dynamics come to rest.
            if (idiom == sv::UserInterfaceIdiom::Pad) {
                QTest::addRow("%s, as the pane settles", name)
                    << idiom << size << Moment::AsThePaneSettles << AtOnce::Nothing;
                QTest::addRow("%s, as the pane settles, cleared again", name)
                    << idiom << size << Moment::AsThePaneSettles << AtOnce::Cleared;
            }
            QTest::addRow("%s, as the old pane closes", name)
                << idiom << size << Moment::AsTheOldPaneCloses << AtOnce::Nothing;
            QTest::addRow("%s, as the old pane closes, cleared again", name)
                << idiom << size << Moment::AsTheOldPaneCloses << AtOnce::Cleared;
            QTest::addRow("%s, as the old pane goes", name)
                << idiom << size << Moment::AsTheOldPaneGoes << AtOnce::Nothing;
            // The new pane is then on its way in, its aircraft not handed to it yet.
            QTest::addRow("%s, as the old pane goes, cleared again", name)
                << idiom << size << Moment::AsTheOldPaneGoes << AtOnce::Cleared;
            QTest::addRow("%s, as the old pane goes, a third chosen", name)
                << idiom << size << Moment::AsTheOldPaneGoes << AtOnce::ThirdChosen;
        }
    }

    void anAircraftChosenWhileThePaneClosesKeepsItsSelection()
    {
        QFETCH(sv::UserInterfaceIdiom, idiom);
        QFETCH(QSize, size);
        QFETCH(Moment, moment);
        QFETCH(AtOnce, atOnce);
        open(idiom, size);
        auto first = makePlane(QStringLiteral("aaa001"), "G-SKYA");
        auto second = makePlane(QStringLiteral("aaa002"), "G-SKYB");
        auto third = makePlane(QStringLiteral("aaa003"), "G-SKYC");
        putMarkers({ first, second, third });
        overlay()->selectAnnotation(first);
        QPointer<DetailPresentationViewController> shown = pane();
        QTRY_VERIFY_WITH_TIMEOUT(shown->currentState() != PaneState::Closed && !shown->paneIsMoving(), 5000);

        overlay()->selectAnnotation(nullptr);
        QCOMPARE(shown->currentState(), PaneState::Closed);
        bool chosen = false;
        const auto choose = [&] {
            overlay()->selectAnnotation(second);
            if (atOnce == AtOnce::Cleared)
                overlay()->selectAnnotation(nullptr);
            else if (atOnce == AtOnce::ThirdChosen)
                overlay()->selectAnnotation(third);
            chosen = true;
        };
        switch (moment) {
        case Moment::RightAway:
            choose();
            break;
        case Moment::AsThePaneSettles:
            connect(
                shown.data(), &DetailPresentationViewController::paneDidSettle, this, choose, Qt::SingleShotConnection);
            break;
        case Moment::AsTheOldPaneCloses:
            shown->setDismissalCallback(choose);
            break;
        case Moment::AsTheOldPaneGoes:
            connect(shown.data(), &QObject::destroyed, this, choose, Qt::SingleShotConnection);
            break;
        }
        QTRY_VERIFY_WITH_TIMEOUT(chosen, 5000);
        if (atOnce == AtOnce::Cleared) {
            QTRY_VERIFY_WITH_TIMEOUT(!pane(), 5000);
            // The old pane has gone, and what its going queued has run: nothing later brings one.
            QTRY_VERIFY_WITH_TIMEOUT(shown.isNull(), waitfor::kTimeout);
            QVERIFY(waitfor::mainQueueDrained());
            QVERIFY(!pane());
            QVERIFY(!overlay()->selectedAnnotation());
            return;
        }
        const TARNAnnotationPtr last = atOnce == AtOnce::ThirdChosen ? third : second;
        QTRY_VERIFY_WITH_TIMEOUT(pane() && pane()->annotation() == last && !pane()->paneIsMoving(), 5000);
        // Settled, and nothing later takes it back: the old pane has gone (unless it is the one
        // shown again), and what its going queued has run.
        QTRY_VERIFY_WITH_TIMEOUT(shown.isNull() || shown == pane(), waitfor::kTimeout);
        QVERIFY(waitfor::mainQueueDrained());
        QCOMPARE(overlay()->selectedAnnotation(), last);
        QVERIFY(pane());
        QCOMPARE(pane()->annotation(), last);
        QVERIFY(pane()->currentState() != PaneState::Closed);
    }
};

int main(int argc, char* argv[])
{
    QSurfaceFormat::setDefaultFormat(sv::MapView::defaultSurfaceFormat());
    QApplication app(argc, argv);
    TestDetailPaneMap test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_detailpanemap.moc"
