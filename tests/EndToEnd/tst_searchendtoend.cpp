/*
 * Drives one running application through its window with Qt Test and compares what appears with
 * JSON fetched separately from the service and with the markers held by the quad tree manager. The
 * launched application and the service process are shared by the test slots, which Qt Test runs in
 * declaration order, so on its passing path a slot that opens the search or a list leaves it
 * closed again. The helpers build on one another: a click opens the search, typing waits for
 * complete results, and a row click acts on those results. A failed QVERIFY inside a helper
 * returns from that helper alone, so callers ask QTest::currentTestFailed() where going on would
 * make no sense. Flights and routes are picked at run time from what is in the air.
 */
#include "AppHarness.h"
#include "LoneMarkers.h"
#include "StoredAirlineFilter.h"
#include "WaitForScreens.h"

#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Device/DeviceAuthorization.h>
#include <Platform/Device/LocationConfiguration.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/SegmentedControl.h>
#include <Platform/UI/TableViewHeaderFooterView.h>
#include <Platform/UI/Window.h>
#include <ViewControllers/AirportDetailView/AirportBoardCells.h>
#include <ViewControllers/AirportDetailView/AirportBoardRows.h>
#include <ViewControllers/AirportDetailView/AirportDetailViewController.h>
#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>
#include <ViewControllers/ListView/AircraftListViewController.h>
#include <ViewControllers/ListView/AirportCell.h>
#include <ViewControllers/ListView/AirportListViewController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>
#include <ViewControllers/SearchView/RouteSearchViewController.h>
#include <ViewControllers/SearchView/SearchBar.h>
#include <ViewControllers/SearchView/SearchCells.h>
#include <ViewControllers/SearchView/SearchContainerViewController.h>
#include <ViewControllers/SearchView/SearchManager.h>
#include <ViewControllers/SearchView/SearchResultsViewController.h>

#include <Platform/UI/TextField.h>
#include <QAbstractButton>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>

#include <atomic>

namespace {
// In milliseconds. initTestCase() may spend this long twice, first on the full poll and then on a
// filled quad tree, so start-up can wait two minutes in these steps before it gives up.
constexpr int kPollTimeout = 60000;
// In milliseconds, for steps that depend on an answer or a reload: a search, a list or board, a
// filter taking effect.
constexpr int kSearchTimeout = 20000;

// Blocks until the service has answered, by running a nested event loop. The application lives in
// the same thread, so its timers and polls go on meanwhile and markers may change across a call.
// `query` is appended to the base URL as it is and so has to bring its own "?". A failed request
// or a body that is not a JSON object ends as an empty object, which callers see as empty lists.
QJsonObject fetchPayload(const QString& query)
{
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(sv::ServiceConfiguration::shared().webAPIURL() + query)));
    QEventLoop loop;
    // Connected before the loop starts; without this connection nothing would end exec().
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject object = QJsonDocument::fromJson(reply->readAll()).object();
    // The body has been read into `object` by now, so the result does not depend on the reply or
    // on the manager, which goes away when the function returns.
    reply->deleteLater();
    return object.value(QStringLiteral("payload")).toObject();
}

// Whether the service's timetable knows the flight number as one flight and finds nothing else
// by it, so that a search for it has one live aircraft to lead to: no second flight under the
// number (the two aircraft's rows would tie), no longer flight number beginning with it (a
// partner's number operating as that flight ranks with the typed number's own row and may sort
// ahead of it, leading to the other aircraft), and no aircraft by registration or hex address.
bool searchFindsOneFlightOnly(const QString& fltno)
{
    const QJsonObject payload = fetchPayload(QStringLiteral("?r=historicSearch&term=") + fltno);
    // A match by aircraft disqualifies the number before its flights are looked at.
    if (!payload.value("aircraft").toArray().isEmpty())
        return false;
    // Counts the flights carried under the number itself; partner numbers are not counted.
    int own = 0;
    for (const QJsonValue& value : payload.value("flights").toArray()) {
        const QJsonObject flight = value.toObject();
        // For AB117, an entry XY9 with codeShare AB117 is accepted and not counted, while an entry
        // with another codeShare ends the check with false. An entry AB117 without codeShare
        // raises `own` to 1, a second one raises it to 2 and fails, and AB1175 fails on the
        // comparison before `own` is touched.
        if (flight.contains("codeShare")) {
            if (flight.value("codeShare").toString() != fltno)
                return false;
        } else if (flight.value("flightNo").toString() != fltno || ++own > 1) {
            return false;
        }
    }
    // Zero is a refusal too: an empty answer, or one with partner numbers alone, does not qualify.
    return own == 1;
}

// Texts of the result rows on screen, top to bottom.
QStringList shownTitles(SearchResultsViewController* results)
{
    // Pairs of vertical position and text. The position is measured in the table's coordinates, so
    // the result follows what is seen and does not depend on the order in which visibleCells()
    // hands out the cells.
    QList<std::pair<int, QString>> rows;
    for (sv::TableViewCell* cell : results->tableView()->visibleCells()) {
        // Cells of another class, such as those of the start page that are not result rows, are
        // left out by the cast.
        if (auto* row = qobject_cast<SearchResultCell*>(cell))
            rows.append(
                { row->mapTo(results->tableView(), QPoint(0, 0)).y(), row->titleLabel()->attributedText().string() });
    }
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList titles;
    for (const auto& row : rows)
        titles << row.second;
    return titles;
}
} // namespace

// The search, lists and boards as a user meets them, against the reference service: a typed live
// flight number shown first and picked onto the map, a city found and centred, a flight not
// flying now from the historic search, an airport's board whose times agree with the service,
// the aircraft list under each sort key, and a route search. Screenshots go to the build folder.
class TestSearchEndToEnd : public QObject {
    Q_OBJECT

    ReferenceServiceProcess service;
    // Created in initTestCase() once the service has given its address. It is declared after
    // `service`, so that it is destroyed before it as well.
    std::unique_ptr<AppHarness> app;

    TARNMapContainerViewController* container() const { return app->delegate->mapContainerVC(); }
    // The cast is unchecked, so the container has to hold a SearchManager here. The accessors ask
    // anew on each call, which spares the tests from holding pointers across screens that come and
    // go.
    SearchManager* manager() const { return static_cast<SearchManager*>(container()->searchManager()); }

    // The inner line edit, since synthesised clicks and keys have to go to the widget that takes
    // the input and not to the bar around it.
    QLineEdit* field() const { return manager()->searchBar()->searchTextField()->lineEdit(); }

