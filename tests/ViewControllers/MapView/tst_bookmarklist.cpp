/*
 * Runs the bookmark list against an SQLite store and a settings file in a fresh temporary folder
 * for each case. The fixture puts in London, Paris and Berlin in that order, then a case builds
 * its own list on the fixture's context and settings and fetches before it changes anything.
 * Results are read from three places that have to agree: the list's order, the home flags on the
 * bookmarks and the home values in the settings. The list's changing calls return something that
 * tests true on an error, so success is written as QVERIFY(!...) and an expected failure as
 * QVERIFY(...).
 */
#include <Application/TARNBookmark.h>
#include <Application/TARNCoreDataManager.h>
#include <Application/TARNSettingsManager.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Foundation/Values.h>
#include <Platform/Store/ManagedObjectContext.h>
#include <Platform/Store/PersistentStoreCoordinator.h>
#include <ViewControllers/MapView/Data/TARNBookmarkList.h>

#include <SQLiteCpp/Database.h>

#include <QTemporaryDir>
#include <QTest>

namespace {

// A store and settings of the test's own: a real SQLite file that another connection can lock,
// and a defaults file a second settings store can read as at the next launch.
struct Stack {
    // Members are built in the order they are declared: settings takes defaults and so has to come
    // after it. Tearing down runs the other way, so the context goes before the coordinator it
    // works through.
    explicit Stack(const QString& folder)
        : path(folder + QStringLiteral("/Skyvane.sqlite"))
        , defaults(folder + QStringLiteral("/defaults.json"))
        , settings(defaults)
        , context(sv::ManagedObjectContext::ConcurrencyType::MainQueue)
    {
        coordinator = std::make_shared<sv::PersistentStoreCoordinator>(TARNCoreDataManager::skyvaneModel());
        sv::StoreOptions options;
        // A save that meets another connection's lock gives up after about 50 ms, which keeps the
        // cases that expect a failure short.
        options.busyTimeoutMs = 50;
        QVERIFY(!coordinator->addSQLiteStore(path, options));
        context.setPersistentStoreCoordinator(coordinator);
    }

    // Saves straight away, so the bookmark is in the store before a list fetches. The spans are
    // the same for every bookmark added here, 2.0 and 3.0, and the home region checks count on
    // these numbers.
    void add(const QString& name, double lat, double lon, qint64 sortOrder, bool homeFlag = false)
    {
        auto bookmark = context.insertNewObject<TARNBookmark>();
        bookmark->setBookmarkName(name);
        bookmark->setBookmarkLat(lat);
        bookmark->setBookmarkLon(lon);
        bookmark->setBookmarkLatSpan(2.0);
        bookmark->setBookmarkLonSpan(3.0);
        bookmark->setSortOrder(sortOrder);
        bookmark->setBookmarkHomeSet(homeFlag);
        QVERIFY(!context.save());
    }

    QString path;
    sv::UserDefaults defaults;
    TARNSettingsManager settings;
    std::shared_ptr<sv::PersistentStoreCoordinator> coordinator;
    sv::ManagedObjectContext context;
};

// Follows the list's own order, so comparing the result checks positions as well as names.
QStringList namesOf(const TARNBookmarkList& list)
{
    QStringList names;
    for (const auto& bookmark : list.bookmarks())
        names << bookmark->bookmarkName();
    return names;
}

// Reads the flags on the bookmarks, not the settings, so that a test can tell when the two
// disagree. The expected result is one name, or none when the current location is home.
QStringList flaggedOf(const TARNBookmarkList& list)
{
    QStringList names;
    for (const auto& bookmark : list.bookmarks())
        if (sv::boolValue(bookmark->bookmarkHomeSet()))
            names << bookmark->bookmarkName();
    return names;
}

} // namespace

// The bookmark list over a real store and real settings: "kBookmarkuuid" decides which bookmark
// is home and the flags follow it in the same save; every change is saved before the list or the
// home settings change, and a failed save is rolled back.
class TestBookmarkList : public QObject {
    Q_OBJECT

