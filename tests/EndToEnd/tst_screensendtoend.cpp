// The smaller screens as the user sees them in the running application: nothing hidden under a
// bar, no text cut or drawn over another, and every control answering a click. The airport
// board, the menu's other applications, help and legal pages, the intro, and the help of the
// aircraft detail's live values.

#include "AppHarness.h"
#include "DetailRows.h"
#include "ScreenWalk.h"
#include "WaitForScreens.h"
#include "WebEngineTestMain.h"

#include <Application/TARNSettingsManager.h>
#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <MenuAndAccount/TARNAppsViewController.h>
#include <MenuAndAccount/TARNHelpViewController.h>
#include <MenuAndAccount/TARNIntroViewController.h>
#include <MenuAndAccount/TARNLegalViewController.h>
#include <MenuAndAccount/TARNMenuViewController.h>
#include <MenuAndAccount/TARNSettingsViewController.h>
#include <MenuAndAccount/WebView/TARNWebViewController.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/CollectionView.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/PageControl.h>
#include <Platform/UI/TableView.h>
#include <Platform/UI/TableViewCell.h>
#include <Platform/UI/TruncatingLabel.h>
#include <Platform/UI/ViewAnimation.h>
#include <Platform/UI/Window.h>
#include <TARNUI/CircularProgressView.h>
#include <TARNUI/TARNLabel.h>
#include <ViewControllers/AirportDetailView/AirportBoardCells.h>
#include <ViewControllers/AirportDetailView/AirportDetailViewController.h>
#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>
#include <ViewControllers/DetailPaneView/DetailTabBar.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailAircraftImageCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailColumnCells.h>
#include <ViewControllers/PlaneDetailView/DetailHelpItem.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailAircraft.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailData.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailViewController.h>

#include <MenuAndAccountLaunch.h>

#include <QFontMetricsF>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextBrowser>
#include <QWebEnginePage>
#include <QWebEngineView>

using Item = TARNMenuViewController::Item;

namespace {
constexpr int kPollTimeout = 60000;
// One step of the user's (a click's answer, a screen sliding in) on a busy machine.
constexpr int kStepTimeout = 30000;

QRect rectInWindow(const QWidget* widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// Whether the text drawn in `label` reaches its left or its right edge, where a line too long for
// it is cut through its letters.
bool inkAtEitherEdge(QWidget* label)
{
    const QImage picture = label->grab().toImage();
    const QRgb background = picture.pixel(0, 0);
    const auto inked = [&](int x) {
        for (int y = 0; y < picture.height(); ++y)
            if (std::abs(qGray(picture.pixel(x, y)) - qGray(background)) > 60
                || std::abs(qAlpha(picture.pixel(x, y)) - qAlpha(background)) > 60)
                return true;
        return false;
    };
    return inked(0) || inked(picture.width() - 1);
}
} // namespace

class TestScreensEndToEnd : public QObject {
    Q_OBJECT

    ReferenceServiceProcess service;
    QString serviceURL;
    std::unique_ptr<AppHarness> app;

    sv::Window* window() const { return app->delegate->window(); }
    sv::ViewController* root() const { return window()->rootViewController(); }
    TARNMapContainerViewController* container() const { return app->delegate->mapContainerVC(); }
    DetailPresentationViewController* pane() const
    {
        return qobject_cast<DetailPresentationViewController*>(container()->detailPresentationVC());
    }

    void screenshot(const QString& name)
    {
        QVERIFY(waitfor::windowAtRest(window()));
        QVERIFY(window()->grab().save(screenshotPath(QStringLiteral("skyvane-screens-%1.png").arg(name))));
    }