    // A click into the map screen's search field, as a user opens the search.
    void clickIntoTheField()
    {
        // The outcome is kept instead of verified: an inactive window is not a failure here, it
        // merely permits the fallback after the click.
        const bool active = waitfor::windowActive(app->delegate->window(), 2000);
        WAITFOR_VERIFY(field()->isVisible());
        QTest::mouseClick(field(), Qt::LeftButton, {}, field()->rect().center());
        // Tests that share the display take the focus from one another; where this window did
        // not get it, the click gives the field no focus and the search opens as the search
        // shortcut opens it.
        if (!active && !manager()->searchActive())
            manager()->focusSearchBar();
        WAITFOR_VERIFY(manager()->searchActive());
        // Being active comes first, then a results view that is loaded and visible, then the end
        // of its appearance. Callers click rows right after this returns, so the screen has to
        // have arrived.
        WAITFOR_VERIFY(manager()->searchVC() && manager()->searchVC()->isViewLoaded()
            && manager()->searchVC()->view()->isVisible());
        WAITFOR_COMPARE(
            manager()->searchContainerVC()->appearanceState(), sv::ViewController::AppearanceState::Appeared);
    }

    void type(const QString& text)
    {
        // Works from a closed or an open search, opening it where needed, and returns when the
        // results belong to exactly `text`. Waiting for completeness alone could accept the
        // finished results of an earlier term.
        SearchBar* bar = manager()->searchBar();
        if (!manager()->searchActive())
            clickIntoTheField();
        WAITFOR_VERIFY(manager()->searchVC());
        // keyClicks() adds to what the field holds, so the old text is removed first. The
        // comparison below the typing shows that the keys arrived, before a long wait is spent on
        // results.
        bar->setText(QString());
        QTest::keyClicks(field(), text);
        QCOMPARE(bar->text(), text);
        // Searching starts after the pause that follows the last key.
        QTRY_VERIFY_WITH_TIMEOUT(
            manager()->searchVC()->results().searchTerm() == text && manager()->searchVC()->results().isComplete(),
            kSearchTimeout);
        // The bar's loading state is a condition of its own beside complete results; both have to
        // settle before a test looks at the screen.
        WAITFOR_VERIFY(!manager()->searchBar()->loading());
    }

    // A click on a row of the results, scrolled into view first where it lies below the fold.
    void clickRow(sv::TableView* table, const sv::IndexPath& path)
    {
        // The row is brought into view before its cell is asked for, since a row outside the
        // visible part may have no cell to click.
        table->scrollToRowAtIndexPath(path, sv::TableView::ScrollPosition::None, false);
        WAITFOR_VERIFY(table->cellForRowAtIndexPath(path));
        // Asked for again after the wait, so that the pointer is the one current at the click.
        sv::TableViewCell* cell = table->cellForRowAtIndexPath(path);
        WAITFOR_VERIFY(cell->isVisible());
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    }
    // Takes an index into results().items() as the row of section 0. The tests look an item up by
    // index and pass that index on, so item order and row order have to agree.
    void pickRow(int row) { clickRow(manager()->searchVC()->tableView(), sv::IndexPath(0, row)); }

    // The results hang below the field: none of them covers it.
    void verifyResultsLieBelowTheField()
    {
        QWidget* list = manager()->searchVC()->view();
        QWidget* window = list->window();
        // Both edges are mapped to the window, because the list and the field have different
        // parents and their own coordinates cannot be compared. With a field from y 20 and a
        // height of 30 the bottom is 50: a list starting at 50 passes, one at 49 fails.
        const int listTop = list->mapTo(window, QPoint(0, 0)).y();
        const int fieldBottom = field()->mapTo(window, QPoint(0, field()->height())).y();
        QVERIFY2(listTop >= fieldBottom,
            qPrintable(QStringLiteral("list at %1, field ends at %2").arg(listTop).arg(fieldBottom)));
    }

    QString shownHeader() const
    {
        // A missing header, one of another class and a hidden one all give an empty string, so a
        // comparison with the expected text fails without a null pointer being touched.
        auto* header
            = qobject_cast<sv::TableViewHeaderFooterView*>(manager()->searchVC()->tableView()->headerViewForSection(0));
        return header && header->isVisible() ? header->textLabel()->text() : QString();
    }

    void screenshot(const char* name)
    {
        // The window has to come to rest first, or the picture could catch a transition halfway. A
        // picture that cannot be saved fails the test as well.
        QVERIFY(waitfor::windowAtRest(app->delegate->window()));
        QVERIFY(app->delegate->window()->grab().save(screenshotPath(QString::fromLatin1(name))));
    }

    // The start page's "View all aircraft" row, clicked: the list of every aircraft.
    void openAircraftList(AircraftListViewController*& list)
    {
        // The list is handed back through a parameter because QVERIFY needs a function returning
        // void. It is cleared at once, so that the caller's own check of the pointer notices an
        // early return.
        list = nullptr;
        clickIntoTheField();
        if (QTest::currentTestFailed())
            return;
        SearchResultsViewController* start = manager()->searchVC();
        QVERIFY(!start->showingResults());
        // The row is addressed by its fixed place on the start page, section 1, row 2. Its text is
        // compared before the click, so a changed order of rows shows up here and not as a wrong
        // screen later.
        WAITFOR_VERIFY(start->tableView()->cellForRowAtIndexPath(sv::IndexPath(1, 2)));
        QCOMPARE(start->tableView()->cellForRowAtIndexPath(sv::IndexPath(1, 2))->textLabel()->text(),
            QStringLiteral("View all aircraft"));
        clickRow(start->tableView(), sv::IndexPath(1, 2));
        // The search has to be gone and the list's navigation controller presented by the
        // container; the list itself is the top of that controller's stack.
        WAITFOR_VERIFY(!manager()->searchActive());
        WAITFOR_VERIFY(qobject_cast<sv::NavigationController*>(container()->presentedViewController()));
        auto* navigation = qobject_cast<sv::NavigationController*>(container()->presentedViewController());
        list = qobject_cast<AircraftListViewController*>(navigation->topViewController());
    }

    // The sheet presented over the list, once it is there.
    sv::AlertController* sheetOver(sv::ViewController* screen, const QString& name)
    {
        // Follows the chain of presented controllers to its end and accepts that one if it is an
        // alert with the given object name. While another sheet is still on top the answer is
        // null, which lets a caller wait through the change from one sheet to the next.
        sv::ViewController* top = screen;
        while (top && top->presentedViewController())
            top = top->presentedViewController();
        auto* sheet = qobject_cast<sv::AlertController*>(top);
        return sheet && sheet->objectName() == name ? sheet : nullptr;
    }

