// The filter list and the editor's save: what the list shows, how switching, moving and
// deleting reach the store and the map, and what happens when the store refuses a change.

#include "FilterTestSupport.h"

#include <Application/TARNCoreDataManager.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/Presentation.h>
#include <Platform/UI/TextField.h>
#include <Platform/UI/Window.h>
#include <TARNUI/TARNCheckCellSubtitle.h>
#include <TARNUI/TARNNavigationController.h>
#include <TARNUI/ToggleButton.h>
#include <ViewControllers/FilterView/FilterCreateViewController.h>
#include <ViewControllers/FilterView/FilterRangeSlider.h>
#include <ViewControllers/FilterView/FilterViewController.h>
#include <ViewControllers/FilterView/TARNFilterDataManager.h>
#include <ViewControllers/FilterView/TARNFilterRangeSliderCell.h>

#include <SQLiteCpp/Database.h>

#include <QLabel>
#include <QTest>

using namespace filtertest;

namespace {

// Makes every write of one kind to a table of the store file fail, as a full or read-only
// disk would, until the object goes: a trigger in the file itself.
class FailingWrites {
public:
    FailingWrites(const QString& storePath, const char* table, const char* operation)
        : m_database(storePath.toStdString(), SQLite::OPEN_READWRITE, 5000)
    {
        m_database.exec(std::string("CREATE TRIGGER fail_writes BEFORE ") + operation + " ON " + table
            + " BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    }
    ~FailingWrites() { m_database.exec("DROP TRIGGER IF EXISTS fail_writes"); }

private:
    SQLite::Database m_database;
};

} // namespace

class tst_FilterList : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        sv::ApplicationPaths::setRootForTesting(m_root.path());
        FilterViewController::setMapRefresher([this] { ++m_mapRefreshes; });
        m_observer = sv::NotificationCenter::defaultCenter().addObserverForName(
            QString::fromLatin1(TARNPlaneDataManager::kLiveDataUpdatedNotification), nullptr,
            &sv::DispatchQueue::main(), [this](const sv::Notification& notification) {
                if (!notification.userInfo.contains(QStringLiteral("delta")))
                    ++m_liveDataPosts;
            });
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<TARNCoreDataManager>(m_dir->path());
        m_quadTree = std::make_unique<TARNQuadTreeManager>(TARNPlaneDataManager::sharedInstance().context());
        m_engine
            = std::make_unique<TARNFilterDataManager>([this] { return m_store->managedObjectContext(); }, *m_quadTree);
        fill(*m_quadTree,
            { makePlane(QStringLiteral("A1"), { { "fltno", "BAW1" } }),
                makePlane(QStringLiteral("A2"), { { "fltno", "EZY2" } }),
                makePlane(QStringLiteral("A3"), { { "fltno", "EZY3" } }) });
        m_mapRefreshes = 0;
        m_liveDataPosts = 0;
    }

    void cleanup()
    {
        m_window.reset();
        m_engine.reset();
        m_quadTree.reset();
        m_store.reset();
        m_dir.reset();
    }

    void withoutFiltersTheIntroductionShowsAndNoEditButton()
    {
        FilterViewController* list = showList();
        QVERIFY(list->introductoryView()->isVisible());
        QVERIFY(!list->tableView()->isVisible());
        QVERIFY(list->introductoryLabel()->text().startsWith(QLatin1String("Want to only see aircraft")));
        QVERIFY(!list->navigationItem()->rightBarButtonItem());
        QVERIFY(list->addButton()->isVisible());
    }

    void rowsShowNameToggleAndCount()
    {
        sv::ManagedObjectContext& context = *m_store->managedObjectContext();
        addFilter(context, QStringLiteral("Easy"), false, { term(0, QStringLiteral("EZY")) }, 1);
        addFilter(context, QStringLiteral("Speedbird"), true, { term(0, QStringLiteral("BAW")) }, 0);
        QVERIFY(!m_store->saveContext());
        FilterViewController* list = showList();
        QVERIFY(list->tableView()->isVisible());
        QVERIFY(list->navigationItem()->rightBarButtonItem());
        auto* first = cellAt(list, 0);
        auto* second = cellAt(list, 1);
        QCOMPARE(first->titleLabel()->text(), QStringLiteral("Speedbird"));
        QVERIFY(first->toggleButton()->isSelected());
        QVERIFY(!second->toggleButton()->isSelected());
        // A filter that is off still counts what it would show.
        QTRY_COMPARE(second->subtitleLabel()->text(), QStringLiteral("Matches 2 aircraft"));
        QTRY_COMPARE(first->subtitleLabel()->text(), QStringLiteral("Matches 1 aircraft"));
    }