    // Scrolls the row into view and clicks it, as the user does; the cell clicked.
    sv::TableViewCell* clickRow(sv::TableView* table, const sv::IndexPath& path)
    {
        table->scrollToRowAtIndexPath(path, sv::TableView::ScrollPosition::Middle, false);
        sv::TableViewCell* cell = nullptr;
        if (!waitfor::windowAtRest(window()) || !waitfor::scrollAtRest(table)
            || !QTest::qWaitFor([&] { return (cell = table->cellForRowAtIndexPath(path)) && cell->isVisible(); }))
            return nullptr;
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(40, cell->height() / 2));
        return cell;
    }

    // A shared link to the web site's page of an airport or a flight, opened in the application.
    void openSharedLink(const QString& path)
    {
        const QByteArray link = QJsonDocument(
            QJsonObject { { QStringLiteral("target_url"), QStringLiteral("https://example.org/") + path } })
                                    .toJson(QJsonDocument::Compact);
        app->delegate->openURL(QUrl(QStringLiteral("svskyvane://open?al_applink_data=")
                                   + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(link)))),
            {}, {});
    }

    // The airport's board in the detail pane, opened as a shared link to the airport opens it.
    AirportDetailViewController* openBoard(const QString& code)
    {
        openSharedLink(QStringLiteral("airport/") + code);
        AirportDetailViewController* board = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                board = pane() ? dynamic_cast<AirportDetailViewController*>(pane()->contentViewController()) : nullptr;
                return board && board->isViewLoaded() && !board->loading();
            },
            kPollTimeout);
        return shown ? board : nullptr;
    }

    // The detail of an airliner in flight, open in the pane, as a shared link to its flight opens it.
    PlaneDetailViewController* openAirlinerDetail()
    {
        QString flight;
        TARNQuadTreeManager::sharedInstance().iterateAllObjects([&](const TARNMarkerCollection& collection) {
            for (const TARNAnnotationPtr& marker : collection.value(QStringLiteral("TARNPlane"))) {
                const PlaneDetailAircraft fields = PlaneDetailAircraft::of(static_cast<const TARNPlane&>(*marker));
                if (flight.isEmpty() && fields.fltno.size() >= 4 && fields.altitude > 20000)
                    flight = fields.fltno;
            }
        });
        if (flight.isEmpty())
            return nullptr;
        openSharedLink(QStringLiteral("flight/") + flight);
        PlaneDetailViewController* detail = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    detail
                        = pane() ? dynamic_cast<PlaneDetailViewController*>(pane()->contentViewController()) : nullptr;
                    return detail && !detail->loading() && detail->data().info();
                },
                kPollTimeout))
            return nullptr;
        pane()->transitionToState(PaneState::Open, 0);
        if (!QTest::qWaitFor([&] { return pane()->currentState() == PaneState::Open && !pane()->paneIsMoving(); }))
            return nullptr;
        return detail;
    }

