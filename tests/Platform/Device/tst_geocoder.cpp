#include "WaitFor.h"

#include <Platform/Device/Geocoder.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/DispatchQueue.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// The offline geocoder: names found by prefix ignoring case and diacritics, the best places
// first, a country after a comma, answers on the main queue, and a cancelled or replaced request
// that still completes, once, as cancelled. The shipped gazetteer answers for a real city.
class TestGeocoder : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    std::shared_ptr<const sv::Gazetteer> m_gazetteer;

    // Every search started so far has answered and every answer or cancel has been delivered:
    // a completion that was to run twice would have by now.
    static bool everythingDelivered()
    {
        sv::DispatchQueue::global().barrierSync([] {});
        return waitfor::mainQueueDrained();
    }

    QStringList names(const QString& text, int limit = 5)
    {
        QStringList result;
        for (const sv::Placemark& place : m_gazetteer->placesMatching(text, limit))
            result << place.name + QLatin1Char('/') + place.ISOcountryCode;
        return result;
    }

private slots:
    void initTestCase()
    {
        QFile places(m_folder.filePath("places.tsv"));
        QVERIFY(places.open(QIODevice::WriteOnly));
        places.write("London\t\t51.5085\t-0.1257\tGB\tL\t8961989\n"
                     "London\t\t42.9834\t-81.2330\tCA\tL\t346765\n"
                     "Londonderry\t\t54.9978\t-7.3086\tGB\tL\t83652\n"
                     "Z\xc3\xbcrich\tZurich\t47.3667\t8.5500\tCH\tL\t341730\n"
                     "Soho\t\t51.5136\t-0.1365\tGB\tS\t5000\n"
                     "Broken\t\tnorth\t0\tGB\tL\t1\n");
        places.close();
        QFile countries(m_folder.filePath("countries.tsv"));
        QVERIFY(countries.open(QIODevice::WriteOnly));
        countries.write("CA\tCanada\nCH\tSwitzerland\nGB\tUnited Kingdom\n");
        countries.close();
        m_gazetteer = sv::Gazetteer::load(m_folder.path());
    }

    void namesByPrefix_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("exact names first, larger first")
            << "london" << QStringList { "London/GB", "London/CA", "Londonderry/GB" };
        QTest::newRow("prefix") << "LONDONd" << QStringList { "Londonderry/GB" };
        QTest::newRow("without diacritics") << "zur" << QStringList { QString::fromUtf8("Zürich/CH") };
        QTest::newRow("with diacritics") << QString::fromUtf8("zür") << QStringList { QString::fromUtf8("Zürich/CH") };
        QTest::newRow("country after a comma") << "London, can" << QStringList { "London/CA" };
        QTest::newRow("country code") << "London, GB" << QStringList { "London/GB", "Londonderry/GB" };
        QTest::newRow("unreadable line skipped") << "broken" << QStringList {};
        QTest::newRow("nothing") << "qqq" << QStringList {};
    }
    void namesByPrefix()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        QCOMPARE(names(text), found);
    }

    void placemarkFields()
    {
        const auto london = m_gazetteer->placesMatching("London", 1).at(0);
        QCOMPARE(london.locality, QStringLiteral("London"));
        QCOMPARE(london.country, QStringLiteral("United Kingdom"));
        QVERIFY(london.location);
        QCOMPARE(london.location->latitude, 51.5085);
        const auto soho = m_gazetteer->placesMatching("Soho", 1).at(0);
        QVERIFY(soho.locality.isEmpty());
        QCOMPARE(soho.subLocality, QStringLiteral("Soho"));
        QCOMPARE(names("London", 1), QStringList { "London/GB" });
    }

    void answersOnTheMainQueue()
    {
        sv::Geocoder geocoder(m_gazetteer);
        std::optional<std::vector<sv::Placemark>> answer;
        sv::GeocodeError error = sv::GeocodeError::Unavailable;
        bool onMainThread = false;
        geocoder.geocodeAddressString("London", [&](const auto& places, sv::GeocodeError e) {
            answer = places;
            error = e;
            onMainThread = QThread::currentThread() == qApp->thread();
        });
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(error, sv::GeocodeError::None);
        QVERIFY(onMainThread);
        QCOMPARE(answer->size(), std::size_t(3));

        bool answered = false;
        geocoder.geocodeAddressString("qqq", [&](const auto& places, sv::GeocodeError e) {
            answered = true;
            QVERIFY(!places);
            QCOMPARE(e, sv::GeocodeError::NotFound);
        });
        QTRY_VERIFY(answered);
    }

    void replacedOrCancelledRequestCompletesOnceAsCancelled()
    {
        sv::Geocoder geocoder(m_gazetteer);
        QList<sv::GeocodeError> first;
        QList<sv::GeocodeError> second;
        geocoder.geocodeAddressString("London", [&](const auto&, sv::GeocodeError e) { first << e; });
        geocoder.geocodeAddressString("Zur", [&](const auto&, sv::GeocodeError e) { second << e; });
        QTRY_COMPARE(second.size(), 1);
        QVERIFY(everythingDelivered());
        QCOMPARE(first, QList<sv::GeocodeError> { sv::GeocodeError::Cancelled });
        QCOMPARE(second, QList<sv::GeocodeError> { sv::GeocodeError::None });

        QList<sv::GeocodeError> third;
        geocoder.geocodeAddressString("London", [&](const auto&, sv::GeocodeError e) { third << e; });
        geocoder.cancelGeocode();
        QTRY_COMPARE(third.size(), 1);
        QVERIFY(everythingDelivered());
        QCOMPARE(third, QList<sv::GeocodeError> { sv::GeocodeError::Cancelled });
        QVERIFY(!geocoder.isGeocoding());

        // The worker has answered but the main queue has not run the answer yet: a cancel now
        // still wins, so a caller that cancelled never sees a late result.
        QList<sv::GeocodeError> fourth;
        geocoder.geocodeAddressString("London", [&](const auto&, sv::GeocodeError e) { fourth << e; });
        // The main queue does not run while this waits, so the answer stays undelivered.
        const QDeadlineTimer deadline(waitfor::kTimeout);
        while (!geocoder.hasUndeliveredAnswer() && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        QVERIFY(geocoder.hasUndeliveredAnswer());
        geocoder.cancelGeocode();
        QTRY_COMPARE(fourth.size(), 1);
        QVERIFY(everythingDelivered());
        QCOMPARE(fourth, QList<sv::GeocodeError> { sv::GeocodeError::Cancelled });
    }

    void shippedGazetteerKnowsLondon()
    {
        const auto shipped = sv::Gazetteer::load(sv::ApplicationPaths::bundleFile(QStringLiteral("gazetteer")));
        QVERIFY(shipped->size() > 40000);
        const auto london = shipped->placesMatching("London", 1);
        QCOMPARE(london.size(), std::size_t(1));
        QCOMPARE(london[0].ISOcountryCode, QStringLiteral("GB"));
        QCOMPARE(london[0].country, QStringLiteral("United Kingdom"));
    }
};

QTEST_GUILESS_MAIN(TestGeocoder)
#include "tst_geocoder.moc"