    void lateCountForAnotherFilterLeavesTheRowAlone()
    {
        sv::ManagedObjectContext& context = *m_store->managedObjectContext();
        auto a = addFilter(context, QStringLiteral("A"), true, { term(0, QStringLiteral("BAW")) }, 0);
        auto b = addFilter(context, QStringLiteral("B"), true, { term(0, QStringLiteral("EZY")) }, 1);
        QVERIFY(!m_store->saveContext());
        FilterViewController* list = showList();
        auto* row0 = cellAt(list, 0);
        QTRY_COMPARE(row0->subtitleLabel()->text(), QStringLiteral("Matches 1 aircraft"));
        // The count of B, asked for when the cell showed B, arrives after the cell shows A.
        list->countDidArrive(row0, b->objectID(), 2);
        QCOMPARE(row0->subtitleLabel()->text(), QStringLiteral("Matches 1 aircraft"));
        list->countDidArrive(row0, a->objectID(), 7);
        QCOMPARE(row0->subtitleLabel()->text(), QStringLiteral("Matches 7 aircraft"));
    }

    void toggleStoresTheSwitchAndTheMapFollowsInAnyWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1024;
        QTest::newRow("phone width") << 390;
    }

    void toggleStoresTheSwitchAndTheMapFollowsInAnyWidth()
    {
        QFETCH(int, width);
        sv::ManagedObjectContext& context = *m_store->managedObjectContext();
        auto filter = addFilter(context, QStringLiteral("Speedbird"), true, { term(0, QStringLiteral("BAW")) });
        QVERIFY(!m_store->saveContext());
        m_engine->recacheFilters();
        m_quadTree->collectionQueue().sync([] {});
        QCOMPARE(passingHexes(*m_quadTree), QStringList { "A1" });
        FilterViewController* list = showList(width);
        m_mapRefreshes = 0;
        m_liveDataPosts = 0;

        QTest::mouseClick(cellAt(list, 0)->toggleButton(), Qt::LeftButton);
        QVERIFY(!cellAt(list, 0)->toggleButton()->isSelected());
        TARNCoreDataManager reread(m_dir->path());
        QCOMPARE(reread.managedObjectContext()->fetch<TARNFilter>({}).front()->filterActive(), QVariant(false));
        m_quadTree->collectionQueue().sync([] {});
        QCOMPARE(passingHexes(*m_quadTree), (QStringList { "A1", "A2", "A3" }));
        QVERIFY(m_mapRefreshes >= 1);
        QTRY_VERIFY(m_liveDataPosts >= 1);
    }

    void refusedToggleShowsWhatTheStoreHolds()
    {
        sv::ManagedObjectContext& context = *m_store->managedObjectContext();
        addFilter(context, QStringLiteral("Speedbird"), true, { term(0, QStringLiteral("BAW")) });
        QVERIFY(!m_store->saveContext());
        m_engine->recacheFilters();
        FilterViewController* list = showList();
        {
            FailingWrites refuse(m_store->persistentStoreURL(), "ZTARNFILTER", "UPDATE");
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression(QStringLiteral("Could not store the filter's switch")));
            QTest::mouseClick(cellAt(list, 0)->toggleButton(), Qt::LeftButton);
        }
        QVERIFY(cellAt(list, 0)->toggleButton()->isSelected());
        QVERIFY(!m_store->managedObjectContext()->hasChanges());
        QCOMPARE(list->filters().front()->filterActive(), QVariant(true));
        // A later save of anything else must not carry the refused switch along.
        QVERIFY(!m_store->saveContext());
        TARNCoreDataManager reread(m_dir->path());
        QCOMPARE(reread.managedObjectContext()->fetch<TARNFilter>({}).front()->filterActive(), QVariant(true));
        m_quadTree->collectionQueue().sync([] {});
        QCOMPARE(passingHexes(*m_quadTree), QStringList { "A1" });
    }

    void moveRenumbersEveryFilterAndARefusedOneKeepsTheStoredOrder()
    {
        sv::ManagedObjectContext& context = *m_store->managedObjectContext();
        addFilter(context, QStringLiteral("Alpha"), true, {});
        addFilter(context, QStringLiteral("Bravo"), true, {});
        addFilter(context, QStringLiteral("Charlie"), true, {});
        QVERIFY(!m_store->saveContext());
        FilterViewController* list = showList();
        sv::TableView& table = *list->tableView();
        list->tableViewMoveRowAtIndexPathToIndexPath(table, sv::IndexPath(0, 0), sv::IndexPath(0, 2));
        QCOMPARE(names(list), (QStringList { "Bravo", "Charlie", "Alpha" }));
        for (size_t i = 0; i < list->filters().size(); ++i)
            QCOMPARE(list->filters()[i]->sortOrder(), QVariant(qint64(i)));

        {
            FailingWrites refuse(m_store->persistentStoreURL(), "ZTARNFILTER", "UPDATE");
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression(QStringLiteral("Could not store the filters' order")));
            list->tableViewMoveRowAtIndexPathToIndexPath(table, sv::IndexPath(0, 2), sv::IndexPath(0, 0));
        }
        QCOMPARE(names(list), (QStringList { "Bravo", "Charlie", "Alpha" }));
        QVERIFY(!m_store->managedObjectContext()->hasChanges());
        QCOMPARE(cellAt(list, 0)->titleLabel()->text(), QStringLiteral("Bravo"));
    }

    void deleteTakesTheDetailsAndTheLastOneBringsBackTheIntroduction()
    {
        sv::ManagedObjectContext& context = *m_store->managedObjectContext();
        addFilter(context, QStringLiteral("Speedbird"), true, { term(0, QStringLiteral("BAW")), range(4, 0, 1) });
        QVERIFY(!m_store->saveContext());
        m_engine->recacheFilters();
        FilterViewController* list = showList();
        sv::TableView& table = *list->tableView();

        {
            FailingWrites refuse(m_store->persistentStoreURL(), "ZTARNFILTER", "DELETE");
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Could not delete the filter")));
            list->tableViewCommitEditingStyleForRowAtIndexPath(
                table, sv::TableViewCell::EditingStyle::Delete, sv::IndexPath(0, 0));
        }
        QCOMPARE(list->filters().size(), 1u);
        QVERIFY(!m_store->managedObjectContext()->hasChanges());
        QVERIFY(list->tableView()->isVisible());

        list->tableViewCommitEditingStyleForRowAtIndexPath(
            table, sv::TableViewCell::EditingStyle::Delete, sv::IndexPath(0, 0));
        QVERIFY(list->filters().empty());
        QCOMPARE(m_store->managedObjectContext()->countForFetchRequest({ QStringLiteral("TARNFilterDetail") }), 0);
        QVERIFY(list->introductoryView()->isVisible());
        QVERIFY(!list->navigationItem()->rightBarButtonItem());
        m_quadTree->collectionQueue().sync([] {});
        QCOMPARE(passingHexes(*m_quadTree).size(), 3);
    }

    void editorSaveReplacesTheFilterAndAppliesIt()
    {
        sv::ManagedObjectContext& context = *m_store->managedObjectContext();
        auto stored = addFilter(context, QStringLiteral("Speedbird"), false, { term(0, QStringLiteral("BAW")) });
        QVERIFY(!m_store->saveContext());
        FilterViewController* list = showList();
        QTest::mouseClick(cellAt(list, 0), Qt::LeftButton);
        auto* editor = qobject_cast<FilterCreateViewController*>(m_navigation->topViewController());
        QVERIFY(editor);
        QCOMPARE(editor->title(), QStringLiteral("Speedbird"));
        editor->didSelectSearchTerm(QStringLiteral("EZY"), QStringLiteral("easyJet"), FilterSearchType::airlines);

        sv::AlertController* prompt = promptOf(editor);
        QVERIFY(prompt);
        QCOMPARE(prompt->alertTitle(), QStringLiteral("Filter name"));
        QCOMPARE(prompt->textFields().first()->text(), QStringLiteral("Speedbird"));
        prompt->textFields().first()->setText(QStringLiteral("  Both airlines\t"));
        prompt->triggerAction(1);

        QTRY_COMPARE(m_navigation->topViewController(), static_cast<sv::ViewController*>(list));
        const auto filters = m_store->managedObjectContext()->fetch<TARNFilter>({});
        QCOMPARE(filters.size(), 1u);
        QCOMPARE(filters.front()->filterName(), QStringLiteral("Both airlines"));
        QCOMPARE(filters.front()->filterActive(), QVariant(true));
        QVERIFY(!(filters.front()->objectID() == stored->objectID()));
        // Three general details and the two airlines; nothing of the old filter is left.
        QCOMPARE(m_store->managedObjectContext()->countForFetchRequest({ QStringLiteral("TARNFilterDetail") }), 5);
        m_quadTree->collectionQueue().sync([] {});
        QCOMPARE(passingHexes(*m_quadTree), (QStringList { "A1", "A2", "A3" }));
        QCOMPARE(names(list), QStringList { "Both airlines" });
        QVERIFY(cellAt(list, 0)->toggleButton()->isSelected());
    }

    void firstFilterSavedFromTheEmptyListShowsItsRow()
    {
        // As the map screen opens it: in a popover over another screen.
        m_window = std::make_unique<sv::Window>();
        m_window->resize(1024, 700);
        auto* map = new sv::ViewController;
        m_window->setRootViewController(map);
        m_window->makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        auto* list = new FilterViewController(m_engine.get());
        m_navigation = new TARNNavigationController(list);
        m_navigation->setModalPresentationStyle(sv::ModalPresentationStyle::Popover);
        map->presentViewController(m_navigation, false);
        QTRY_VERIFY(list->isViewLoaded() && list->introductoryView()->isVisible());
        QVERIFY(list->introductoryView()->isVisible());
        QTest::mouseClick(list->addButton(), Qt::LeftButton);
        auto* editor = qobject_cast<FilterCreateViewController*>(m_navigation->topViewController());
        QVERIFY(editor);
        editor->didSelectSearchTerm(QStringLiteral("EZY"), QStringLiteral("easyJet"), FilterSearchType::airlines);
        sv::AlertController* prompt = promptOf(editor);
        prompt->textFields().first()->setText(QStringLiteral("Orange"));
        prompt->triggerAction(1);
        QTRY_COMPARE(m_navigation->topViewController(), static_cast<sv::ViewController*>(list));
        QTRY_VERIFY(cellAt(list, 0));
        QVERIFY(list->tableView()->isVisible());
        QVERIFY(!list->introductoryView()->isVisible());
        QCOMPARE(cellAt(list, 0)->titleLabel()->text(), QStringLiteral("Orange"));
        QTRY_COMPARE(cellAt(list, 0)->subtitleLabel()->text(), QStringLiteral("Matches 2 aircraft"));
    }

    void refusedSaveLeavesStoreAndEditAndASecondTryMakesOneFilter()
    {
        sv::ManagedObjectContext& context = *m_store->managedObjectContext();
        auto stored = addFilter(context, QStringLiteral("Speedbird"), true, { term(0, QStringLiteral("BAW")) });
        QVERIFY(!m_store->saveContext());
        FilterViewController* list = showList();
        auto* editor = new FilterCreateViewController(stored, m_engine.get());
        m_navigation->pushViewController(editor, false);
        editor->didSelectSearchTerm(QStringLiteral("EZY"), std::nullopt, FilterSearchType::airlines);
        editor->setFilterName(QStringLiteral("Two"));
        {
            FailingWrites refuse(m_store->persistentStoreURL(), "ZTARNFILTER", "INSERT");
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Filter save failed")));
            editor->save();
        }
        auto* alert = qobject_cast<sv::AlertController*>(editor->presentedViewController());
        QVERIFY(alert);
        QCOMPARE(alert->alertTitle(), QStringLiteral("Filter save failed"));
        alert->triggerAction(0);
        QTRY_VERIFY(!editor->presentedViewController());
        QCOMPARE(m_navigation->topViewController(), static_cast<sv::ViewController*>(editor));
        QVERIFY(!m_store->managedObjectContext()->hasChanges());
        QCOMPARE(editor->filter(), stored);
        QCOMPARE(editor->model().section(FilterSections::airlines).filters.size(), 2u);
        {
            TARNCoreDataManager reread(m_dir->path());
            const auto filters = reread.managedObjectContext()->fetch<TARNFilter>({});
            QCOMPARE(filters.size(), 1u);
            QCOMPARE(filters.front()->filterName(), QStringLiteral("Speedbird"));
            QCOMPARE(filters.front()->childFilter().size(), 1u);
        }

        editor->save();
        QTRY_COMPARE(m_navigation->topViewController(), static_cast<sv::ViewController*>(list));
        const auto filters = m_store->managedObjectContext()->fetch<TARNFilter>({});
        QCOMPARE(filters.size(), 1u);
        QCOMPARE(filters.front()->filterName(), QStringLiteral("Two"));
        QCOMPARE(m_store->managedObjectContext()->countForFetchRequest({ QStringLiteral("TARNFilterDetail") }), 5);
    }

    void blankNameOrCancelSavesNothing()
    {
        FilterViewController* list = showList();
        QTest::mouseClick(list->addButton(), Qt::LeftButton);
        auto* editor = qobject_cast<FilterCreateViewController*>(m_navigation->topViewController());
        QVERIFY(editor);
        QCOMPARE(editor->title(), QStringLiteral("Create Filter"));
        sv::AlertController* prompt = promptOf(editor);
        QCOMPARE(prompt->textFields().first()->text(), QString());
        prompt->textFields().first()->setText(QStringLiteral(" \t "));
        prompt->triggerAction(1);
        QTRY_VERIFY(!editor->presentedViewController());
        prompt = promptOf(editor);
        prompt->textFields().first()->setText(QStringLiteral("Kept"));
        prompt->triggerAction(0);
        QTRY_VERIFY(!editor->presentedViewController());
        QCOMPARE(m_navigation->topViewController(), static_cast<sv::ViewController*>(editor));
        QCOMPARE(m_store->managedObjectContext()->countForFetchRequest({ QStringLiteral("TARNFilter") }), 0);
    }

    void draggingAnAltitudeKnobInTheEditorNarrowsTheRangeAndItsText()
    {
        showList();
        auto* editor = new FilterCreateViewController(nullptr, m_engine.get());
        m_navigation->pushViewController(editor, false);
        QTRY_VERIFY(
            qobject_cast<TARNFilterRangeSliderCell*>(editor->tableView()->cellForRowAtIndexPath(sv::IndexPath(0, 0))));
        auto* cell
            = qobject_cast<TARNFilterRangeSliderCell*>(editor->tableView()->cellForRowAtIndexPath(sv::IndexPath(0, 0)));
        FilterRangeSlider* slider = cell->slider();
        QTRY_VERIFY(slider->width() > 100);
        const QPoint from = slider->maxKnob()->frame().center().toPoint();
        const QPoint to(slider->width() / 2, from.y());
        QTest::mousePress(slider, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 8; ++i)
            QTest::mouseMove(slider, from + (to - from) * i / 8);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, to);
        const RangeFilterValue band = editor->model().range(0);
        QVERIFY2(band.max > 0.4 && band.max < 0.6, qPrintable(QString::number(band.max)));
        QCOMPARE(band.min, 0.0);
        QCOMPARE(cell->cellRange()->text(), QStringLiteral("0 to %1ft").arg(qint64(band.max * 60000)));
        // The speed row is untouched.
        QCOMPARE(editor->model().range(1).max, 1.0);
    }

    void newEditorShowsTheWholeScalesAndGreyAddRows()
    {
        FilterViewController* list = showList();
        // The airport list comes from the application; here a stand-in that answers at once.
        FilterCreateViewController::setAirportListFactory(
            [](std::function<void(const AirportListEntry&)> chosen) -> sv::ViewController* {
                AirportListEntry airport;
                airport.iata = QStringLiteral("LHR");
                airport.icao = QStringLiteral("EGLL");
                airport.name = QStringLiteral("Heathrow");
                chosen(airport);
                return new sv::ViewController;
            });
        auto* editor = new FilterCreateViewController(nullptr, m_engine.get());
        m_navigation->pushViewController(editor, false);
        sv::TableView& table = *editor->tableView();
        QCOMPARE(table.numberOfSections(), 5);
        int rows = 0;
        for (int section = 0; section < 5; ++section)
            rows += table.numberOfRowsInSection(section);
        QCOMPARE(rows, 7);
        auto* sources = table.cellForRowAtIndexPath(sv::IndexPath(0, 2));
        QVERIFY(sources);
        QVERIFY(sources->findChild<QLabel*>(QStringLiteral("detailLabel")));
        QCOMPARE(sources->findChild<QLabel*>(QStringLiteral("detailLabel"))->text(), QStringLiteral("All sources"));
        auto* addAirline = table.cellForRowAtIndexPath(sv::IndexPath(1, 0));
        QCOMPARE(addAirline->textLabel()->text(), QStringLiteral("Add a new airline or flight number"));
        QVERIFY(!editor->tableViewShouldHighlightRowAtIndexPath(table, sv::IndexPath(0, 0)));
        QVERIFY(editor->tableViewShouldHighlightRowAtIndexPath(table, sv::IndexPath(0, 2)));
        QVERIFY(!editor->tableViewCanEditRowAtIndexPath(table, sv::IndexPath(1, 0)));
        auto* altitude = table.cellForRowAtIndexPath(sv::IndexPath(0, 0));
        QCOMPARE(altitude->findChild<QLabel*>(QStringLiteral("cellRange"))->text(), QStringLiteral("0 to 60000ft"));

        // The airports' add row opens the list; its choice comes back as an entry for both ends.
        editor->tableViewDidSelectRowAtIndexPath(table, sv::IndexPath(3, 0));
        QCOMPARE(m_navigation->viewControllers().size(), 3);
        const auto& airports = editor->model().section(FilterSections::airports).filters;
        QCOMPARE(airports.size(), 1u);
        QCOMPARE(std::get<AirportFilterValue>(airports.front()).value, QVariant(QStringLiteral("LHR")));
        QCOMPARE(std::get<AirportFilterValue>(airports.front()).type, AirportFilterType::both);

        // Without an airport list there is nothing to add airports with, so no add row.
        FilterCreateViewController::setAirportListFactory({});
        auto* bare = new FilterCreateViewController(nullptr, m_engine.get());
        m_navigation->pushViewController(bare, false);
        QCOMPARE(bare->tableView()->numberOfRowsInSection(3), 0);
        Q_UNUSED(list);
    }

