#include "DetailPaneTestSupport.h"
#include "WaitFor.h"

#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/UI/Window.h>
#include <TARNUI/TARNNavigationController.h>
#include <ViewControllers/DetailPaneView/DetailNavigationController.h>
#include <ViewControllers/DetailPaneView/DetailPaneView.h>
#include <ViewControllers/DetailPaneView/DetailTabBar.h>
#include <ViewControllers/DetailPaneView/FadingView.h>
#include <ViewControllers/DetailPaneView/ImageFrameView.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace panetest;

Q_DECLARE_METATYPE(PaneState)

// The pane over a map screen without a map: the pane's own motion, content and closing.
class TestDetailPane : public QObject {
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
        window->makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    DetailPresentationViewController* pane() const
    {
        return qobject_cast<DetailPresentationViewController*>(container->detailPresentationVC());
    }

    DetailPresentationViewController* select(const TARNAnnotationPtr& marker)
    {
        container->showDetailPaneForAnnotation(marker);
        return pane();
    }

    RecordingContent* content() const
    {
        auto* navigation = qobject_cast<DetailNavigationController*>(pane()->paneView()->viewController());
        return navigation ? qobject_cast<RecordingContent*>(navigation->viewControllers().value(0)) : nullptr;
    }

    static void settle(DetailPresentationViewController* pane, PaneState state)
    {
        QTRY_VERIFY_WITH_TIMEOUT(pane->currentState() == state && !pane->paneIsMoving(), 5000);
    }

private slots:
    void initTestCase()
    {
        sv::ApplicationPaths::setRootForTesting(data.path());
        registerRecordingContent(DetailContentKind::Aircraft);
        TARNMapContainerViewController::setDetailPanePresenter(&DetailPresentationViewController::presentInContainer);
    }

    void cleanup()
    {
        window.reset();
        sv::Window::setForcedIdiom(std::nullopt);
        DetailPresentationViewController::setContentFactory(DetailContentKind::Airport, {});
    }

    void firstSelectionOpensThePhonePaneToItsStripOnALaterTurn()
    {
        open(sv::UserInterfaceIdiom::Phone, QSize(390, 844));
        DetailPresentationViewController* shown = select(makePlane(QStringLiteral("aaa001"), "G-SKYA"));
        QVERIFY(shown);
        QCOMPARE(shown->currentState(), PaneState::Closed);
        QVERIFY(!shown->iPad());
        settle(shown, PaneState::Preview);
        QCOMPARE(shown->paneView()->geometry(), QRect(0, 844 - 170, 390, 844));
        QCOMPARE(content()->text(), QStringLiteral("G-SKYA"));
        QCOMPARE(content()->pane.data(), shown);
        QCOMPARE(content()->previewCount, 1);
        QVERIFY(!content()->interaction);
        // The bar closes the bottom of the strip; the photo waits above it, invisible.
        QCOMPARE(shown->tabBarView()->geometry(), QRect(0, 844 - 44, 390, 44));
        QCOMPARE(shown->imageView()->alpha(), 0.0);
        QCOMPARE(shown->edgeInsets(), QMarginsF(40, 40, 40, 210));
    }

    void collapseButtonOpensAndPreviewsAndTheDecorationsFollow()
    {
        open(sv::UserInterfaceIdiom::Phone, QSize(390, 844));
        DetailPresentationViewController* shown = select(makePlane(QStringLiteral("aaa001"), "G-SKYA"));
        settle(shown, PaneState::Preview);
        auto* root = qobject_cast<DetailPassthroughView*>(shown->view());
        auto* navigation = qobject_cast<DetailNavigationController*>(shown->paneView()->viewController());
        DetailNavigationBar* bar = navigation->detailNavigationBar();
        QCOMPARE(root->backdropView()->alpha(), 0.0);
        QCOMPARE(bar->dragLozenge()->alpha(), 1.0);
        QCOMPARE(shown->tabBarView()->collapseButton()->imageRotation(), 0.0);

        QTest::mouseClick(shown->tabBarView()->collapseButton(), Qt::LeftButton);
        settle(shown, PaneState::Open);
        QCOMPARE(shown->paneView()->geometry().top(), 0);
        QVERIFY(content()->interaction);
        QCOMPARE(root->backdropView()->alpha(), 0.75);
        QCOMPARE(bar->shadowView()->alpha(), 1.0);
        QCOMPARE(bar->dragLozenge()->alpha(), 0.0);
        QCOMPARE(content()->progressHistory.last(), 1.0);
        QVERIFY(qAbs(shown->tabBarView()->collapseButton()->imageRotation() - M_PI) < 1e-9);
        // Fully open the bar stays at the bottom of the screen.
        QCOMPARE(shown->tabBarView()->geometry(), QRect(0, 844 - 44, 390, 44));

        QTest::mouseClick(shown->tabBarView()->collapseButton(), Qt::LeftButton);
        settle(shown, PaneState::Preview);
        QVERIFY(!content()->interaction);
        QCOMPARE(content()->previewCount, 2);
    }

