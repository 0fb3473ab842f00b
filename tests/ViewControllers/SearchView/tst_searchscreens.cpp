/*
 * SearchManager, its results screen and RouteSearchViewController run here in a visible window
 * that init() builds anew for each case. Presenting and dismissing finish in the event loop, so
 * those results are awaited with QTRY macros, while a plain QVERIFY marks what must hold as soon
 * as a call returns. Typed text goes through the manager's bar and starts a pause;
 * triggerAutomaticSearch() ends that pause at once, so that most cases need no real waiting. The
 * start page is read by calling the table's data methods directly.
 */
#include "SearchTestSupport.h"

#include <Platform/Foundation/UserDefaults.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/TableView.h>
#include <Platform/UI/TextField.h>
#include <Platform/UI/ViewController.h>
#include <Platform/UI/Window.h>
#include <ViewControllers/ListView/AirportListViewController.h>
#include <ViewControllers/SearchView/RouteSearchViewController.h>
#include <ViewControllers/SearchView/SearchBar.h>
#include <ViewControllers/SearchView/SearchContainerViewController.h>
#include <ViewControllers/SearchView/SearchManager.h>
#include <ViewControllers/SearchView/SearchResultsViewController.h>

#include <QTemporaryDir>
#include <QTest>

using namespace searchtest;

namespace {
// Keeps the calls in order in one list, so a test can check both that begin comes before end and
// that neither comes twice.
class Delegate : public SearchManagerDelegate {
public:
    QStringList calls;
    void searchManagerDidBeginSearch(SearchManager&) override { calls << "begin"; }
    void searchManagerDidEndSearch(SearchManager&) override { calls << "end"; }
};

// The ICAO code is the same for all airports made here, so a test can tell them apart by the IATA
// code. An empty code gives an airport that has none.
AirportListEntry airport(const QString& iata)
{
    AirportListEntry entry;
    entry.name = QStringLiteral("Airport ") + iata;
    entry.iata = iata;
    entry.icao = QStringLiteral("XXXX");
    return entry;
}
} // namespace

// The search's screens: the manager's opening, pausing, trimming
// and closing (a close always completes and stops a pending search), the start page, and the
// route search's terms.
class TestSearchScreens : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    std::unique_ptr<sv::Window> m_window;
    // Set anew by init() for each case. This class does not delete it, and it must not be used
    // after cleanup() has dropped the window.
    sv::ViewController* m_presenter = nullptr;