private:
    FilterViewController* showList(int width = 1024)
    {
        m_window = std::make_unique<sv::Window>();
        m_window->resize(width, 700);
        auto* list = new FilterViewController(m_engine.get());
        m_navigation = new TARNNavigationController(list);
        m_window->setRootViewController(m_navigation);
        m_window->makeKeyAndVisible();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            qWarning("window not exposed");
        return list;
    }

    static TARNCheckCellSubtitle* cellAt(FilterViewController* list, int row)
    {
        return qobject_cast<TARNCheckCellSubtitle*>(list->tableView()->cellForRowAtIndexPath(sv::IndexPath(0, row)));
    }

    static QStringList names(FilterViewController* list)
    {
        QStringList result;
        for (const auto& filter : list->filters())
            result << filter->filterName();
        return result;
    }

    static sv::AlertController* promptOf(FilterCreateViewController* editor)
    {
        editor->requestSave();
        return qobject_cast<sv::AlertController*>(editor->presentedViewController());
    }

    QTemporaryDir m_root;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TARNCoreDataManager> m_store;
    std::unique_ptr<TARNQuadTreeManager> m_quadTree;
    std::unique_ptr<TARNFilterDataManager> m_engine;
    std::unique_ptr<sv::Window> m_window;
    TARNNavigationController* m_navigation = nullptr;
    sv::NotificationObserver m_observer;
    int m_mapRefreshes = 0;
    int m_liveDataPosts = 0;
};

QTEST_MAIN(tst_FilterList)
#include "tst_filterlist.moc"