    std::optional<QTemporaryDir> m_dir;
    // Declared after the folder, so that it is destroyed first if cleanup() has not run.
    std::unique_ptr<Stack> m_stack;

private slots:
    void init()
    {
        m_dir.emplace();
        m_stack = std::make_unique<Stack>(m_dir->path());
        m_stack->add(QStringLiteral("London"), 51.5, -0.1, 0);
        m_stack->add(QStringLiteral("Paris"), 48.9, 2.35, 1);
        m_stack->add(QStringLiteral("Berlin"), 52.5, 13.4, 2);
    }
    void cleanup()
    {
        // The store and settings files lie inside the folder, so they are let go before
        // QTemporaryDir removes it.
        m_stack.reset();
        m_dir.reset();
    }

    void homeFlagsFollowTheHomeSetting()
    {
        TARNBookmarkList list(&m_stack->context, m_stack->settings);
        list.fetchBookmarks();
        // With no home stored in fresh settings, the current location counts as home.
        QVERIFY(list.currentLocationIsHome());
        QVERIFY(!list.setHome(list.bookmarks()[1]));
        QCOMPARE(m_stack->settings.bookmarkUUID(), list.bookmarks()[1]->bookmarkuuid());
        QCOMPARE(m_stack->settings.bookmarkLat(), 48.9);
        QCOMPARE(m_stack->settings.bookmarkLonSpan(), 3.0);
        QCOMPARE(flaggedOf(list), QStringList { "Paris" });

        // The previous home's flag goes in the same save.
        QVERIFY(!list.setHome(list.bookmarks()[2]));
        QCOMPARE(flaggedOf(list), QStringList { "Berlin" });
        QVERIFY(list.isHome(*list.bookmarks()[2]));
        QVERIFY(!list.isHome(*list.bookmarks()[1]));

        // A null bookmark stands for the current location: it clears the stored home and the last
        // flag.
        QVERIFY(!list.setHome(nullptr));
        QVERIFY(list.currentLocationIsHome());
        QVERIFY(flaggedOf(list).isEmpty());

        // What was saved is what the next launch reads.
        QVERIFY(!list.setHome(list.bookmarks()[0]));
        // Writes the settings out to disk, since the second UserDefaults below reads the file and
        // shares no memory with the first.
        m_stack->defaults.synchronize();
        sv::UserDefaults again(m_dir->path() + QStringLiteral("/defaults.json"));
        TARNSettingsManager nextLaunch(again);
        QCOMPARE(nextLaunch.bookmarkUUID(), list.bookmarks()[0]->bookmarkuuid());
        // The centre is London's and the spans are those set by add(), so all four numbers have
        // come back through the file.
        QCOMPARE(
            nextLaunch.getRegionForHomeBookmarkLocation(), (sv::CoordinateRegion { { 51.5, -0.1 }, { 2.0, 3.0 } }));
    }

    void deletingTheHomeBookmarkMakesTheCurrentLocationHome()
    {
        TARNBookmarkList list(&m_stack->context, m_stack->settings);
        list.fetchBookmarks();
        QVERIFY(!list.setHome(list.bookmarks()[0]));
        QVERIFY(!list.deleteBookmark(0));
        QCOMPARE(namesOf(list), (QStringList { "Paris", "Berlin" }));
        QVERIFY(list.currentLocationIsHome());
        // The list was already right before this. Fetching again shows that the row has gone from
        // the store too, not just from memory.
        list.fetchBookmarks();
        QCOMPARE(namesOf(list), (QStringList { "Paris", "Berlin" }));
    }

    void staleHomeFlagDoesNotClearTheRealHome()
    {
        // Berlin is home; Paris carries a home flag left over from an older version of the list.
        TARNBookmarkList list(&m_stack->context, m_stack->settings);
        list.fetchBookmarks();
        QVERIFY(!list.setHome(list.bookmarks()[2]));
        const QString home = m_stack->settings.bookmarkUUID();
        // Setting the flag directly, without setHome(), leaves Paris flagged while the settings
        // still name Berlin. A delete that trusted the flag would clear Berlin as home.
        list.bookmarks()[1]->setBookmarkHomeSet(true);
        QVERIFY(!m_stack->context.save());
        QVERIFY(!list.deleteBookmark(1));
        QCOMPARE(m_stack->settings.bookmarkUUID(), home);
        QCOMPARE(namesOf(list), (QStringList { "London", "Berlin" }));
    }

