// The desktop search over the application's index: which items a search finds, and the
// GNOME Shell provider interface as the shell calls it over the session bus.

#include <Platform/Device/SearchableIndex.h>
#include <Platform/Device/ShellSearchProvider.h>

#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using sv::SearchableIndex;
using sv::SearchableItem;
using sv::ShellSearchProvider;

namespace {
SearchableItem flight(const QString& number, const QString& callsign)
{
    SearchableItem item;
    item.uniqueIdentifier = QStringLiteral("https://example.org/flight/") + callsign;
    item.domainIdentifier = QStringLiteral("flights");
    item.attributeSet.title = QStringLiteral("Live Flight - ") + number;
    item.attributeSet.contentURL = QUrl(item.uniqueIdentifier);
    item.attributeSet.keywords = { number, callsign };
    item.attributeSet.contentDescription = number + QStringLiteral(" is currently in the air");
    return item;
}

template <typename T> T waitFor(const QDBusPendingCall& call)
{
    QDBusPendingCallWatcher watcher(call);
    // The provider answers on this thread's event loop.
    if (!QTest::qWaitFor([&] { return watcher.isFinished(); }, 5000))
        return T {};
    QDBusPendingReply<T> reply = watcher;
    return reply.isValid() ? reply.value() : T {};
}
} // namespace

class TestSearchProvider : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder;
    std::unique_ptr<SearchableIndex> index;
    std::unique_ptr<ShellSearchProvider> provider;
    QList<SearchableItem> activated;
    QList<QStringList> launched;
    QString busName;
    QDBusConnection shell { QStringLiteral("none") };

    QDBusMessage call(const QString& method, const QVariantList& arguments)
    {
        QDBusMessage message
            = QDBusMessage::createMethodCall(busName, QString::fromLatin1(ShellSearchProvider::kObjectPath),
                QString::fromLatin1(ShellSearchProvider::kInterface), method);
        message.setArguments(arguments);
        return message;
    }