    void anotherAircraftReusesTheContentAndKeepsTheState()
    {
        open(sv::UserInterfaceIdiom::Phone, QSize(390, 844));
        DetailPresentationViewController* shown = select(makePlane(QStringLiteral("aaa001"), "G-SKYA"));
        settle(shown, PaneState::Preview);
        sv::ViewController* navigation = shown->paneView()->viewController();
        RecordingContent* first = content();
        QCOMPARE(select(makePlane(QStringLiteral("aaa002"), "G-SKYB")), shown);
        QCOMPARE(shown->paneView()->viewController(), navigation);
        QCOMPARE(content(), first);
        QCOMPARE(first->resets, 1);
        QCOMPARE(first->text(), QStringLiteral("G-SKYB"));
        QCOMPARE(shown->currentState(), PaneState::Preview);
        QCOMPARE(shown->annotation()->uniqueID(), QStringLiteral("aaa002"));
    }

    void anAirportGetsNewContentWhenItHasAScreen()
    {
        open(sv::UserInterfaceIdiom::Phone, QSize(390, 844));
        registerRecordingContent(DetailContentKind::Airport);
        DetailPresentationViewController* shown = select(makePlane(QStringLiteral("aaa001"), "G-SKYA"));
        settle(shown, PaneState::Preview);
        QPointer<sv::ViewController> before = shown->paneView()->viewController();
        select(makeAirport());
        QVERIFY(shown->paneView()->viewController() != before);
        QCOMPARE(content()->text(), QStringLiteral("XSKV"));
        // The aircraft's content has gone with its navigation controller.
        QTRY_VERIFY(!before);
    }

    void anAirportWithoutAScreenClosesTheAircraftPane()
    {
        open(sv::UserInterfaceIdiom::Phone, QSize(390, 844));
        QPointer<DetailPresentationViewController> shown = select(makePlane(QStringLiteral("aaa001"), "G-SKYA"));
        settle(shown, PaneState::Preview);
        select(makeAirport());
        QTRY_VERIFY_WITH_TIMEOUT(!shown, 5000);
        QVERIFY(!container->detailPresentationVC());
    }

    void dismissReportsTheClosingThenRunsTheCallbackOnce()
    {
        open(sv::UserInterfaceIdiom::Phone, QSize(390, 844));
        QPointer<DetailPresentationViewController> shown = select(makePlane(QStringLiteral("aaa001"), "G-SKYA"));
        settle(shown, PaneState::Preview);
        int runs = 0;
        bool reportedFirst = false;
        shown->dismiss([&] {
            ++runs;
            reportedFirst = container->detailPresentationVC() == nullptr;
        });
        QCOMPARE(shown->currentState(), PaneState::Closed);
        QTRY_VERIFY_WITH_TIMEOUT(!shown, 5000);
        QCOMPARE(runs, 1);
        QVERIFY(reportedFirst);
    }

    void dismissWithoutACallbackForgetsTheOneStoredBefore()
    {
        open(sv::UserInterfaceIdiom::Phone, QSize(390, 844));
        QPointer<DetailPresentationViewController> shown = select(makePlane(QStringLiteral("aaa001"), "G-SKYA"));
        settle(shown, PaneState::Preview);
        int runs = 0;
        shown->setDismissalCallback([&] { ++runs; });
        shown->dismiss({});
        QTRY_VERIFY_WITH_TIMEOUT(!shown, 5000);
        QCOMPARE(runs, 0);
    }

    void aSelectionArrivingBeforeTheDismissalKeepsThePane()
    {
        open(sv::UserInterfaceIdiom::Phone, QSize(390, 844));
        QPointer<DetailPresentationViewController> shown = select(makePlane(QStringLiteral("aaa001"), "G-SKYA"));
        settle(shown, PaneState::Preview);
        shown->dismiss({});
        select(makePlane(QStringLiteral("aaa002"), "G-SKYB"));
        shown->transitionToState(PaneState::Preview);
        settle(shown, PaneState::Preview);
        QVERIFY(shown);
        QCOMPARE(container->detailPresentationVC(), shown.data());
    }

