// The editor's pickers: the source list and the filter search (against a server on 127.0.0.1
// that answers when the test lets it).

#include "WaitFor.h"

#include <Networking/NetworkManager.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/ActivityIndicatorView.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/SearchBar.h>
#include <Platform/UI/TableView.h>
#include <Platform/UI/TextField.h>
#include <Platform/UI/Window.h>
#include <TARNUI/TARNCheckCellSubtitle.h>
#include <TARNUI/TARNNavigationController.h>
#include <TARNUI/ToggleButton.h>
#include <ViewControllers/FilterView/FilterSearchViewController.h>
#include <ViewControllers/FilterView/TARNFilterSourceViewController.h>

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QLabel>
#include <QTest>

#include <memory>

namespace {

// Keeps the reports in order, so comparing the whole list catches a second report as well as a
// wrong mask.
struct SourceRecorder : TARNFilterSourceDelegate {
    QList<int> masks;
    void didUpdateFilterSourcesWithValue(int32_t mask) override { masks.append(mask); }
};

struct TermRecorder : FilterSearchViewDelegate {
    struct Term {
        QString value;
        // Kept as an optional, just as it was handed over: a comparison with a filled optional
        // then fails if the screen passed no display text at all.
        std::optional<QString> pretty;
        FilterSearchType type;
    };
    QList<Term> terms;
    void didSelectSearchTerm(const QString& value, const std::optional<QString>& pretty, FilterSearchType type) override
    {
        terms.append({ value, pretty, type });
    }
};

// The web API's filter search: answers at once, or keeps the replies to terms held back until
// the test releases them.
class FilterSearchServer {
public:
    // No route is registered, so each request lands in the missing handler whatever its path. Each
    // one is logged, then either answered on the spot or parked until release().
    FilterSearchServer()
    {
        m_server.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            const QUrlQuery query = request.query();
            const QString term = query.queryItemValue(QStringLiteral("term"), QUrl::FullyDecoded);
            // Logged before the held check, so a test can wait on the size of this list to know
            // that a held request has reached the server.
            received.append(query);
            // The responder can only be moved and would end with the handler. A shared pointer
            // lets a parked one live on and sit in a list that needs copyable elements.
            auto pending = std::make_shared<QHttpServerResponder>(std::move(responder));
            if (held.contains(term)) {
                m_waiting.append({ term, pending });
                return;
            }
            answer(*pending, term);
        });
        // Port 0 lets the system choose a free port, so test programs running side by side do not
        // clash; base() builds the address from the port returned.
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }

    // Answers each parked request for this term, and does nothing if none is waiting.
    void release(const QString& term)
    {
        // No increment in the loop head: erase() already returns the next element, so stepping as
        // well would skip one, or run past the end after the last.
        for (auto it = m_waiting.begin(); it != m_waiting.end();) {
            if (it->first == term) {
                answer(*it->second, term);
                it = m_waiting.erase(it);
            } else {
                ++it;
            }
        }
    }

    [[nodiscard]] QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }

    // Terms are matched whole: holding "ab" still lets "abc" through at once.
    QStringList held;
    QList<QUrlQuery> received;
    // Read when a reply is written, not when its request arrives, so a held reply takes the status
    // set at the time of its release.
    int status = 200;

private:
    // For the term "B7" the usable items are "B7 Airways" with data "B7A" and "B7 Cargo" with data
    // "B7C". The term goes into the JSON unescaped, so tests must keep to terms without quotes or
    // backslashes.
    void answer(QHttpServerResponder& responder, const QString& term)
    {
        // Two usable items named after the term, one with a number among its values, one
        // without "data", one that is not an object.
        const QByteArray t = term.toUtf8();
        const QByteArray body = "{\"success\":true,\"payload\":[{\"title\":\"" + t + " Airways\",\"data\":\"" + t
            + "A\"},{\"title\":\"Counted\",\"data\":\"CNT\",\"count\":3},{\"title\":\"Retired\"},\"x\",{\"title\":\""
            + t + " Cargo\",\"data\":\"" + t + "C\"}]}";
        responder.write(body, "application/json", QHttpServerResponder::StatusCode(status));
    }

    // Declared ahead of m_waiting, so parked responders are destroyed before the server that
    // issued them.
    QHttpServer m_server;
    quint16 m_port = 0;
    QList<QPair<QString, std::shared_ptr<QHttpServerResponder>>> m_waiting;
};

// Keeps the order of the results, so a comparison checks their sequence too.
QStringList titles(const std::vector<FilterSearchResult>& results)
{
    QStringList list;
    for (const auto& result : results)
        list << result.title;
    return list;
}

} // namespace