private slots:
    void initTestCase()
    {
        qDBusRegisterMetaType<QList<QVariantMap>>();
        index = std::make_unique<SearchableIndex>(folder.filePath(QStringLiteral("index.json")));
        index->indexSearchableItems({ flight(QStringLiteral("BA123"), QStringLiteral("BAW123")),
                                        flight(QStringLiteral("BA1234"), QStringLiteral("BAW1234")),
                                        flight(QStringLiteral("LH400"), QStringLiteral("DLH400")) },
            {});
        provider = std::make_unique<ShellSearchProvider>(*index);
        provider->setIconName(QStringLiteral("net.tarnwick.Skyvane"));
        provider->setActivateHandler([this](const SearchableItem& item) { activated.append(item); });
        provider->setLaunchSearchHandler([this](const QStringList& terms) { launched.append(terms); });
        // A name of its own: other tests share this bus.
        busName = QStringLiteral("net.tarnwick.Skyvane.SearchProviderTest%1").arg(QCoreApplication::applicationPid());
        QVERIFY(provider->registerOn(QDBusConnection::sessionBus(), busName, false, false));
        QVERIFY(provider->ownsBusName());
        shell = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("shell"));
        QVERIFY(shell.isConnected());
    }

    void cleanupTestCase()
    {
        provider.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("shell"));
    }

    void searchMatchesWordBeginningsOfEveryTerm_data()
    {
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<QStringList>("callsigns");
        QTest::newRow("flight number, exact match first")
            << QStringList { "BA123" } << QStringList { "BAW123", "BAW1234" };
        QTest::newRow("any case") << QStringList { "dlh" } << QStringList { "DLH400" };
        QTest::newRow("a title word") << QStringList { "live" } << QStringList { "BAW123", "BAW1234", "DLH400" };
        QTest::newRow("every term must match") << QStringList { "live", "LH4" } << QStringList { "DLH400" };
        QTest::newRow("inside a word is no match") << QStringList { "123" } << QStringList {};
        QTest::newRow("blank terms find nothing") << QStringList { " ", "" } << QStringList {};
    }

    void searchMatchesWordBeginningsOfEveryTerm()
    {
        QFETCH(QStringList, terms);
        QFETCH(QStringList, callsigns);
        QStringList expected;
        for (const QString& callsign : callsigns)
            expected.append(QStringLiteral("https://example.org/flight/") + callsign);
        QCOMPARE(index->search(terms), expected);
    }

    void theShellFindsDescribesAndOpensResultsOverTheBus()
    {
        const QStringList found = waitFor<QStringList>(
            shell.asyncCall(call(QStringLiteral("GetInitialResultSet"), { QStringList { "lh400" } })));
        QCOMPARE(found, QStringList { QStringLiteral("https://example.org/flight/DLH400") });
        const QStringList narrowed = waitFor<QStringList>(shell.asyncCall(
            call(QStringLiteral("GetSubsearchResultSet"), { QStringList { found }, QStringList { "BA1234" } })));
        QCOMPARE(narrowed, QStringList { QStringLiteral("https://example.org/flight/BAW1234") });

        const auto metas = waitFor<QList<QVariantMap>>(shell.asyncCall(call(QStringLiteral("GetResultMetas"),
            { QStringList { found.first(), QStringLiteral("https://example.org/flight/NOPE") } })));
        QCOMPARE(metas.size(), 1);
        QCOMPARE(metas.first().value(QStringLiteral("id")).toString(), found.first());
        QCOMPARE(metas.first().value(QStringLiteral("name")).toString(), QStringLiteral("Live Flight - LH400"));
        QCOMPARE(metas.first().value(QStringLiteral("description")).toString(),
            QStringLiteral("LH400 is currently in the air"));
        QCOMPARE(metas.first().value(QStringLiteral("gicon")).toString(), QStringLiteral("net.tarnwick.Skyvane"));

        waitFor<QDBusVariant>(shell.asyncCall(
            call(QStringLiteral("ActivateResult"), { found.first(), QStringList { "lh400" }, uint(0) })));
        QTRY_COMPARE(activated.size(), 1);
        QCOMPARE(activated.first().uniqueIdentifier, found.first());

        waitFor<QDBusVariant>(
            shell.asyncCall(call(QStringLiteral("LaunchSearch"), { QStringList { "BA", "1" }, uint(0) })));
        const QList<QStringList> expected { QStringList { "BA", "1" } };
        QTRY_COMPARE(launched, expected);
    }

    void anIdentifierThatIsNoItemOpensNothing()
    {
        activated.clear();
        QSignalSpy used(provider.get(), &ShellSearchProvider::used);
        waitFor<QDBusVariant>(shell.asyncCall(
            call(QStringLiteral("ActivateResult"), { QStringLiteral("file:///etc/passwd"), QStringList {}, uint(0) })));
        // The call has been handled on this thread, and with it whatever it would have opened.
        QCOMPARE(used.count(), 1);
        QVERIFY(activated.isEmpty());
    }

    void itemsWrittenByAnotherProcessAreFound()
    {
        SearchableIndex writer(index->filePath());
        writer.indexSearchableItems({ flight(QStringLiteral("AF7"), QStringLiteral("AFR7")) }, {});
        QCOMPARE(index->search({ QStringLiteral("AF7") }),
            QStringList { QStringLiteral("https://example.org/flight/AFR7") });
    }

    void theApplicationTakesTheNameFromAProviderStartedForTheShell()
    {
        const QString name = busName + QStringLiteral(".Handover");
        QDBusConnection helperBus
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("helper"));
        ShellSearchProvider helper(*index);
        QVERIFY(helper.registerOn(helperBus, name, false, true));
        QVERIFY(helper.ownsBusName());
        QSignalSpy lost(&helper, &ShellSearchProvider::busNameLost);

        QDBusConnection appBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("app"));
        ShellSearchProvider application(*index);
        QVERIFY(application.registerOn(appBus, name, true, false));
        QVERIFY(application.ownsBusName());
        QTRY_COMPARE(lost.size(), 1);
        QVERIFY(!helper.ownsBusName());
        QDBusConnection::disconnectFromBus(QStringLiteral("helper"));
        QDBusConnection::disconnectFromBus(QStringLiteral("app"));
    }
};

QTEST_GUILESS_MAIN(TestSearchProvider)
#include "tst_searchprovider.moc"