    // The phone's open pane caught on its way out, high above its strip, by another marker (a
    // replay selecting its aircraft just after the live one went) or by the collapse button: it
    // comes to rest on its strip over the map, undimmed, not carried off the top of the screen
    // with the map left dimmed under its bar.
    void aPaneCaughtOnItsWayOutRestsOnItsStrip_data()
    {
        QTest::addColumn<bool>("byCollapseButton");
        QTest::newRow("another marker") << false;
        QTest::newRow("the collapse button") << true;
    }

    void aPaneCaughtOnItsWayOutRestsOnItsStrip()
    {
        QFETCH(bool, byCollapseButton);
        open(sv::UserInterfaceIdiom::Phone, QSize(390, 844));
        QPointer<DetailPresentationViewController> shown = select(makePlane(QStringLiteral("aaa001"), "G-SKYA"));
        settle(shown, PaneState::Preview);
        QTest::mouseClick(shown->tabBarView()->collapseButton(), Qt::LeftButton);
        settle(shown, PaneState::Open);
        auto* root = qobject_cast<DetailPassthroughView*>(shown->view());
        QCOMPARE(root->backdropView()->alpha(), 0.75);

        shown->dismiss({});
        if (byCollapseButton)
            QTest::mouseClick(shown->tabBarView()->collapseButton(), Qt::LeftButton);
        else
            select(makePlane(QStringLiteral("aaa002"), "G-SKYB"));
        settle(shown, PaneState::Preview);
        QCOMPARE(shown->paneView()->geometry(), QRect(0, 844 - 170, 390, 844));
        QCOMPARE(root->backdropView()->alpha(), 0.0);
        QCOMPARE(container->detailPresentationVC(), shown.data());
        QCOMPARE(content()->text(), byCollapseButton ? QStringLiteral("G-SKYA") : QStringLiteral("G-SKYB"));
    }