private slots:
    void initTestCase() { sv::ApplicationPaths::setRootForTesting(m_root.path()); }

    void init()
    {
        m_window = std::make_unique<sv::Window>();
        m_window->resize(1024, 768);
        m_presenter = new sv::ViewController;
        m_window->setRootViewController(m_presenter);
        m_window->makeKeyAndVisible();
        // User defaults outlast a single case, and the start page test counts on having no recent
        // searches at the beginning.
        sv::UserDefaults::standard().removeObject(QStringLiteral("recentSearchTerms"));
    }
    void cleanup() { m_window.reset(); }

    void openingTwicePresentsOnce()
    {
        SearchManager manager(m_presenter);
        Delegate delegate;
        manager.setDelegate(&delegate);
        manager.openSearch();
        QVERIFY(manager.searchActive());
        SearchContainerViewController* container = manager.searchContainerVC();
        QVERIFY(container && manager.searchVC());
        manager.openSearch();
        // The second call keeps the same container and sends no second "begin".
        QCOMPARE(manager.searchContainerVC(), container);
        QCOMPARE(delegate.calls, QStringList { "begin" });
        QTRY_VERIFY(m_presenter->presentedViewController());
        bool done = false;
        manager.closeSearch([&] { done = true; });
        // Waiting for the flag also keeps this local alive until the completion, which holds a
        // reference to it, has run.
        QTRY_VERIFY(done);
        QVERIFY(!manager.searchActive());
        QCOMPARE(delegate.calls, (QStringList { "begin", "end" }));
        // The results screen may go a little after the completion is called, so this is awaited
        // too.
        QTRY_VERIFY(!manager.searchVC());
    }

    // A search opened while its presenter shows another screen, whose results it therefore
    // cannot show, used to stay open: the map screen's bar kept its search layout with nothing
    // under it until Escape.
    void aSearchWhoseResultsCannotBeShownEndsAsItBegan()
    {
        auto* other = new sv::ViewController;
        m_presenter->presentViewController(other, false);
        QTRY_COMPARE(m_presenter->presentedViewController(), other);
        SearchManager manager(m_presenter);
        Delegate delegate;
        manager.setDelegate(&delegate);
        manager.openSearch();
        // Checked without waiting: openSearch() itself has to notice that the presenter is busy
        // and end the search. The delegate still gets its pair of calls, so whatever it set up on
        // "begin" is undone on "end".
        QVERIFY(!manager.searchActive());
        QCOMPARE(delegate.calls, (QStringList { "begin", "end" }));
        QCOMPARE(m_presenter->presentedViewController(), other);
        // Once the other screen has gone, the search opens as usual.
        m_presenter->dismissViewController(false);
        QTRY_VERIFY(!m_presenter->presentedViewController());
        manager.openSearch();
        QVERIFY(manager.searchActive());
        // The container is tested for null first, because two null pointers would otherwise
        // compare equal and pass.
        QTRY_VERIFY(
            manager.searchContainerVC() && m_presenter->presentedViewController() == manager.searchContainerVC());
        manager.closeSearch({});
    }

    // Closing without a results screen used to drop the caller's completion and leave the
    // pause of a typed text running into a search nobody sees.
    void closeWithoutAResultsScreenCompletesAndStopsThePause()
    {
        SearchManager manager(m_presenter);
        // Typing starts the pause even though no search has been opened.
        manager.searchBar()->setText(QStringLiteral("kl"));
        QVERIFY(manager.searchTimerActive());
        bool done = false;
        manager.closeSearch([&] { done = true; });
        // With no screen to dismiss, the completion runs inside closeSearch(), so no waiting is
        // allowed for here.
        QVERIFY(done);
        QVERIFY(!manager.searchTimerActive());
        QVERIFY(manager.searchBar()->text().isEmpty());
    }

    void typedTextIsSearchedTrimmedAfterThePause()
    {
        SearchManager manager(m_presenter);
        manager.openSearch();
        SearchResultsViewController* results = manager.searchVC();
        // An empty snapshot gives the live search nothing to match, and the test looks at the
        // terms alone.
        results->run().setSnapshotProvider([] { return snapshot({}); });
        for (const char* text : { "k", "kl", " \tBA 123 " }) {
            manager.searchBar()->setText(QString::fromLatin1(text));
            QVERIFY(manager.searchTimerActive());
        }
        // Three texts were typed and none has been searched, since the event loop has not run and
        // the pause could not end.
        QVERIFY(!results->currentSearchTerm());
        manager.triggerAutomaticSearch();
        // Blanks and tabs are cut from both ends, and the space inside "BA 123" stays.
        QCOMPARE(results->currentSearchTerm().value_or(QString()), QStringLiteral("BA 123"));
        // A direct performSearch() passes the text on unchanged. Trimming belongs to the typed
        // path.
        manager.performSearch(QStringLiteral(" BA 123 "));
        QCOMPARE(results->currentSearchTerm().value_or(QString()), QStringLiteral(" BA 123 "));

        // Blanks alone are trimmed to nothing, which is handled like an emptied field.
        manager.searchBar()->setText(QStringLiteral("   "));
        manager.triggerAutomaticSearch();
        QVERIFY(!results->showingResults());
        manager.closeSearch();
    }

    // Emptied by its clear button or by deleting the text, the field shows the start page
    // again, not the results of the text that is gone.
    void anEmptiedFieldShowsTheStartPageAgain()
    {
        SearchManager manager(m_presenter);
        manager.openSearch();
        SearchResultsViewController* results = manager.searchVC();
        results->run().setSnapshotProvider([] { return snapshot({}); });
        manager.searchBar()->setText(QStringLiteral("klm"));
        manager.triggerAutomaticSearch();
        QVERIFY(results->showingResults());
        manager.searchBar()->setText(QString());
        QVERIFY(manager.searchTimerActive());
        // Here the real pause is left to run out. It has to be shorter than the default QTRY
        // timeout of five seconds.
        QTRY_VERIFY(!manager.searchTimerActive());
        QVERIFY(!results->showingResults());
        QVERIFY(!manager.searchBar()->loading());
        manager.closeSearch();
    }

    void startPageShowsThreeRecentSearchesAndTheOptions()
    {
        SearchManager manager(m_presenter);
        manager.openSearch();
        SearchResultsViewController* results = manager.searchVC();
        sv::TableView& table = *results->tableView();
        QCOMPARE(results->numberOfSectionsInTableView(table), 2);
        // Section 0 holds the recent searches. With none stored it still has one row, which cannot
        // be highlighted; section 1 holds the three options.
        QCOMPARE(results->tableViewNumberOfRowsInSection(table, 0), 1);
        QVERIFY(!results->tableViewShouldHighlightRowAtIndexPath(table, sv::IndexPath(0, 0)));
        QCOMPARE(results->tableViewNumberOfRowsInSection(table, 1), 3);
        for (const char* term : { "A1", "B2", "C3", "D4" })
            manager.addRecentSearch(QString::fromLatin1(term));
        // Four terms were added but three rows are shown.
        QCOMPARE(results->tableViewNumberOfRowsInSection(table, 0), 3);
        QVERIFY(results->tableViewShouldHighlightRowAtIndexPath(table, sv::IndexPath(0, 0)));
        QCOMPARE(results->tableViewHeightForHeaderInSection(table, 0), 35.0);
        manager.closeSearch();
    }

    void routeTerms_data()
    {
        QTest::addColumn<QString>("departure");
        QTest::addColumn<QString>("arrival");
        QTest::addColumn<QString>("term");
        // A null string means no airport on that side, while "" means an airport without a code.
        // Both leave their side of the hyphen empty.
        QTest::newRow("departure only") << "LHR" << QString() << "LHR-";
        QTest::newRow("arrival only") << QString() << "JFK"
                                      << "-JFK";
        QTest::newRow("both") << "LHR"
                              << "JFK"
                              << "LHR-JFK";
        QTest::newRow("departure without code") << ""
                                                << "JFK"
                                                << "-JFK";
        // With no code on either side the term is empty and not a lone hyphen, which would look
        // like something to search for.
        QTest::newRow("neither has a code") << ""
                                            << ""
                                            << "";
    }
    void routeTerms()
    {
        QFETCH(QString, departure);
        QFETCH(QString, arrival);
        QFETCH(QString, term);
        const auto side = [](const QString& code) {
            // isNull() and not isEmpty(), so that "" still makes an airport.
            return code.isNull() ? std::optional<AirportListEntry>() : std::optional<AirportListEntry>(airport(code));
        };
        QCOMPARE(RouteSearchViewController::routeTerm(side(departure), side(arrival)), term);
    }

    // A click on a side's row opens the airport list for that side; the list's choice fills
    // that side's row and the list leaves.
    void routeSearchRowsChooseTheirSide()
    {
        auto* route = new RouteSearchViewController;
        auto* navigation = new sv::NavigationController(route);
        navigation->setModalPresentationStyle(sv::ModalPresentationStyle::FormSheet);
        m_presenter->presentViewController(navigation, true);
        // Arrival is chosen before departure, so the result cannot depend on filling the rows from
        // the top.
        for (int section : { 1, 0 }) {
            // On the second round this waits until the route screen is back after the pop, since a
            // click during the change could miss the row.
            QTRY_COMPARE(route->appearanceState(), sv::ViewController::AppearanceState::Appeared);
            QTRY_VERIFY(route->tableView()->cellForRowAtIndexPath(sv::IndexPath(section, 0)));
            sv::TableViewCell* cell = route->tableView()->cellForRowAtIndexPath(sv::IndexPath(section, 0));
            QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
            QCOMPARE(route->selecting(), section);
            QTRY_VERIFY(qobject_cast<AirportListViewController*>(navigation->topViewController()));
            // The test hands over the airport and pops the list itself, in place of a click in the
            // list.
            route->didSelectAirport(airport(section == 0 ? "LHR" : "JFK"));
            navigation->popViewControllerAnimated(false);
            QTRY_COMPARE(navigation->topViewController(), static_cast<sv::ViewController*>(route));
        }
        QCOMPARE(RouteSearchViewController::routeTerm(route->departureAirport(), route->arrivalAirport()),
            QStringLiteral("LHR-JFK"));
        QVERIFY(route->doneBarButtonItem()->isEnabled());
    }

    void routeSearchEnablesSearchOnceAnAirportIsChosen()
    {
        RouteSearchViewController route;
        QVERIFY(!route.doneBarButtonItem()->isEnabled());
        // Section numbers double as sides: 1 is the arrival and 0 the departure.
        route.setSelecting(1);
        route.didSelectAirport(airport("JFK"));
        QVERIFY(route.doneBarButtonItem()->isEnabled());
        route.setSelecting(0);
        route.didSelectAirport(airport("CDG"));
        // A second choice for the same side replaces the first, CDG by LHR, and the arrival stays
        // JFK.
        route.didSelectAirport(airport("LHR"));
        QCOMPARE(route.departureAirport()->iata, QStringLiteral("LHR"));
        QCOMPARE(route.arrivalAirport()->iata, QStringLiteral("JFK"));
    }
};

// These tests create widgets, so they need the full application object and not the one without a
// user interface.
QTEST_MAIN(TestSearchScreens)
#include "tst_searchscreens.moc"