    // Moving Berlin from 2 to 0 shifts the other two along, so the sort orders become Berlin 0,
    // London 1, Paris 2. Writing Berlin's number alone would leave it tied with London at 0.
    void movingRenumbersTheWholeList()
    {
        TARNBookmarkList list(&m_stack->context, m_stack->settings);
        list.fetchBookmarks();
        QVERIFY(!list.moveBookmark(2, 0));
        QCOMPARE(namesOf(list), (QStringList { "Berlin", "London", "Paris" }));
        for (size_t i = 0; i < list.bookmarks().size(); ++i)
            QCOMPARE(sv::integerValue(list.bookmarks()[i]->sortOrder()), qint64(i));
        // A target past the end counts as the last place: 99 puts Berlin at index 2.
        QVERIFY(!list.moveBookmark(0, 99));
        QCOMPARE(namesOf(list), (QStringList { "London", "Paris", "Berlin" }));
    }

    // The settings hold their own copy of the home region, so an edit to the home bookmark has to
    // be written there as well as to the store.
    void editingTheHomeBookmarkMovesTheHomeRegion()
    {
        TARNBookmarkList list(&m_stack->context, m_stack->settings);
        list.fetchBookmarks();
        QVERIFY(!list.setHome(list.bookmarks()[1]));
        const sv::CoordinateRegion moved { { 45.0, 5.0 }, { 1.0, 1.5 } };
        QVERIFY(!list.saveBookmark(list.bookmarks()[1], QStringLiteral("Lyon"), moved));
        QCOMPARE(m_stack->settings.getRegionForHomeBookmarkLocation(), moved);
        QCOMPARE(namesOf(list), (QStringList { "London", "Lyon", "Berlin" }));

        // A new bookmark is not home and leaves the home region alone.
        QVERIFY(!list.saveBookmark(nullptr, QStringLiteral("Rome"), { { 41.9, 12.5 }, { 1, 1 } }));
        // A null bookmark asks for a new one, so the three from the fixture become four.
        QCOMPARE(list.bookmarks().size(), size_t(4));
        QCOMPARE(m_stack->settings.getRegionForHomeBookmarkLocation(), moved);
    }

    void failedSaveChangesNothing()
    {
        TARNBookmarkList list(&m_stack->context, m_stack->settings);
        list.fetchBookmarks();
        QVERIFY(!list.setHome(list.bookmarks()[0]));
        const QString home = m_stack->settings.bookmarkUUID();

        SQLite::Database other(m_stack->path.toStdString(), SQLite::OPEN_READWRITE);
        // Takes SQLite's write lock at once and holds it until the rollback below. Other
        // connections can still read, but their saves fail when the busy timeout runs out.
        other.exec("BEGIN IMMEDIATE");
        QVERIFY(list.deleteBookmark(0));
        QCOMPARE(namesOf(list), (QStringList { "London", "Paris", "Berlin" }));
        QCOMPARE(m_stack->settings.bookmarkUUID(), home);

        // London is still home from before the lock. Neither the settings nor the flags may move
        // to Berlin, though setHome() has to change both when it succeeds.
        QVERIFY(list.setHome(list.bookmarks()[2]));
        QCOMPARE(m_stack->settings.bookmarkUUID(), home);
        QCOMPARE(flaggedOf(list), QStringList { "London" });

        QVERIFY(list.saveBookmark(nullptr, QStringLiteral("Rome"), { { 41.9, 12.5 }, { 1, 1 } }));
        // London is the home bookmark, so this edit would also move the home region to 1, 1; the
        // latitude check below shows that it stayed at 51.5.
        QVERIFY(list.saveBookmark(list.bookmarks()[0], QStringLiteral("Londres"), { { 1, 1 }, { 1, 1 } }));
        QCOMPARE(namesOf(list), (QStringList { "London", "Paris", "Berlin" }));
        QCOMPARE(m_stack->settings.bookmarkLat(), 51.5);
        other.exec("ROLLBACK");

        // The same list works again once the lock has gone, so the earlier failures left no
        // half-made change behind in the context.
        QVERIFY(!list.deleteBookmark(0));
        QVERIFY(list.currentLocationIsHome());
    }

    // A null context is allowed: fetching gives an empty list, and saving reports an error.
    void noStoreMeansNoBookmarks()
    {
        TARNBookmarkList list(nullptr, m_stack->settings);
        list.fetchBookmarks();
        QVERIFY(list.bookmarks().empty());
        QVERIFY(list.saveBookmark(nullptr, QStringLiteral("X"), {}));
    }
};

// Nothing here draws, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(TestBookmarkList)
#include "tst_bookmarklist.moc"