private slots:
    void initTestCase()
    {
        serviceURL = service.start();
        QVERIFY2(!serviceURL.isEmpty(), "the reference service did not start");
        app = std::make_unique<AppHarness>(serviceURL);
        QVERIFY(app->launch());
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        window()->resize(1100, 800);
        QTRY_VERIFY_WITH_TIMEOUT(TARNPlaneDataManager::sharedInstance().hasReceivedFullPoll(), kPollTimeout);
        WAITFOR_VERIFY(container()->menuBarButtonItem() && container()->menuBarButtonItem()->widget()
            && container()->menuBarButtonItem()->widget()->isVisible());
    }

    void cleanupTestCase()
    {
        closeEverything(root());
        WAITFOR_VERIFY(window()->findChildren<QWebEngineView*>().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void theBoardsLastFlightScrollsClearOfThePanesBar()
    {
        AirportDetailViewController* board = openBoard(QStringLiteral("EGLL"));
        QVERIFY(board);
        // The arrivals button opens the pane fully, where the board scrolls.
        QTest::mouseClick(board->arrivalsButton(), Qt::LeftButton);
        WAITFOR_VERIFY(pane()->currentState() == PaneState::Open && !pane()->paneIsMoving());
        sv::TableView* rows = board->tableView();
        WAITFOR_VERIFY(rows->isScrollEnabled());
        const int last = rows->numberOfRowsInSection(0) - 1;
        QVERIFY2(last > 12, "a board too short to scroll");
        QTest::keyClick(rows, Qt::Key_End);
        sv::TableViewCell* lastRow = nullptr;
        WAITFOR_VERIFY((lastRow = rows->cellForRowAtIndexPath(sv::IndexPath(0, last))) && lastRow->isVisible());
        const QRect bar = rectInWindow(pane()->tabBarView());
        QVERIFY(pane()->tabBarView()->isVisible());
        const QRect flight = rectInWindow(lastRow);
        screenshot(QStringLiteral("board-end"));
        QVERIFY2(flight.bottom() < bar.top(),
            qPrintable(QStringLiteral("the last flight ends at %1, the bar starts at %2")
                           .arg(flight.bottom())
                           .arg(bar.top())));
    }

    // A flight of the board that has landed has no aircraft on the map: its row says so instead
    // of doing nothing, and offers its past flights and the page about flights not tracked.
    void aLandedFlightsRowSaysItIsNotTracked()
    {
        AirportDetailViewController* board = openBoard(QStringLiteral("EGLL"));
        QVERIFY(board);
        QTest::mouseClick(board->arrivalsButton(), Qt::LeftButton);
        WAITFOR_VERIFY(pane()->currentState() == PaneState::Open && !pane()->paneIsMoving());
        const auto& arrivals = board->data().board(AirportBoard::arrivals);
        int landed = -1;
        for (int index = 0; index < int(arrivals.size()) && landed < 0; ++index) {
            const AirportBoardItem& flight = *arrivals[std::size_t(index)];
            if (flight.actualTime && flight.status != FlightStatusDesignation::cancelled
                && !TARNQuadTreeManager::sharedInstance().fetchPlaneAnnotationWithFltNo(flight.flightNo))
                landed = index;
        }
        QVERIFY2(landed >= 0, "no flight of the board has landed");
        const AirportBoardItem& flight = *arrivals[std::size_t(landed)];
        QVERIFY(clickRow(board->tableView(), sv::IndexPath(0, landed + 1)));
        sv::AlertController* alert = nullptr;
        WAITFOR_VERIFY((alert = qobject_cast<sv::AlertController*>(board->presentedViewController())));
        WAITFOR_COMPARE(alert->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        screenshot(QStringLiteral("board-landed-flight"));
        QCOMPARE(alert->alertTitle(), QStringLiteral("Not currently tracked"));
        QCOMPARE(alert->message(),
            QStringLiteral("Flight %1 from %2 to %3 is out of range or not currently tracked.")
                .arg(flight.flightNo, flight.depApt, flight.arrApt));
        QStringList actions;
        for (const sv::AlertController::Action& action : alert->actions())
            actions << action.title;
        QCOMPARE(actions, QStringList({ "Continue", "Create Alert", "Playback", "FAQ" }));
        alert->triggerAction(3);
        // The map shows the page, over the pane.
        TARNWebViewController* page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (page = qobject_cast<TARNWebViewController*>(container()->mapVC()->presentedViewController()))
                && page->isViewLoaded() && page->view()->isVisible(),
            20000);
        QVERIFY(waitfor::windowAtRest(window()));
        QWidget* inFront = window()->childAt(window()->rect().center());
        QVERIFY(inFront && page->view()->isAncestorOf(inFront));
        QCOMPARE(page->URL().toString(QUrl::FullyEncoded),
            serviceURL + QStringLiteral("APPAPIv3/playback/notfoundfaq.php?flightno=") + flight.flightNo);
        QTRY_COMPARE_WITH_TIMEOUT(page->webView()->title(), QStringLiteral("Not currently tracked"), 20000);
        screenshot(QStringLiteral("board-landed-flight-faq"));
        closeEverything(root());
        WAITFOR_VERIFY(!container()->mapVC()->presentedViewController());
    }

    // The overview's rings: each title legible, the dimmed ring's too, and inside its ring.
    void theBoardsRingTitlesAreLegibleInsideTheirRings()
    {
        AirportDetailViewController* board = openBoard(QStringLiteral("EGLL"));
        QVERIFY(board);
        bool dimmedSeen = false;
        for (auto* button : { board->departuresButton(), board->arrivalsButton() }) {
            QTest::mouseClick(button, Qt::LeftButton);
            sv::TableView* rows = board->tableView();
            rows->scrollToRowAtIndexPath(sv::IndexPath(0, 0), sv::TableView::ScrollPosition::Top, false);
            AirportOverviewCell* overview = nullptr;
            WAITFOR_VERIFY(
                (overview = qobject_cast<AirportOverviewCell*>(rows->cellForRowAtIndexPath(sv::IndexPath(0, 0))))
                && overview->isVisible());
            WAITFOR_VERIFY(!pane()->paneIsMoving());
            screenshot(QStringLiteral("board-rings"));
            const QImage picture = window()->grab().toImage();
            for (CircularProgressView* ring : { overview->earlyProgressView(), overview->onTimeProgressView(),
                     overview->lateProgressView(), overview->cancelledProgressView() }) {
                QLabel* title = ring->titleLabel();
                dimmedSeen = dimmedSeen || ring->alpha() < 1;
                // The title's letters, as drawn, within the hole of the ring.
                const QFontMetricsF metrics(title->font());
                const QRectF ink = metrics.tightBoundingRect(title->text());
                const double left = title->geometry().center().x() - metrics.horizontalAdvance(title->text()) / 2;
                const QRectF letters = ink.translated(left, title->geometry().top() + metrics.ascent());
                const double hole = ring->ringRadius() - ring->lineWidth() / 2;
                for (const QPointF corner :
                    { letters.topLeft(), letters.topRight(), letters.bottomLeft(), letters.bottomRight() })
                    QVERIFY2(QLineF(corner, ring->ringCentre()).length() <= hole,
                        qPrintable(title->text() + QStringLiteral(" reaches over its ring")));
                // Drawn plainly lighter than the board behind it.
                const QRect area(
                    ring->mapTo(window(), letters.toAlignedRect().topLeft()), letters.toAlignedRect().size());
                int lit = 0;
                for (int y = area.top(); y <= area.bottom(); ++y)
                    for (int x = area.left(); x <= area.right(); ++x)
                        lit += qGray(picture.pixel(x, y)) - qGray(kBoardBackground.rgb()) > 40 ? 1 : 0;
                QVERIFY2(lit >= 10, qPrintable(title->text() + QStringLiteral(" is hardly drawn")));
            }
        }
        QVERIFY2(dimmedSeen, "no empty share at this airport: the dimmed title goes unchecked");
        container()->dismissDetailPane();
        QTRY_VERIFY_WITH_TIMEOUT(!container()->detailPresentationVC(), waitfor::kTimeout);
    }

    // A board's title too long for the pane's bar ends in an ellipsis between the bar's buttons,
    // its start kept, instead of losing letters at both ends.
    void aLongBoardTitleEndsInAnEllipsisBetweenTheButtons()
    {
        AirportDetailViewController* board = openBoard(QStringLiteral("LFPG"));
        QVERIFY(board);
        auto* title = qobject_cast<QLabel*>(board->navigationItem()->titleView());
        QVERIFY(title);
        const QString whole = QStringLiteral("Charles de Gaulle International Airport Departures");
        WAITFOR_COMPARE(title->text(), whole);
        WAITFOR_VERIFY(!pane()->paneIsMoving());
        QVERIFY(waitfor::windowAtRest(window()));
        screenshot(QStringLiteral("board-long-title"));
        QVERIFY(title->isVisible());
        QVERIFY2(QFontMetrics(title->font()).horizontalAdvance(whole) > title->contentsRect().width(),
            "the title fits: nothing to cut");
        auto* truncating = qobject_cast<sv::TruncatingLabel*>(title);
        const QString shown = truncating ? truncating->shownText() : title->text();
        QVERIFY2(shown.endsWith(QChar(0x2026)) && whole.startsWith(shown.chopped(1)), qPrintable(shown));
        QVERIFY2(!inkAtEitherEdge(title), "the title is drawn through its edges");
        const QRect frame = rectInWindow(title);
        for (sv::BarButtonItem* item :
            board->navigationItem()->leftBarButtonItems() + board->navigationItem()->rightBarButtonItems())
            QVERIFY(!frame.intersects(rectInWindow(item->widget())));
        container()->dismissDetailPane();
        QTRY_VERIFY_WITH_TIMEOUT(!container()->detailPresentationVC(), waitfor::kTimeout);
    }

    // The list's descriptions stay inside their rows; a chosen application shows its store page
    // inside the application, and a page that cannot be had is said so.
    void anotherApplicationShowsItsStorePageOrSaysWhyNot()
    {
        TARNMenuViewController* menu = openMenu(container(), root());
        QVERIFY(menu);
        QVERIFY(clickMenuRow(menu, Item::MoreApps));
        TARNAppsViewController* apps = nullptr;
        WAITFOR_VERIFY((apps = shownScreen<TARNAppsViewController>(root())));
        QTRY_VERIFY_WITH_TIMEOUT(apps->hasData(), 20000);
        sv::TableView* table = apps->tableView();
        WAITFOR_VERIFY(!table->visibleCells().isEmpty());
        QVERIFY(waitfor::scrollAtRest(table));
        screenshot(QStringLiteral("apps"));
        for (sv::TableViewCell* row : table->visibleCells()) {
            auto* app = qobject_cast<TARNAppsViewCell*>(row);
            QVERIFY(app);
            QLabel* description = app->descriptionLabel();
            // The text's last line ends above the row's separator.
            const int textBottom
                = description->mapTo(app, QPoint(0, description->heightForWidth(description->width()))).y();
            QVERIFY2(textBottom <= app->height() - 1,
                qPrintable(QStringLiteral("%1 ends at %2 in a row of %3")
                               .arg(app->nameLabel()->text())
                               .arg(textBottom)
                               .arg(app->height())));
        }

        const QString name
            = apps->applicationAtIndexPath(sv::IndexPath(0, 0)).value(QStringLiteral("appName")).toString();
        QVERIFY(clickRow(table, sv::IndexPath(0, 0)));
        TARNWebViewController* page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = shownScreen<TARNWebViewController>(root())), 20000);
        QCOMPARE(page->title(), name);
        QTRY_COMPARE_WITH_TIMEOUT(page->webView()->title(), name, 20000);
        screenshot(QStringLiteral("apps-store-page"));
        // The bar's title fits its room or ends in an ellipsis: no letter is cut at its edges.
        QLabel* barTitle = page->navigationController()->navigationBar()->titleLabel();
        QVERIFY(barTitle->isVisible());
        QVERIFY2(!inkAtEitherEdge(barTitle), "the title is cut at the edge of its room");
        page->navigationController()->popViewControllerAnimated(false);
        WAITFOR_VERIFY(shownScreen<TARNAppsViewController>(root()) == apps);

        // The store has no page for it now: the list says so, with the application's name.
        QVERIFY(setServiceFaults(serviceURL, QStringLiteral("status,path=/web/apps/")));
        const auto healed = qScopeGuard([this] { setServiceFaults(serviceURL, QString()); });
        QVERIFY(clickRow(table, sv::IndexPath(0, 0)));
        sv::AlertController* alert = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((alert = shownScreen<sv::AlertController>(root())), 20000);
        QCOMPARE(alert->alertTitle(), name);
        QVERIFY(!alert->message().isEmpty());
        screenshot(QStringLiteral("apps-store-page-failed"));
        QVERIFY(!shownScreen<TARNWebViewController>(root()));
        closeEverything(root());
    }

    // A help page reached by its "Next" link is titled after itself, and going back brings the
    // first page's title back.
    void aHelpPageIsTitledAfterThePageShown()
    {
        TARNMenuViewController* menu = openMenu(container(), root());
        QVERIFY(menu);
        QVERIFY(clickMenuRow(menu, Item::Help));
        TARNHelpViewController* help = nullptr;
        WAITFOR_VERIFY((help = shownScreen<TARNHelpViewController>(root())));
        QTRY_VERIFY_WITH_TIMEOUT(help->element(), 20000);
        QVERIFY(clickRow(help->tableView(), sv::IndexPath(0, 0)));
        TARNWebViewController* page = nullptr;
        WAITFOR_VERIFY((page = shownScreen<TARNWebViewController>(root())));
        QCOMPARE(page->title(), QStringLiteral("The map"));
        QTRY_VERIFY_WITH_TIMEOUT(page->webView()->title() == QStringLiteral("The map"), 20000);
        // The reader follows "Next".
        page->webView()->page()->runJavaScript(QStringLiteral("document.querySelector('a').click();"));
        QTRY_VERIFY_WITH_TIMEOUT(page->webView()->title() == QStringLiteral("Markers and labels"), 20000);
        WAITFOR_COMPARE(page->title(), QStringLiteral("Markers and labels"));
        WAITFOR_COMPARE(
            page->navigationController()->navigationBar()->titleLabel()->text(), QStringLiteral("Markers and labels"));
        screenshot(QStringLiteral("help-next"));
        // The toolbar's back and forward buttons, clicked, go back and forward.
        WAITFOR_VERIFY(page->backButton()->isEnabled());
        QWidget* back = page->backButton()->widget();
        QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {}, back->mapTo(window(), back->rect().center()));
        QTRY_VERIFY_WITH_TIMEOUT(page->webView()->title() == QStringLiteral("The map"), 20000);
        WAITFOR_COMPARE(page->title(), QStringLiteral("The map"));
        WAITFOR_VERIFY(page->forwardButton()->isEnabled());
        QWidget* forward = page->forwardButton()->widget();
        QTest::mouseClick(
            window()->windowHandle(), Qt::LeftButton, {}, forward->mapTo(window(), forward->rect().center()));
        QTRY_VERIFY_WITH_TIMEOUT(page->webView()->title() == QStringLiteral("Markers and labels"), 20000);
        WAITFOR_COMPARE(page->title(), QStringLiteral("Markers and labels"));
        closeEverything(root());
    }

    // The notices are read as a document, not shown as their Markdown source, and speak to the
    // reader, not to whoever builds the application.
    void legalShowsTheNoticesAsADocument()
    {
        TARNMenuViewController* menu = openMenu(container(), root());
        QVERIFY(menu);
        QVERIFY(clickMenuRow(menu, Item::Settings));
        TARNSettingsViewController* settings = nullptr;
        WAITFOR_VERIFY((settings = shownScreen<TARNSettingsViewController>(root())));
        QVERIFY(clickRow(settings->tableView(), sv::IndexPath(4, 1)));
        TARNLegalViewController* legal = nullptr;
        WAITFOR_VERIFY((legal = shownScreen<TARNLegalViewController>(root())));
        screenshot(QStringLiteral("legal"));
        const QString text = legal->webView()->toPlainText();
        QVERIFY(text.contains(QStringLiteral("Natural Earth")));
        for (const QString& source : { QStringLiteral("#"), QStringLiteral("`"), QStringLiteral(".py"),
                 QStringLiteral("generate"), QStringLiteral("npm") })
            QVERIFY2(!text.contains(source), qPrintable(source));
        // A paragraph of the licence is one paragraph on screen, wrapped only at the page's edge.
        bool wholeParagraph = false;
        for (QTextBlock block = legal->webView()->document()->begin(); block.isValid(); block = block.next())
            wholeParagraph = wholeParagraph
                || (block.text().startsWith(QStringLiteral("Permission is hereby granted"))
                    && block.text().endsWith(QStringLiteral("subject to the following conditions:")));
        QVERIFY(wholeParagraph);
        closeEverything(root());
    }

    // The dots show the page shown, whichever way it was turned to, and the overlay follows the
    // window's size.
    void theIntroDotsFollowThePagesAndTheOverlayTheWindow()
    {
        TARNSettingsManager::sharedInstance().setValueForSetting(false, QStringLiteral("kHasShownIntroView"));
        showIntroOnFirstLaunch(*app->delegate);
        TARNIntroViewController* intro = nullptr;
        WAITFOR_VERIFY((intro = root()->findChild<TARNIntroViewController*>()));
        QVERIFY(intro->pages().size() >= 3);
        WAITFOR_VERIFY(sv::alpha(intro->jumpInButton()) == 1.0 && intro->scrollView()->width() == window()->width());
        sv::ScrollView* pages = intro->scrollView();
        const auto turnTo = [&](Qt::Key key, int page) {
            QTest::keyClick(pages, key);
            WAITFOR_COMPARE(pages->contentOffset().x(), double(page * pages->width()));
            WAITFOR_VERIFY(!pages->isDecelerating());
            QCOMPARE(intro->pageControl()->currentPage(), page);
        };
        turnTo(Qt::Key_Right, 1);
        turnTo(Qt::Key_Right, 2);
        turnTo(Qt::Key_Left, 1);
        turnTo(Qt::Key_Left, 0);
        screenshot(QStringLiteral("intro"));
        turnTo(Qt::Key_Right, 1);

        const QSize before = window()->size();
        const auto restore = qScopeGuard([&] { window()->resize(before); });
        window()->resize(760, 560);
        QWidget* host = intro->view()->parentWidget();
        WAITFOR_COMPARE(intro->view()->geometry(), host->rect());
        WAITFOR_COMPARE(pages->width(), host->width());
        // Still on the page it was on, centred in the smaller window, with its button in sight.
        WAITFOR_COMPARE(pages->contentOffset().x(), double(pages->width()));
        QCOMPARE(intro->pageControl()->currentPage(), 1);
        QVERIFY(
            host->rect().contains(rectInWindow(intro->jumpInButton()).translated(-host->mapTo(window(), QPoint()))));
        screenshot(QStringLiteral("intro-resized"));
        QTest::mouseClick(intro->jumpInButton(), Qt::LeftButton);
        WAITFOR_VERIFY(!root()->findChild<TARNIntroViewController*>());
    }

    // The type picture, with the caption along its foot, stands above the clouds rolling along
    // the bottom of its row.
    void theTypePictureStandsAboveTheClouds()
    {
        PlaneDetailViewController* detail = openAirlinerDetail();
        QVERIFY(detail);
        PlaneDetailAircraftImageCell* row = showTypePicture(*detail);
        QVERIFY(row);
        QTRY_VERIFY_WITH_TIMEOUT(!row->imageView()->image().isNull(), 20000);
        screenshot(QStringLiteral("type-picture"));
        const QRect drawn = row->imageView()->geometry();
        QVERIFY2(drawn.bottom() < row->height() - DynamicCloudView::kCrestHeight,
            qPrintable(QStringLiteral("the picture ends at %1 in a row of %2").arg(drawn.bottom()).arg(row->height())));
        container()->dismissDetailPane();
        QTRY_VERIFY_WITH_TIMEOUT(!container()->detailPresentationVC(), waitfor::kTimeout);
    }

    // The help of a live value opens beside its row, which stays in sight.
    void theHelpOfALiveValueLeavesItsRowInSight()
    {
        PlaneDetailViewController* detail = openAirlinerDetail();
        QVERIFY(detail);
        sv::CollectionView* list = detail->detailCollectionView();
        // The live values' "more" row, clicked, shows the extended live data.
        const std::optional<int> live = detail->indexOfSection(DetailSections::live);
        QVERIFY(live);
        const sv::IndexPath more(*live, list->numberOfItemsInSection(*live) - 1);
        // A click on a list still moving only stops it, as a touch does.
        QVERIFY(waitfor::listAtRest(list, kStepTimeout));
        list->scrollToItemAtIndexPathAtScrollPosition(
            more, sv::CollectionView::ScrollPosition::CenteredVertically, false);
        sv::CollectionViewCell* moreCell = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (moreCell = list->cellForItemAtIndexPath(more)) && moreCell->isVisible(), kStepTimeout);
        QTest::mouseClick(moreCell, Qt::LeftButton, {}, moreCell->rect().center());
        std::optional<int> extended;
        QTRY_VERIFY_WITH_TIMEOUT((extended = detail->indexOfSection(DetailSections::liveExtended)), kStepTimeout);
        // The new rows slide in, then the list scrolls the row clicked to the middle: a row found
        // before then moves on under the help shown beside it.
        QVERIFY(waitfor::listAtRest(list, kStepTimeout));
        const sv::IndexPath speeds(*extended, 0);
        list->scrollToItemAtIndexPathAtScrollPosition(
            speeds, sv::CollectionView::ScrollPosition::CenteredVertically, false);
        PlaneDetailThreeColumnCell* row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = dynamic_cast<PlaneDetailThreeColumnCell*>(list->cellForItemAtIndexPath(speeds)))
                && row->isVisible() && row->columnTitle(1)->text() == QStringLiteral("TAS"),
            kStepTimeout);
        sv::Button* help = row->columnButton(1);
        QVERIFY(help->isEnabled());
        QTest::mouseClick(help, Qt::LeftButton, {}, help->rect().center());
        sv::AlertController* sheet = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((sheet = qobject_cast<sv::AlertController*>(detail->presentedViewController()))
                && sheet->isViewLoaded() && sheet->view()->isVisible(),
            kStepTimeout);
        QCOMPARE(sheet->alertTitle(), detailHelpText(DetailHelpItem::tas).title);
        // The card rises into its place as it fades in.
        QVERIFY(waitfor::windowAtRest(window(), kStepTimeout));
        screenshot(QStringLiteral("tas-help"));
        // The row as it is now: the live data's replies reload the list, which may have handed its
        // cell to another row since.
        QTRY_VERIFY_WITH_TIMEOUT(
            (row = dynamic_cast<PlaneDetailThreeColumnCell*>(list->cellForItemAtIndexPath(speeds))) && row->isVisible(),
            kStepTimeout);
        // The sheet's card, wherever the popover puts it, leaves the row it explains uncovered.
        QWidget* card = sheet->view();
        while (card->parentWidget() && card->parentWidget()->objectName() != QStringLiteral("presentation"))
            card = card->parentWidget();
        const auto rectText = [](const QRect& r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        QVERIFY2(!rectInWindow(card).intersects(rectInWindow(row)),
            qPrintable(QStringLiteral("the help (%1) covers its row (%2)")
                           .arg(rectText(rectInWindow(card)), rectText(rectInWindow(row)))));
        detail->dismissViewController(false);
        QTRY_VERIFY_WITH_TIMEOUT(!detail->presentedViewController(), kStepTimeout);
        container()->dismissDetailPane();
        QTRY_VERIFY_WITH_TIMEOUT(!container()->detailPresentationVC(), kStepTimeout);
    }
};

int main(int argc, char* argv[])
{
    return runWebEngineTest<TestScreensEndToEnd>(argc, argv);
}

#include "tst_screensendtoend.moc"