    // Closed again on its way out (its selection cleared a second time), the phone's pane keeps
    // falling and goes: it does not first rise over the whole map.
    void aPaneClosedAgainOnItsWayOutKeepsFalling()
    {
        open(sv::UserInterfaceIdiom::Phone, QSize(390, 844));
        QPointer<DetailPresentationViewController> shown = select(makePlane(QStringLiteral("aaa001"), "G-SKYA"));
        settle(shown, PaneState::Preview);
        QTest::mouseClick(shown->tabBarView()->collapseButton(), Qt::LeftButton);
        settle(shown, PaneState::Open);
        shown->dismiss({});
        QTRY_VERIFY_WITH_TIMEOUT(shown->paneView()->geometry().top() > 200, 5000);

        // The content hears how far open the pane is at each of its moves.
        QPointer<RecordingContent> told = content();
        qsizetype heard = told->progressHistory.size();
        double lowest = told->progressHistory.last();
        bool rose = false;
        shown->dismiss({});
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (; told && heard < told->progressHistory.size(); ++heard) {
                    rose = rose || told->progressHistory.at(heard) > lowest;
                    lowest = std::min(lowest, told->progressHistory.at(heard));
                }
                return !shown;
            }(),
            5000);
        QVERIFY2(!rose, "the pane rose before it went");
        QVERIFY(!container->detailPresentationVC());
    }

    // A pane that goes while a screen it opened stands in front of it (an aircraft's history):
    // its selection cleared (the aircraft left the map, which does not end its history) or the
    // window narrowed to a phone's, which wants a phone's pane. The screen stays the user's to
    // close; once it has gone the pane goes too, and a phone's pane comes up for a narrowed
    // window. Dismissed at once, the pane took the screen away in its place and stayed for good,
    // closed or, in the narrowed window, a tablet's pane the phone's never replaced.
    void aPaneGoesOnlyOnceTheScreenItOpenedHasGone_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("narrowed");
        QTest::newRow("phone, selection cleared") << true << false;
        QTest::newRow("tablet, selection cleared") << false << false;
        QTest::newRow("tablet, window narrowed to a phone's") << false << true;
    }

    void aPaneGoesOnlyOnceTheScreenItOpenedHasGone()
    {
        QFETCH(bool, phone);
        QFETCH(bool, narrowed);
        open(phone ? sv::UserInterfaceIdiom::Phone : sv::UserInterfaceIdiom::Pad,
            phone ? QSize(390, 844) : QSize(1024, 768));
        QPointer<DetailPresentationViewController> shown = select(makePlane(QStringLiteral("aaa001"), "G-SKYA"));
        settle(shown, phone ? PaneState::Preview : PaneState::Open);
        QPointer<sv::ViewController> history = new sv::ViewController;
        history->setModalPresentationStyle(sv::ModalPresentationStyle::FormSheet);
        shown->presentViewController(history, false);
        QTRY_COMPARE(history->appearanceState(), sv::ViewController::AppearanceState::Appeared);

        if (narrowed) {
            sv::Window::setForcedIdiom(sv::UserInterfaceIdiom::Phone);
            window->resize(390, 844);
            QTRY_VERIFY(pane() && pane() != shown);
        } else {
            select(nullptr);
            // Closed and out of sight behind the screen.
            QTRY_VERIFY_WITH_TIMEOUT(shown && shown->currentState() == PaneState::Closed && !shown->paneIsMoving()
                    && !window->rect().intersects(shown->paneView()->geometry()),
                5000);
        }
        QVERIFY(waitfor::mainQueueDrained());
        QVERIFY2(history, "the screen in front went with the pane");
        QCOMPARE(history->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        QCOMPARE(container->presentedViewController(), shown.data());

        // The user closes the screen: the pane goes, with its report where it was the map's.
        history->dismissViewController(false);
        QTRY_VERIFY_WITH_TIMEOUT(!shown, 5000);
        if (!narrowed) {
            QVERIFY(!container->detailPresentationVC());
            QVERIFY(!container->presentedViewController());
            return;
        }
        QTRY_COMPARE(container->presentedViewController(), static_cast<sv::ViewController*>(pane()));
        settle(pane(), PaneState::Preview);
        QVERIFY(!pane()->iPad());
        QCOMPARE(content()->text(), QStringLiteral("G-SKYA"));
    }

    // A marker chosen while another screen stands in front of the map (a link's selection taken
    // up over a sheet that has not gone yet): the pane comes up once the screen has gone, not
    // refused and lost while the map keeps the selection.
    void aSelectionMadeBehindAnotherScreenComesUpOnceItHasGone_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<PaneState>("state");
        QTest::newRow("phone") << true << QSize(390, 844) << PaneState::Preview;
        QTest::newRow("tablet") << false << QSize(1024, 768) << PaneState::Open;
    }

    void aSelectionMadeBehindAnotherScreenComesUpOnceItHasGone()
    {
        QFETCH(bool, phone);
        QFETCH(QSize, size);
        QFETCH(PaneState, state);
        open(phone ? sv::UserInterfaceIdiom::Phone : sv::UserInterfaceIdiom::Pad, size);
        auto* sheet = new sv::ViewController;
        sheet->setModalPresentationStyle(sv::ModalPresentationStyle::FormSheet);
        container->presentViewController(sheet, false);
        QTRY_COMPARE(sheet->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        QPointer<DetailPresentationViewController> waiting = select(makePlane(QStringLiteral("aaa001"), "G-SKYA"));
        // A refused pane would be gone once the event loop has turned.
        QVERIFY(waitfor::mainQueueDrained());
        QVERIFY(waiting);
        QCOMPARE(container->presentedViewController(), sheet);

        container->dismissViewController(false);
        QTRY_COMPARE(container->presentedViewController(), static_cast<sv::ViewController*>(waiting.data()));
        settle(waiting, state);
        QCOMPARE(content()->text(), QStringLiteral("G-SKYA"));
    }

    // A pane still waiting behind another screen when the window crosses a phone's width never
    // comes up: the next choice comes up once the screen has gone, in a pane of the idiom the
    // window plays now.
    void aPaneWaitingBehindAScreenGivesWayToOneOfTheNewIdiom()
    {
        open(sv::UserInterfaceIdiom::Pad, QSize(1024, 768));
        auto* sheet = new sv::ViewController;
        sheet->setModalPresentationStyle(sv::ModalPresentationStyle::FormSheet);
        container->presentViewController(sheet, false);
        QTRY_COMPARE(sheet->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        QPointer<DetailPresentationViewController> tabletPane = select(makePlane(QStringLiteral("aaa001"), "G-SKYA"));
        QVERIFY(waitfor::mainQueueDrained());
        QVERIFY(tabletPane);

        sv::Window::setForcedIdiom(sv::UserInterfaceIdiom::Phone);
        window->resize(390, 844);
        QTRY_COMPARE(window->traitCollection().idiom, sv::UserInterfaceIdiom::Phone);
        QPointer<DetailPresentationViewController> phonePane = select(makePlane(QStringLiteral("aaa002"), "G-SKYB"));
        QVERIFY(phonePane && phonePane != tabletPane);

        container->dismissViewController(false);
        QTRY_COMPARE(container->presentedViewController(), static_cast<sv::ViewController*>(phonePane.data()));
        settle(phonePane, PaneState::Preview);
        QCOMPARE(content()->text(), QStringLiteral("G-SKYB"));
        QTRY_VERIFY(!tabletPane);
    }

    void tabletPaneSlidesInOppositeTheMarker_data()
    {
        QTest::addColumn<double>("markerX");
        QTest::addColumn<QRect>("open");
        QTest::addColumn<QMarginsF>("insets");
        QTest::newRow("marker on the left, pane on the right")
            << 200.0 << QRect(1280 - 375, 40, 375, 720) << QMarginsF(40, 40, 415, 40);
        QTest::newRow("marker in the middle, pane on the right")
            << 640.0 << QRect(1280 - 375, 40, 375, 720) << QMarginsF(40, 40, 415, 40);
        QTest::newRow("marker on the right, pane on the left")
            << 900.0 << QRect(0, 40, 375, 720) << QMarginsF(415, 40, 40, 40);
    }
    void tabletPaneSlidesInOppositeTheMarker()
    {
        QFETCH(double, markerX);
        QFETCH(QRect, open);
        QFETCH(QMarginsF, insets);
        this->open(sv::UserInterfaceIdiom::Pad, QSize(1280, 800));
        auto plane = makePlane(QStringLiteral("aaa001"), "G-SKYA");
        plane->setScreenPoint(QPointF(markerX, 300));
        DetailPresentationViewController* shown = select(plane);
        QVERIFY(shown->iPad());
        settle(shown, PaneState::Open);
        QCOMPARE(shown->paneView()->geometry(), open);
        QCOMPARE(shown->edgeInsets(), insets);
        QVERIFY(content()->interaction);
        QCOMPARE(content()->progressHistory.last(), 1.0);
        // The bar lies inside the pane along its bottom, with no collapse button.
        QCOMPARE(shown->tabBarView()->parentWidget(), shown->paneView());
        QCOMPARE(shown->tabBarView()->geometry(), QRect(0, 720 - 44, 375, 44));
        DetailTabBarButton follow;
        shown->tabBarView()->setButtons(QList<DetailTabBarButton*> { &follow });
        QVERIFY(shown->tabBarView()->collapseButton()->isHidden());
        shown->tabBarView()->setButtons(std::nullopt);
    }

    void tabletPaneClosesOnlyAfterItsSpring()
    {
        open(sv::UserInterfaceIdiom::Pad, QSize(1280, 800));
        QPointer<DetailPresentationViewController> shown = select(makePlane(QStringLiteral("aaa001"), "G-SKYA"));
        settle(shown, PaneState::Open);
        QPointer<RecordingContent> recording = content();
        recording->interactionHistory.clear();
        shown->dismiss({});
        QVERIFY(shown);
        QVERIFY(shown->paneIsMoving());
        QCOMPARE(recording->progressHistory.last(), 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(!shown, 5000);
        // The spring enables the content's interaction as it moves.
        QVERIFY(recording.isNull() || recording->interactionHistory.contains(true));
    }

    void clicksBesideThePaneReachTheMapScreen()
    {
        open(sv::UserInterfaceIdiom::Phone, QSize(390, 844));
        auto* probe = new QPushButton(container->view());
        probe->setGeometry(100, 200, 80, 40);
        probe->show();
        QSignalSpy clicked(probe, &QPushButton::clicked);
        DetailPresentationViewController* shown = select(makePlane(QStringLiteral("aaa001"), "G-SKYA"));
        settle(shown, PaneState::Preview);
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(120, 220));
        QCOMPARE(clicked.count(), 1);
        // A click on the pane stays with the pane.
        probe->setGeometry(100, 844 - 100, 80, 40);
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(120, 844 - 90));
        QCOMPARE(clicked.count(), 1);
    }
};

QTEST_MAIN(TestDetailPane)
#include "tst_detailpane.moc"