    static int actionTitled(const sv::AlertController& sheet, const QString& title)
    {
        // Compares whole titles, trailing spaces included, and gives the first match, or -1 where
        // there is none.
        for (std::size_t i = 0; i < sheet.actions().size(); ++i)
            if (sheet.actions()[i].title == title)
                return int(i);
        return -1;
    }

    // The text an aircraft is sorted by under a text key.
    static QString textOfKey(const AircraftListEntry& entry, const QString& key)
    {
        // Keys not named here fall through to the callsign. The numeric keys, speed and rotation,
        // are therefore compared by the caller before it gets here; a new numeric sort key needs
        // its own branch there, or it would be judged by callsigns.
        if (key == QLatin1String("fltno"))
            return entry.fltno;
        if (key == QLatin1String("reg"))
            return entry.reg;
        if (key == QLatin1String("type"))
            return entry.type;
        if (key == QLatin1String("squawk"))
            return entry.squawk;
        return entry.callsign;
    }

private slots:
    void initTestCase()
    {
        // Each step needs the one before: the harness is built with the address the service
        // returns, and an empty address means it did not start. When this slot fails, Qt Test does
        // not run the test slots.
        const QString url = service.start();
        QVERIFY2(!url.isEmpty(), "the reference service did not start");
        app = std::make_unique<AppHarness>(url);
        QVERIFY(app->launch());
        // Having received a poll and having planes in the tree are separate conditions. The tests
        // choose their flights by walking the tree, so both are awaited.
        QTRY_VERIFY_WITH_TIMEOUT(TARNPlaneDataManager::sharedInstance().hasReceivedFullPoll(), kPollTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(TARNQuadTreeManager::sharedInstance().totalPlanes() > 0, kPollTimeout);
    }
    // Ends the application while the service still runs, since `service` lives as long as the test
    // object.
    void cleanupTestCase() { app.reset(); }

    void searchFieldSitsInTheMapBar()
    {
        QVERIFY(manager());
        // The cast gives both sides the type QWidget*, which QCOMPARE needs.
        QCOMPARE(container()->navigationItem()->titleView(), static_cast<QWidget*>(manager()->searchBar()));
        QVERIFY(manager()->searchBar()->isVisible());
    }

    void liveFlightNumberIsShownFirstAndPickedOntoTheMap()
    {
        // Candidates are gathered first and tested after the walk. searchFindsOneFlightOnly() runs
        // an event loop, and doing that inside the callback would let other code run in the middle
        // of the iteration. The number is copied beside the pointer, so the number typed later is
        // the one that was checked.
        std::vector<std::pair<std::shared_ptr<TARNPlane>, QString>> candidates;
        TARNQuadTreeManager::sharedInstance().iterateAllObjects([&](const TARNMarkerCollection& collection) {
            for (const TARNAnnotationPtr& marker : collection.value(QStringLiteral("TARNPlane"))) {
                auto candidate = std::static_pointer_cast<TARNPlane>(marker);
                // Leaves out aircraft without a number and very short numbers: AB1 has three
                // characters and is skipped, AB12 is kept.
                if (candidate->fltno().size() >= 4)
                    candidates.emplace_back(candidate, candidate->fltno());
            }
        });
        std::shared_ptr<TARNPlane> plane;
        QString fltno;
        // Costs one request per candidate and stops at the first that qualifies.
        for (const auto& [candidate, number] : candidates) {
            if (searchFindsOneFlightOnly(number)) {
                plane = candidate;
                fltno = number;
                break;
            }
        }
        QVERIFY(plane);
        type(fltno);
        if (QTest::currentTestFailed())
            return;
        // The first row leads to the live aircraft: its own row, or a partner's flight number
        // "Operating as" it, which sorts with it.
        const QStringList titles = shownTitles(manager()->searchVC());
        const auto& items = manager()->searchVC()->results().items();
        // The top row on screen has to be the first item of the model, because the aircraft is
        // checked through the item and the click below goes to the row.
        QVERIFY2(!titles.isEmpty() && !items.empty() && titles.first() == items.front().title,
            qPrintable(titles.join(" | ")));
        QVERIFY2(
            items.front().aircraft() && (*items.front().aircraft())->plane == plane, qPrintable(titles.join(" | ")));
        QVERIFY(titles.first().startsWith(fltno) || items.front().description.endsWith(fltno));
        // Expected header for AB117: `1 result for "AB117"` with one item, `3 results for "AB117"`
        // with three.
        const qsizetype count = manager()->searchVC()->results().items().size();
        QCOMPARE(
            shownHeader(), QStringLiteral("%1 %2 for \"%3\"").arg(count).arg(count == 1 ? "result" : "results", fltno));
        verifyResultsLieBelowTheField();
        screenshot("search-live-flight.png");

        pickRow(0);
        WAITFOR_VERIFY(!manager()->searchActive());
        WAITFOR_COMPARE(
            app->delegate->mapVC()->glMapView()->selectedAnnotation(), std::static_pointer_cast<TARNAnnotation>(plane));
        // One degree of latitude is allowed, because the aircraft's position may change between
        // the pick and this comparison.
        const sv::Coordinate2D centre = app->delegate->mapVC()->centerCoordinate();
        QVERIFY(std::abs(centre.latitude - plane->position().latitude) < 1.0);
        QVERIFY(manager()->recentSearchTerms().contains(fltno));
        screenshot("search-picked-flight.png");
        // The selection outlasts the search, so it is cleared for the tests that follow.
        app->delegate->mapVC()->glMapView()->selectAnnotation(nullptr);
    }

    void cityIsFoundAndCentred()
    {
        type(QStringLiteral("Reykjav"));
        if (QTest::currentTestFailed())
            return;
        const auto& items = manager()->searchVC()->results().items();
        int row = -1;
        // The item has to be a place as well as carry the name, so that an airport or a flight
        // with a similar title is not taken. With several matches the last one is picked.
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].placemark() && items[i].title.startsWith(QStringLiteral("Reykjav")))
                row = int(i);
        QVERIFY(row >= 0);
        QVERIFY(shownTitles(manager()->searchVC()).join(" ").contains(QStringLiteral("Iceland")));
        screenshot("search-place.png");
        pickRow(row);
        WAITFOR_VERIFY(!manager()->searchActive());
        // Reykjavik lies at about 64.1 degrees north; a centre at 63.7 passes, one at 63.5 does
        // not.
        WAITFOR_VERIFY(std::abs(app->delegate->mapVC()->centerCoordinate().latitude - 64.1) < 0.5);
    }

    void flightNotFlyingNowComesFromTheHistoricSearch()
    {
        // A scheduled flight the service knows that no aircraft flies at the moment.
        QString term;
        const QStringList prefixes { QStringLiteral("BA"), QStringLiteral("LH"), QStringLiteral("AF"),
            QStringLiteral("DL") };
        // One request per prefix, in the order given, until a prefix yields a usable flight.
        for (const QString& prefix : prefixes) {
            const QJsonArray flights
                = fetchPayload(QStringLiteral("?r=historicSearch&term=") + prefix).value("flights").toArray();
            for (const QJsonValue& flight : flights) {
                const QString number = flight.toObject().value("flightNo").toString();
                // The number has to be the flight's own, without codeShare, and no plane marker
                // may carry it; otherwise the search could lead to a live aircraft and the sheet
                // tested below would not be the one shown.
                if (number.size() >= 4 && !flight.toObject().contains("codeShare")
                    && !TARNQuadTreeManager::sharedInstance().fetchPlaneAnnotationWithFltNo(number)) {
                    term = number;
                    break;
                }
            }
            // The inner break leaves the flights of one prefix; this one ends the search through
            // the prefixes.
            if (!term.isEmpty())
                break;
        }
        QVERIFY2(!term.isEmpty(), "the service offered no flight that is not flying now");
        type(term);
        if (QTest::currentTestFailed())
            return;
        int row = -1;
        const auto& items = manager()->searchVC()->results().items();
        // Stops at the first historic item whose title is exactly the term, so longer numbers
        // beginning with it are passed over.
        for (std::size_t i = 0; i < items.size() && row < 0; ++i)
            if (items[i].historicRecord() && items[i].title == term)
                row = int(i);
        QVERIFY(row >= 0);
        QVERIFY(shownTitles(manager()->searchVC()).contains(term));
        screenshot("search-historic.png");

        // Picked, it says that it is not tracked now; "Continue" goes back to the results.
        pickRow(row);
        // The sheet is presented by the results screen itself, so the search stays open beneath
        // it.
        WAITFOR_VERIFY(qobject_cast<sv::AlertController*>(manager()->searchVC()->presentedViewController()));
        auto* sheet = qobject_cast<sv::AlertController*>(manager()->searchVC()->presentedViewController());
        QVERIFY2(sheet->message().startsWith(QStringLiteral("Flight ") + term + QStringLiteral(" from ")),
            qPrintable(sheet->message()));
        WAITFOR_VERIFY(sheet->isViewLoaded() && sheet->view()->isVisible());
        QAbstractButton* proceed = nullptr;
        // findChildren() also returns hidden buttons, so visibility is part of the match.
        for (QAbstractButton* button : sheet->view()->findChildren<QAbstractButton*>())
            if (button->text() == QStringLiteral("Continue") && button->isVisible())
                proceed = button;
        QVERIFY(proceed);
        screenshot("search-not-tracked.png");
        QTest::mouseClick(proceed, Qt::LeftButton, {}, proceed->rect().center());
        WAITFOR_VERIFY(!manager()->searchVC()->presentedViewController());
        QVERIFY(manager()->searchActive());
        // "Continue" has left the search open. It is closed here, and the wait lasts until the
        // results screen is gone, so that the next test starts from the map.
        manager()->closeSearch();
        WAITFOR_VERIFY(!manager()->searchVC());
    }

    // With a filter for one airline on, a flight of another airline that is in the air is not
    // on the map and the search finds it only among past flights; chosen, it is said to be
    // hidden by the filters, not to be out of range.
    void flightTheFiltersHideIsSaidToBeHidden()
    {
        // An airliner in the air whose number the service knows as one flight, and the airline
        // code of another airline for the filter.
        struct Flying {
            // Number and callsign are copies from one moment. The plane object may be updated
            // while the requests below run, and the choice of an airline has to rest on the same
            // values as the choice of the flight.
            std::shared_ptr<TARNPlane> plane;
            QString fltno;
            QString callsign;
        };
        std::vector<Flying> airborne;
        QStringList airlines;
        TARNQuadTreeManager::sharedInstance().iterateAllObjects([&](const TARNMarkerCollection& collection) {
            for (const TARNAnnotationPtr& marker : collection.value(QStringLiteral("TARNPlane"))) {
                auto candidate = std::static_pointer_cast<TARNPlane>(marker);
                // Both limits are strict: an aircraft at exactly 10000 or at a speed of exactly
                // 200 is not taken. Being well up and moving makes it likely to stay in the air
                // for the length of the test.
                if (candidate->fltno().size() >= 4 && candidate->altitude() > 10000 && candidate->speed() > 200)
                    airborne.push_back({ candidate, candidate->fltno(), candidate->callsign() });
                // Airline codes come from the planes on the ground too, as long as they have three
                // characters; each code is kept once.
                if (candidate->airlineICAO().size() == 3 && !airlines.contains(candidate->airlineICAO()))
                    airlines.append(candidate->airlineICAO());
            }
        });
        // Runs after the walk because the predicate waits for the network; find_if() stops at the
        // first match, so no further requests are made.
        const auto chosen = std::find_if(airborne.begin(), airborne.end(),
            [](const Flying& candidate) { return searchFindsOneFlightOnly(candidate.fltno); });
        QVERIFY(chosen != airborne.end());
        const std::shared_ptr<TARNPlane> plane = chosen->plane;
        const QString fltno = chosen->fltno;
        const auto flies = [&](const QString& airline) {
            // Looks for the code anywhere in number or callsign, whatever the case. With the
            // callsign ABC117 the code ABC is removed from the list, since a filter for it could
            // let the chosen aircraft through.
            return chosen->fltno.contains(airline, Qt::CaseInsensitive)
                || chosen->callsign.contains(airline, Qt::CaseInsensitive);
        };
        airlines.removeIf(flies);
        QVERIFY(!airlines.isEmpty());
        const QString airline = airlines.contains(QStringLiteral("KLM")) ? QStringLiteral("KLM") : airlines.first();

        // The filter, as the filter screens store one; the aircraft leaves the map.
        const auto shown = [&] {
            bool passes = false;
            // Relies on performWithMarkers() having run the callback by the time it returns, as
            // `passes` is a local captured by reference.
            TARNQuadTreeManager::sharedInstance().performWithMarkers([&] { passes = plane->passesFilter(); });
            return passes;
        };
        auto filter = std::make_unique<StoredAirlineFilter>(airline);
        QVERIFY(filter->stored());
        // Guards run in reverse order of declaration, so this one comes after the guard that
        // closes the search. It waits until the aircraft passes again, because later tests read
        // the same markers.
        const auto removeTheFilter = qScopeGuard([&] {
            filter.reset();
            WAITFOR_VERIFY(shown());
        });
        // The filter has to have reached the aircraft before anything is typed; a search made
        // earlier could still find it live.
        QTRY_VERIFY_WITH_TIMEOUT(!shown(), kSearchTimeout);

        // Whatever the outcome, the search is left closed for the tests after this one.
        const auto closeTheSearch = qScopeGuard([&] {
            // The sheet goes before the search does, since the results screen is what presents it.
            // This matters when a check fails while the sheet is up.
            if (manager()->searchVC() && manager()->searchVC()->presentedViewController())
                manager()->searchVC()->dismissViewController(false);
            manager()->closeSearch();
            WAITFOR_VERIFY(!manager()->searchVC());
        });
        type(fltno);
        if (QTest::currentTestFailed())
            return;
        const auto& items = manager()->searchVC()->results().items();
        int row = -1;
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Other aircraft may turn up in the results; the one ruled out is the hidden plane,
            // compared by pointer.
            QVERIFY2(!items[i].aircraft() || (*items[i].aircraft())->plane != plane, "the hidden aircraft was found");
            if (items[i].historicRecord() && items[i].title == fltno)
                row = int(i);
        }
        QVERIFY2(row >= 0, qPrintable(shownTitles(manager()->searchVC()).join(" | ")));
        // A copy, since the expected message is built from it after the pick, when `items` need
        // not hold the same content.
        const HistoricRecord record = *items[std::size_t(row)].historicRecord();

        pickRow(row);
        sv::AlertController* sheet = nullptr;
        // The assignment sits inside the wait, so that `sheet` is the controller seen by the check
        // that passed.
        WAITFOR_VERIFY((sheet = qobject_cast<sv::AlertController*>(manager()->searchVC()->presentedViewController())));
        WAITFOR_VERIFY(sheet->isViewLoaded() && sheet->view()->isVisible());
        // What the sheet says, as shown.
        const QString message = QStringLiteral("Flight %1 from %2 to %3 is tracked but hidden by your active filters.")
                                    .arg(fltno, record.value("depApt"), record.value("arrApt"));
        QStringList texts;
        for (const QLabel* label : sheet->view()->findChildren<QLabel*>())
            if (label->isVisible())
                texts << label->text();
        QVERIFY2(texts.contains(QStringLiteral("Hidden by filters")), qPrintable(texts.join(" | ")));
        QVERIFY2(texts.contains(message), qPrintable(texts.join(" | ")));
        QStringList buttons;
        for (QAbstractButton* button : sheet->view()->findChildren<QAbstractButton*>())
            if (button->isVisible())
                buttons << button->text();
        // The page about flights that are not tracked has nothing to say about this one.
        QVERIFY2(buttons.contains(QStringLiteral("Continue")) && !buttons.contains(QStringLiteral("FAQ")),
            qPrintable(buttons.join(" | ")));
        screenshot("search-hidden-by-filters.png");
        // The check above found a visible button with this very text under the same conditions, so
        // the loop finds one as well.
        QAbstractButton* proceed = nullptr;
        for (QAbstractButton* button : sheet->view()->findChildren<QAbstractButton*>())
            if (button->text() == QStringLiteral("Continue") && button->isVisible())
                proceed = button;
        QTest::mouseClick(proceed, Qt::LeftButton, {}, proceed->rect().center());
        WAITFOR_VERIFY(!manager()->searchVC()->presentedViewController());
        QVERIFY(manager()->searchActive());
    }

    // Chooses the airport with the IATA code `code` in the route search's airport list, typing
    // the code into the list's field and clicking its row.
    void chooseAirport(sv::NavigationController* navigation, int section, const QString& code)
    {
        // The route search is the root of the navigation stack and the airport list is pushed
        // above it. `section` is 0 for the departure and 1 for the arrival.
        auto* route = qobject_cast<RouteSearchViewController*>(navigation->viewControllers().first());
        // Clicks land where the user sees the rows: once the screen has come in.
        WAITFOR_COMPARE(route->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        clickRow(route->tableView(), sv::IndexPath(section, 0));
        QCOMPARE(route->selecting(), section);
        WAITFOR_VERIFY(qobject_cast<AirportListViewController*>(navigation->topViewController()));
        auto* list = qobject_cast<AirportListViewController*>(navigation->topViewController());
        WAITFOR_COMPARE(list->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        // The list can be left without choosing: its bar leads back to the route search.
        QVERIFY(navigation->navigationBar()->backButton());
        QWidget* back = navigation->navigationBar()->backButton();
        QVERIFY(back->isVisible());
        // The back button has to have the width it asks for, and its centre has to lie inside the
        // bar, so it is neither squeezed nor pushed out of sight.
        QVERIFY(back->width() >= back->sizeHint().width());
        QVERIFY(navigation->navigationBar()->rect().contains(
            back->mapTo(navigation->navigationBar(), back->rect().center())));
        QLineEdit* listField = list->searchBar()->searchTextField()->lineEdit();
        WAITFOR_VERIFY(listField->isVisible());
        QTest::keyClicks(listField, code);
        // The list's sections are read next, so the list must have taken over the typed term
        // first.
        WAITFOR_VERIFY(list->currentSearchTerm() == code);
        std::optional<sv::IndexPath> found;
        // Typing a code may leave other airports listed too, so the row is found by an exact IATA
        // match. `found` in both conditions ends both loops at the first hit; a match in the
        // second row of section 1 gives IndexPath(1, 1).
        for (int s = 0; s < int(list->sections().size()) && !found; ++s)
            for (int r = 0; r < int(list->sections()[std::size_t(s)].size()) && !found; ++r)
                if (list->sections()[std::size_t(s)][std::size_t(r)].iata == code)
                    found = sv::IndexPath(s, r);
        QVERIFY2(found, qPrintable(code));
        clickRow(list->tableView(), *found);
        // Choosing a row has to lead back to the same route screen, not to a new one.
        WAITFOR_COMPARE(navigation->topViewController(), static_cast<sv::ViewController*>(route));
    }

    void routeSearchListsItsFlights()
    {
        // The route of a live aircraft between two airports on the map, chosen as a user does.
        QSet<QString> codes;
        // A pass of its own, finished before planes are looked at, because a plane may be visited
        // before the airports of its route.
        TARNQuadTreeManager::sharedInstance().iterateAllObjects([&](const TARNMarkerCollection& collection) {
            for (const TARNAnnotationPtr& marker : collection.value(QStringLiteral("TARNAirport")))
                codes.insert(static_cast<const TARNAirport&>(*marker).iata());
        });
        QString route;
        TARNQuadTreeManager::sharedInstance().iterateAllObjects([&](const TARNMarkerCollection& collection) {
            for (const TARNAnnotationPtr& marker : collection.value(QStringLiteral("TARNPlane"))) {
                // "LHR-JFK" gives two ends of three characters and is accepted if both airports
                // are known. An empty route gives a single part and a route with a stop gives
                // three, and both are skipped.
                const QStringList ends = static_cast<const TARNPlane&>(*marker).route().split(QLatin1Char('-'));
                if (ends.size() == 2 && ends[0].size() == 3 && ends[1].size() == 3 && codes.contains(ends[0])
                    && codes.contains(ends[1])) {
                    route = ends.join(QLatin1Char('-'));
                    // Leaves the callback for this collection, not the whole walk. A later
                    // collection may replace the route, which does no harm as one fitting route is
                    // as good as another.
                    return;
                }
            }
        });
        QVERIFY(!route.isEmpty());
        const QStringList ends = route.split(QLatin1Char('-'));

        clickIntoTheField();
        if (QTest::currentTestFailed())
            return;
        SearchResultsViewController* start = manager()->searchVC();
        clickRow(start->tableView(), sv::IndexPath(1, 0));
        WAITFOR_VERIFY(qobject_cast<sv::NavigationController*>(start->presentedViewController()));
        auto* navigation = qobject_cast<sv::NavigationController*>(start->presentedViewController());
        auto* routeScreen = qobject_cast<RouteSearchViewController*>(navigation->viewControllers().first());
        QVERIFY(routeScreen);
        // With no airport chosen the search cannot be started; the same button has to be enabled
        // once both are there.
        QVERIFY(!routeScreen->doneBarButtonItem()->isEnabled());
        chooseAirport(navigation, 0, ends[0]);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(routeScreen->departureAirport());
        QCOMPARE(routeScreen->departureAirport()->iata, ends[0]);
        chooseAirport(navigation, 1, ends[1]);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(routeScreen->arrivalAirport());
        QCOMPARE(routeScreen->arrivalAirport()->iata, ends[1]);
        // Looked at again after the second choice, to show that the arrival did not overwrite the
        // departure.
        QCOMPARE(routeScreen->departureAirport()->iata, ends[0]);
        screenshot("route-search.png");
        QWidget* searchButton = routeScreen->doneBarButtonItem()->widget();
        QVERIFY(searchButton && searchButton->isEnabled());
        WAITFOR_VERIFY(searchButton->isVisible());
        QTest::mouseClick(searchButton, Qt::LeftButton, {}, searchButton->rect().center());

        WAITFOR_VERIFY(!start->presentedViewController());
        // The chosen pair ends up in the ordinary search field as "departure-arrival", and from
        // here on it is awaited like a typed term.
        QCOMPARE(manager()->searchBar()->text(), route);
        QTRY_VERIFY_WITH_TIMEOUT(
            start->results().searchTerm() == route && start->results().isComplete(), kSearchTimeout);
        bool routeRow = false;
        // The row has to lead to an aircraft and have matched by this route; an aircraft matched
        // through some other text does not count.
        for (const SearchResult& result : start->results().items())
            routeRow = routeRow || (result.aircraft() && result.matchedString == route);
        QVERIFY(routeRow);
        WAITFOR_VERIFY(!shownTitles(start).isEmpty());
        screenshot("search-route.png");
        manager()->closeSearch();
        WAITFOR_VERIFY(!manager()->searchVC());
    }

    // An airport clicked on the map opens its board in the detail pane; the rows agree with the
    // service, the pane's arrivals button shows the arrivals, and a flight an aircraft flies now
    // closes the pane and selects that aircraft.
    void airportClickedOnTheMapShowsItsBoardInThePane()
    {
        // The cast gives null both for a missing marker and for one that is not an airport. EGLL
        // is Heathrow's ICAO code; the request further down uses its IATA code, LHR, so the two
        // have to be changed together.
        const auto airport = std::dynamic_pointer_cast<TARNAirport>(
            TARNQuadTreeManager::sharedInstance().fetchAnnotationWithIdentifier("EGLL"));
        QVERIFY(airport);
        sv::MapView* map = app->delegate->mapVC()->mapView();
        TARNGLMapView* overlay = app->delegate->mapVC()->glMapView();
        // Aircraft are hidden while clicking, so that none lies over the airport.
        TARNQuadTreeManager& markers = TARNQuadTreeManager::sharedInstance();
        auto rebuildMarkers = [&markers](std::shared_ptr<const TARNFilterPredicate> predicate) {
            markers.setFilterPredicate(std::move(predicate));
            // Shared with the callback, which may come after a wait that ran out and would then
            // write to a local that is gone. It is atomic so that the callback may come from
            // another thread.
            const auto rebuilt = std::make_shared<std::atomic<bool>>(false);
            markers.updateObjects(nullptr, [rebuilt] { *rebuilt = true; });
            WAITFOR_VERIFY(*rebuilt);
        };
        // Brings the aircraft back if a check ends the test early; the later tests need them.
        auto showAircraftAgain = qScopeGuard([&] { rebuildMarkers(nullptr); });
        rebuildMarkers(std::make_shared<const TARNFilterPredicate>([](const TARNAnnotation&) { return false; }));
        const sv::Coordinate2D where = sv::coordinateForMapPoint(airport->mapPoint());
        map->setCenterCoordinateAndZoom(where, 9);
        // A click finds only what the last frame drew: the airport is clicked where a frame drew it.
        QVERIFY(clickMarker(*overlay, *map, airport));
        QCOMPARE(overlay->selectedAnnotation(), TARNAnnotationPtr(airport));
        // The pane and its content are awaited one after the other, as the container may have the
        // pane before the board is in it.
        WAITFOR_VERIFY(qobject_cast<DetailPresentationViewController*>(container()->detailPresentationVC()));
        auto* pane = qobject_cast<DetailPresentationViewController*>(container()->detailPresentationVC());
        WAITFOR_VERIFY(dynamic_cast<AirportDetailViewController*>(pane->contentViewController()));
        auto* board = dynamic_cast<AirportDetailViewController*>(pane->contentViewController());
        QCOMPARE(board->airport(), airport);
        QTRY_VERIFY_WITH_TIMEOUT(!board->loading(), kSearchTimeout);
        QVERIFY(!board->data().departures().empty());
        // Title and rows are checked and clicked from here on, so the pane has to be open and
        // standing still.
        WAITFOR_VERIFY(pane->currentState() != PaneState::Closed && !pane->paneIsMoving());
        auto* title = qobject_cast<QLabel*>(board->navigationItem()->titleView());
        QVERIFY(title && title->isVisible());
        QCOMPARE(title->text(), airport->name() + QStringLiteral(" Departures"));

        const QJsonObject payload = fetchPayload(QStringLiteral("?r=airport&airportCode=LHR"));
        // A list absent from the payload gives an empty set, on which the first membership check
        // fails. Comparing by membership leaves the order of the service's list out of it.
        auto serviceFlights = [&payload](const char* list) {
            QSet<QString> flights;
            for (const QJsonValue& item : payload.value(QLatin1String(list)).toArray())
                flights.insert(item.toObject().value("flightNumber").toString());
            return flights;
        };
        // The first flight row on screen shows the first flight's best time in the board's zone.
        auto verifyFirstRow = [&](const std::vector<AirportBoardItemPtr>& flights, const QSet<QString>& service) {
            QVERIFY(!flights.empty());
            const AirportBoardItem& first = *flights.front();
            QVERIFY2(service.contains(first.flightNo), qPrintable(first.flightNo));
            // Flights start at row 1 of section 0, so flight 0 is looked for in row 1. The click
            // on a live arrival further down uses the same offset.
            WAITFOR_VERIFY(board->tableView()->cellForRowAtIndexPath(sv::IndexPath(0, 1)));
            auto* cell
                = qobject_cast<AirportBoardCell*>(board->tableView()->cellForRowAtIndexPath(sv::IndexPath(0, 1)));
            QVERIFY(cell && cell->isVisible());
            QCOMPARE(
                cell->timeLabel()->text(), AirportBoardRows::formattedTime(first.date, board->displayedTimeZone()));
            // The whole time fits its label; a long place or gate ends in an ellipsis instead.
            QVERIFY(QFontMetricsF(cell->timeLabel()->font()).horizontalAdvance(cell->timeLabel()->text())
                <= cell->timeLabel()->width());
            // The flight number's label has to end before the time begins, or the two would
            // overlap.
            QVERIFY(cell->terminalLabel()->geometry().right() < cell->timeLabel()->geometry().left());
            QVERIFY(cell->terminalLabel()->text().startsWith(first.flightNo));
        };
        verifyFirstRow(board->data().departures(), serviceFlights("departures"));
        if (QTest::currentTestFailed())
            return;
        screenshot("airport-board.png");
        QTest::mouseClick(board->arrivalsButton(), Qt::LeftButton);
        // Compared without a wait, so the switch to the arrivals has to be done within the click.
        QCOMPARE(title->text(), airport->name() + QStringLiteral(" Arrivals"));
        verifyFirstRow(board->data().arrivals(), serviceFlights("arrivals"));
        if (QTest::currentTestFailed())
            return;
        WAITFOR_VERIFY(pane->currentState() == PaneState::Open && !pane->paneIsMoving());
        screenshot("airport-board-arrivals.png");

        // With the aircraft back, the next poll marks the flights flown now; choosing one closes
        // the pane and selects its aircraft on the map.
        showAircraftAgain.dismiss();
        // Done by hand because the aircraft are needed now. The guard is dismissed first, so the
        // markers are not rebuilt once more at the end.
        rebuildMarkers(nullptr);
        // Set up before the fetch, so that the signal is counted however soon it comes.
        QSignalSpy marked(&board->data(), &AirportBoardData::activeFlightsMarked);
        board->fetchData(false);
        QTRY_VERIFY_WITH_TIMEOUT(marked.count() > 0, kSearchTimeout);
        const auto& arrivals = board->data().arrivals();
        const auto live
            = std::find_if(arrivals.begin(), arrivals.end(), [](const auto& item) { return item->activeFlight(); });
        QVERIFY2(live != arrivals.end(), "no arrival flown now");
        // Copied before the click, because the click closes the board that owns the items.
        const QString flightNo = (*live)->flightNo;
        // Index 0 is row 1 and index 4 is row 5.
        clickRow(board->tableView(), sv::IndexPath(0, int(live - arrivals.begin()) + 1));
        // The airport is still selected at first, so a selection alone proves nothing; it has to
        // be a plane.
        QTRY_VERIFY_WITH_TIMEOUT(
            overlay->selectedAnnotation() && overlay->selectedAnnotation()->isPlane(), waitfor::kTimeout);
        // The aircraft of the row's flight: its number, landing here (another aircraft may fly the
        // same number elsewhere).
        const auto plane = std::static_pointer_cast<TARNPlane>(overlay->selectedAnnotation());
        QString selectedNumber;
        QString selectedRoute;
        // Number and route are read together in one callback, so that they belong to the same
        // state of the aircraft.
        TARNQuadTreeManager::sharedInstance().performWithMarkers([&] {
            selectedNumber = plane->fltno();
            selectedRoute = plane->route();
        });
        QCOMPARE(selectedNumber, flightNo);
        // section() with -1 takes the last part: "JFK-LHR" gives "LHR". An aircraft without a
        // known route is accepted on its number alone.
        QVERIFY2(
            selectedRoute.isEmpty() || selectedRoute.section(u'-', -1) == airport->iata(), qPrintable(selectedRoute));
        // Passes when there is no pane as well as when the pane shows something other than an
        // airport board, such as the details of the selected aircraft.
        WAITFOR_VERIFY(dynamic_cast<AirportDetailViewController*>(container()->detailPresentationVC()
                               ? qobject_cast<DetailPresentationViewController*>(container()->detailPresentationVC())
                                     ->contentViewController()
                               : nullptr)
            == nullptr);
        // Clearing the selection makes the pane go away, and the next test starts with the bare
        // map.
        overlay->selectAnnotation(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!container()->detailPresentationVC(), waitfor::kTimeout);
    }

    void escapeLeavesTheSearch()
    {
        type(QStringLiteral("zz"));
        if (QTest::currentTestFailed())
            return;
        // The key has to end the search, empty the field and leave neither the results screen nor
        // another presented screen behind.
        QTest::keyClick(field(), Qt::Key_Escape);
        WAITFOR_VERIFY(!manager()->searchActive());
        QVERIFY(manager()->searchBar()->text().isEmpty());
        WAITFOR_VERIFY(!manager()->searchVC());
        WAITFOR_VERIFY(!container()->presentedViewController());
    }

    void aircraftListSortsByEachKey()
    {
        AircraftListViewController* list = nullptr;
        openAircraftList(list);
        QVERIFY(list);
        QCOMPARE(list->type(), AircraftListType::all);
        QTRY_VERIFY_WITH_TIMEOUT(!list->loading() && !list->allAircraft().empty(), kSearchTimeout);
        screenshot("aircraft-list.png");
        // Every key is loaded once, while the order is checked here for speed and flight number;
        // the nearby test checks the order for the whole set of keys.
        for (const auto& criterion : AircraftListModel::kSortCriteria) {
            list->setSortKey(QString::fromLatin1(criterion.key));
            list->setSortDirection(AircraftListSortDirection::ascending);
            list->reloadData();
            QTRY_VERIFY_WITH_TIMEOUT(!list->loading(), kSearchTimeout);
            const auto& all = list->allAircraft();
            QCOMPARE(list->numberOfSectionsInTableView(*list->tableView()), 1);
            if (QByteArray(criterion.key) == "speed") {
                // Neighbours may be equal but not falling: 410, 410, 420 passes and 420, 410
                // fails. An unknown speed is NaN, and a pair with one passes.
                for (std::size_t i = 1; i < all.size(); ++i)
                    QVERIFY(!(all[i].speed < all[i - 1].speed) || std::isnan(all[i].speed));
            } else if (QByteArray(criterion.key) == "fltno") {
                // Pairs in which a number is missing are skipped, so this does not say where
                // aircraft without a number belong.
                for (std::size_t i = 1; i < all.size(); ++i)
                    if (!all[i].fltno.isNull() && !all[i - 1].fltno.isNull())
                        QVERIFY(!(all[i].fltno < all[i - 1].fltno));
            }
        }
        screenshot("aircraft-list-sorted.png");
        list->close();
        WAITFOR_VERIFY(!container()->presentedViewController());
    }

    // Around a fixed position beside Heathrow the list's "Nearby Aircraft" segment lists what
    // flies near; each key chosen from the sort sheets, ascending, orders the rows as shown.
    void nearbyListSortsByEachKey()
    {
        // This machine stands beside Heathrow, and the user allows the application to know it.
        sv::LocationConfiguration::shared().setFixedPosition(QGeoCoordinate(51.47, -0.45));
        const auto restore = qScopeGuard([] { sv::LocationConfiguration::shared().clear(); });
        sv::DeviceAuthorization::setPrompt(
            [](sv::ProtectedResource, const QString&, sv::DeviceAuthorization::PromptAnswer answer) {
                answer(true);
                return true;
            });
        // The answer comes through a callback, hence the wait. Permission is settled before the
        // list opens, so that the nearby segment finds it given.
        bool allowed = false;
        sv::DeviceAuthorization::request(
            sv::ProtectedResource::Location, QStringLiteral("why"), [&](bool yes) { allowed = yes; });
        WAITFOR_VERIFY(allowed);
        AircraftListViewController* list = nullptr;
        openAircraftList(list);
        QVERIFY(list);
        QTRY_VERIFY_WITH_TIMEOUT(!list->loading(), kSearchTimeout);
        sv::SegmentedControl* segments = list->segmentedControl();
        WAITFOR_VERIFY(segments->isVisible());
        // Segment 0 is the nearby list. A click in the middle of the control could hit a different
        // segment, so the segment's own rectangle is used.
        QTest::mouseClick(segments, Qt::LeftButton, {}, segments->rectForSegmentAtIndex(0).center().toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(list->type() == AircraftListType::nearby && !list->loading(), kSearchTimeout);
        QVERIFY2(!list->nearbyAircraft().empty(), "no aircraft near Heathrow");
        // Before a key is chosen the list is ordered by distance; the loop below then replaces
        // that order.
        QCOMPARE(list->tableViewTitleForHeaderInSection(*list->tableView(), 0),
            QStringLiteral("Nearby aircraft sorted by distance"));
        for (const auto& criterion : AircraftListModel::kSortCriteria) {
            const QString key = QString::fromLatin1(criterion.key);
            QWidget* sortButton = list->navigationItem()->rightBarButtonItem()->widget();
            QVERIFY(sortButton);
            WAITFOR_VERIFY(sortButton->isVisible());
            QTest::mouseClick(sortButton, Qt::LeftButton);
            sv::AlertController* sheet = nullptr;
            // `sheet` is used for both sheets in turn. After the key is chosen the first one is on
            // its way out, and the variable is set anew by the next wait.
            WAITFOR_VERIFY((sheet = sheetOver(list, QStringLiteral("sortSheet"))));
            const int keyAction = actionTitled(*sheet, QString::fromLatin1(criterion.title));
            QVERIFY2(keyAction >= 0, criterion.title);
            sheet->triggerAction(keyAction);
            WAITFOR_VERIFY((sheet = sheetOver(list, QStringLiteral("sortDirectionSheet"))));
            sheet->triggerAction(actionTitled(*sheet, QStringLiteral("Ascending order ")));
            // A finished load is not enough: the sheets must be gone too, or the next round's
            // click on the sort button would meet one still in the way.
            QTRY_VERIFY_WITH_TIMEOUT(!list->loading() && !list->presentedViewController(), kSearchTimeout);
            QCOMPARE(list->sortKey(), std::optional<QString>(key));
            const auto& nearby = list->nearbyAircraft();
            QVERIFY(!nearby.empty());
            for (std::size_t i = 1; i < nearby.size(); ++i) {
                const AircraftListEntry& before = nearby[i - 1];
                const AircraftListEntry& after = nearby[i];
                // Numeric keys are compared as numbers, since as text 90 would come after 270.
                // Pairs with a value that is not finite are skipped.
                if (key == QLatin1String("speed") || key == QLatin1String("rotation")) {
                    const double a = key == QLatin1String("speed") ? before.speed : before.rotation;
                    const double b = key == QLatin1String("speed") ? after.speed : after.rotation;
                    if (std::isfinite(a) && std::isfinite(b))
                        QVERIFY2(!(b < a), qPrintable(key));
                } else {
                    const QString a = textOfKey(before, key);
                    const QString b = textOfKey(after, key);
                    // A null text between two others takes both of its pairs out of the check;
                    // equal texts pass.
                    if (!a.isNull() && !b.isNull())
                        QVERIFY2(!(b < a), qPrintable(QStringLiteral("%1: %2 before %3").arg(key, a, b)));
                }
            }
            // The top row the user sees is the first of that order.
            list->tableView()->setContentOffset(QPointF(0, 0));
            // The layout is brought up to date at once, so that the cell asked for next belongs to
            // the top row in the new order.
            list->tableView()->layoutIfNeeded();
            auto* first
                = static_cast<AircraftListViewCell*>(list->tableView()->cellForRowAtIndexPath(sv::IndexPath(0, 0)));
            QVERIFY(first);
            // Ties the model to the screen: the order was checked on the entries, and this shows
            // that the visible row was refreshed from the first of them.
            QCOMPARE(first->row1Label()->text(), AircraftListModel::rowTexts(nearby.front()).row1);
        }
        screenshot("aircraft-list-nearby-sorted.png");
        list->close();
        WAITFOR_VERIFY(!container()->presentedViewController());
    }
};

// Supplies main(), which creates the application object and runs the private slots. The moc output
// is included after it because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_MAIN(TestSearchEndToEnd)
#include "tst_searchendtoend.moc"