// Each test puts a picker on a navigation stack in a real window through show(), works it by mouse
// clicks, search bar text or direct calls, and checks what the delegate received and what the
// table shows. One server serves the whole run; cleanup() puts its settings and log back between
// tests.
class tst_FilterPickers : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the tests. The temporary root is set ahead of the service configuration,
    // and setServiceURL() must give a result that reads as false for the run to go on.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        sv::ApplicationPaths::setRootForTesting(m_root.path());
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(m_server.base()));
    }

    // Qt Test calls this after each test and each data row, failed ones included. Parked replies
    // are not dropped here, so a test that holds a term has to release it itself. m_navigation is
    // not reset either; read it only after the next show().
    void cleanup()
    {
        m_window.reset();
        m_server.held.clear();
        m_server.received.clear();
        m_server.status = 200;
    }

    // A set bit means the source is off, so mask 0 shows every row on. Rows 0 to 3 together
    // account for 0x0F and row 4 for 0x50.
    void sourceListShowsItsMaskAndReportsItOnDone_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QList<int>>("offRows");
        QTest::addColumn<QList<int>>("taps");
        QTest::addColumn<int>("reported");
        QTest::newRow("all on, untouched") << 0 << QList<int> {} << QList<int> {} << 0;
        // Row 4 covers two bits, 0x10 and 0x40. One of them is enough to show the row as off, and
        // Done then writes both: 0x10 goes in, 0x50 comes out.
        QTest::newRow("one estimated bit reads as estimated off") << 0x10 << QList<int> { 4 } << QList<int> {} << 0x50;
        // 0x0F from the first four rows plus 0x50 from the last makes 0x5F.
        QTest::newRow("every row switched off") << 0 << QList<int> {} << QList<int> { 0, 1, 2, 3, 4 } << 0x5F;
        // The two taps on row 1 cancel out, and the bit of row 2, which was not tapped, must
        // survive the round trip.
        QTest::newRow("a row tapped twice is as it was") << 0x04 << QList<int> { 2 } << QList<int> { 1, 1 } << 0x04;
    }

    void sourceListShowsItsMaskAndReportsItOnDone()
    {
        QFETCH(int, mask);
        QFETCH(QList<int>, offRows);
        QFETCH(QList<int>, taps);
        QFETCH(int, reported);
        SourceRecorder recorder;
        auto* list = new TARNFilterSourceViewController(mask);
        list->setDelegate(&recorder);
        // The plain controller underneath gives Done something to return to, which is why the
        // stack is expected to shrink to one at the end.
        auto* navigation = show(new sv::ViewController, list);
        sv::TableView* table = list->tableView();
        QCOMPARE(table->numberOfRowsInSection(0), 5);
        for (int row = 0; row < 5; ++row)
            QCOMPARE(toggleAt(table, row)->isSelected(), !offRows.contains(row));
        QCOMPARE(qobject_cast<TARNCheckCell*>(table->cellForRowAtIndexPath(sv::IndexPath(0, 4)))->titleLabel()->text(),
            QStringLiteral("Estimated"));
        for (int row : taps)
            QTest::mouseClick(table->cellForRowAtIndexPath(sv::IndexPath(0, row)), Qt::LeftButton);
        // After the taps the toggles are compared with the list's own state, row by row, so a cell
        // that changed without its state, or the reverse, is caught before Done.
        for (int row = 0; row < 5; ++row)
            QCOMPARE(toggleAt(table, row)->isSelected(), list->sourceStates()[row].second == 1);
        list->navigationItem()->rightBarButtonItem()->trigger();
        // A list of exactly one entry: Done reports once, and the taps themselves report nothing.
        QCOMPARE(recorder.masks, QList<int> { reported });
        QTRY_COMPARE(navigation->viewControllers().size(), 1);
    }

    void sourceListOutlivingItsEditorReportsToNobody()
    {
        // A delegate that is a QObject as well, the kind whose deletion the list is expected to
        // notice.
        struct ScreenRecorder : QObject, SourceRecorder { };
        auto* editor = new ScreenRecorder;
        auto* list = new TARNFilterSourceViewController(0);
        list->setDelegate(editor);
        show(new sv::ViewController, list);
        delete editor;
        QVERIFY(!list->delegate());
        // Nothing is checked afterwards: the test passes if Done with no delegate left simply
        // returns.
        list->donePressed();
    }

    // Follows one search from the text to the chosen result: the loading state, the request's
    // parameters, the filtered list, the table's sections, and the hand-over on a click.
    void searchAsksForTheTermAndListsOnlyUsableItems()
    {
        TermRecorder recorder;
        FilterSearchViewController* search = showSearch(FilterSearchType::aircraft, &recorder);
        QCOMPARE(search->title(), QStringLiteral("Aircraft Filter"));
        QCOMPARE(search->searchBar()->placeholder(), QStringLiteral("Search by aircraft type"));
        search->searchBar()->setText(QStringLiteral("B7"));
        search->performSearch();
        // The bar's own loading state: its spinner stands where the magnifying glass was.
        QVERIFY(search->searchBar()->loading());
        QCOMPARE(search->searchBar()->searchTextField()->leftView(),
            static_cast<QWidget*>(search->searchBar()->activityIndicator()));
        // Of the five payload entries two remain. "Counted" has both title and data but is left
        // out for its numeric value, next to the entry without data and the bare string.
        QTRY_COMPARE(titles(search->results()), (QStringList { "B7 Airways", "B7 Cargo" }));
        QVERIFY(!search->searchBar()->loading());
        QCOMPARE(m_server.received.size(), 1);
        QCOMPARE(m_server.received.first().queryItemValue(QStringLiteral("r")), QStringLiteral("filterSearch"));
        QCOMPARE(m_server.received.first().queryItemValue(QStringLiteral("type")), QStringLiteral("1"));
        sv::TableView* table = search->tableView();
        // Results come first and the custom term last. With no results the custom term moves up to
        // section 0, as the failed-reply test expects.
        QCOMPARE(table->numberOfSections(), 2);
        QCOMPARE(search->tableViewTitleForHeaderInSection(*table, 1), QStringLiteral("Use a Custom Term"));
        QVERIFY(search->tableViewHeightForFooterInSection(*table, 0) == 0);
        QVERIFY(search->tableViewHeightForFooterInSection(*table, 1) == 50);

        // Row 1 is "B7 Cargo": its data, "B7C", is handed over as the value, and its title as the
        // display text.
        QTest::mouseClick(table->cellForRowAtIndexPath(sv::IndexPath(0, 1)), Qt::LeftButton);
        QCOMPARE(recorder.terms.size(), 1);
        QCOMPARE(recorder.terms.first().value, QStringLiteral("B7C"));
        QCOMPARE(recorder.terms.first().pretty, std::optional<QString>(QStringLiteral("B7 Cargo")));
        QCOMPARE(recorder.terms.first().type, FilterSearchType::aircraft);
        QTRY_COMPARE(m_navigation->viewControllers().size(), 1);
    }

    // Two searches overlap, and the older one is answered last. Its reply must change neither the
    // results nor the loading state.
    void olderSlowReplyDoesNotReplaceNewerResults()
    {
        FilterSearchViewController* search = showSearch(FilterSearchType::airlines, nullptr);
        m_server.held = QStringList { "ab" };
        search->searchBar()->setText(QStringLiteral("ab"));
        search->performSearch();
        // Waits until the first request is at the server, so that it is truly the older one and is
        // already parked when the second is sent.
        QTRY_COMPARE(m_server.received.size(), 1);
        search->searchBar()->setText(QStringLiteral("abc"));
        search->performSearch();
        QTRY_COMPARE(titles(search->results()), (QStringList { "abc Airways", "abc Cargo" }));
        m_server.release(QStringLiteral("ab"));
        // The older reply has come and been taken up.
        QVERIFY(waitfor::repliesTakenUp(NetworkManager::sharedManager().defaultQueue()));
        QCOMPARE(titles(search->results()), (QStringList { "abc Airways", "abc Cargo" }));
        QVERIFY(!search->searchBar()->loading());
    }

    void failedReplyEmptiesTheResultsButKeepsTheCustomTerm()
    {
        FilterSearchViewController* search = showSearch(FilterSearchType::airlines, nullptr);
        search->searchBar()->setText(QStringLiteral("ba"));
        search->performSearch();
        // The list is filled first, so that finding it empty later shows a change and not just the
        // starting state.
        QTRY_COMPARE(search->results().size(), 2u);
        // 203 is still a success code in HTTP, and the body stays well formed with "success" true.
        // Only the status differs, so the test shows that a 2xx code other than 200 counts as a
        // failure.
        m_server.status = 203;
        search->searchBar()->setText(QStringLiteral("bae"));
        search->performSearch();
        QTRY_VERIFY(search->results().empty());
        QVERIFY(!search->searchBar()->loading());
        QCOMPARE(search->tableView()->numberOfSections(), 1);
        QCOMPARE(
            search->tableViewTitleForHeaderInSection(*search->tableView(), 0), QStringLiteral("Use a Custom Term"));
    }

    void customTermHandsOverTheTrimmedTextShown_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("handed");
        QTest::newRow("one character, no search sent yet") << QStringLiteral("B") << QStringLiteral("B");
        QTest::newRow("blanks around") << QStringLiteral("  BAW 1 \t") << QStringLiteral("BAW 1");
        QTest::newRow("only blanks") << QStringLiteral("  ") << QString();
    }

    // The row shows the text as typed, blanks included, while the delegate gets it trimmed, both
    // as value and as display text: "  BAW 1 \t" is shown and "BAW 1" handed over.
    void customTermHandsOverTheTrimmedTextShown()
    {
        QFETCH(QString, typed);
        QFETCH(QString, handed);
        TermRecorder recorder;
        FilterSearchViewController* search = showSearch(FilterSearchType::airlines, &recorder);
        search->searchBar()->setText(typed);
        sv::TableView* table = search->tableView();
        // Text of blanks alone trims to nothing, so no custom term is offered and there is no row
        // to click.
        if (handed.isEmpty()) {
            QCOMPARE(table->numberOfSections(), 0);
            return;
        }
        QCOMPARE(table->numberOfSections(), 1);
        QCOMPARE(table->cellForRowAtIndexPath(sv::IndexPath(0, 0))->textLabel()->text(), typed);
        QTest::mouseClick(table->cellForRowAtIndexPath(sv::IndexPath(0, 0)), Qt::LeftButton);
        QCOMPARE(recorder.terms.size(), 1);
        QCOMPARE(recorder.terms.first().value, handed);
        QCOMPARE(recorder.terms.first().pretty, std::optional<QString>(handed));
        QVERIFY(m_server.received.isEmpty());
    }

    void shortTextSendsNothingAndClearingEmptiesAtOnce()
    {
        FilterSearchViewController* search = showSearch(FilterSearchType::airlines, nullptr);
        search->searchBar()->setText(QStringLiteral("ba"));
        search->performSearch();
        QTRY_COMPARE(search->results().size(), 2u);
        search->searchBar()->setText(QString());
        // No event loop runs between clearing the text and this check, so the results have to go
        // within setText() itself, not on a timer or a reply.
        QVERIFY(search->results().empty());
        QCOMPARE(search->tableView()->numberOfSections(), 0);
        // One character made of two code points is still one character.
        search->searchBar()->setText(QString::fromUtf8("e\xCC\x81"));
        search->performSearch();
        QCOMPARE(m_server.received.size(), 1);
        // Neither the cleared text nor the single character counts as a search: the last one
        // remembered is still "ba".
        QCOMPARE(search->previousSearchString(), std::optional<QString>(QStringLiteral("ba")));
    }

private:
    // Opens a fresh window with root at the bottom of the stack and pushed on top. The push is not
    // animated, so the tests can work on the screen straight away.
    sv::NavigationController* show(sv::ViewController* root, sv::ViewController* pushed)
    {
        m_window = std::make_unique<sv::Window>();
        m_window->resize(800, 700);
        m_navigation = new TARNNavigationController(root);
        m_window->setRootViewController(m_navigation);
        m_window->makeKeyAndVisible();
        // Only a warning, because QVERIFY expands to a bare return and cannot be used in a
        // function that returns a value.
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            qWarning("window not exposed");
        m_navigation->pushViewController(pushed, false);
        return m_navigation;
    }

    // The delegate may be null for tests that look only at the results.
    FilterSearchViewController* showSearch(FilterSearchType type, FilterSearchViewDelegate* delegate)
    {
        auto* search = new FilterSearchViewController(type,
            type == FilterSearchType::airlines ? QStringLiteral("Search by airline name")
                                               : QStringLiteral("Search by aircraft type"));
        search->setDelegate(delegate);
        show(new sv::ViewController, search);
        return search;
    }

    // Expects the row's cell to be a TARNCheckCell, as the result of the cast is used directly.
    static ToggleButton* toggleAt(sv::TableView* table, int row)
    {
        return qobject_cast<TARNCheckCell*>(table->cellForRowAtIndexPath(sv::IndexPath(0, row)))->toggleButton();
    }

    // Declared first and so destroyed last: the directory is removed only after the window and the
    // server are gone.
    QTemporaryDir m_root;
    FilterSearchServer m_server;
    std::unique_ptr<sv::Window> m_window;
    sv::NavigationController* m_navigation = nullptr;
};

// Supplies main() with an application object. The moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(tst_FilterPickers)
#include "tst_filterpickers.moc"
