#include "PlaneDetailTestSupport.h"

#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <ViewControllers/PlaneDetailView/DetailActivityProvider.h>
#include <ViewControllers/PlaneDetailView/DetailHelpItem.h>

using namespace planedetailtest;

namespace {

using Subject = DetailActivityProvider::Subject;

Subject plane(const QString& reg, const QString& fltno, const QString& callsign, const QString& hex)
{
    return Subject { Subject::Kind::Aircraft, reg, fltno, callsign, hex };
}

Subject airport(const QString& name, const QString& code)
{
    return Subject { Subject::Kind::Airport, name, code, {}, {} };
}

} // namespace

Q_DECLARE_METATYPE(Subject)

// The sentences offered when a marker is shared, and the help texts of the extended live data.
class TestDetailShareTexts : public QObject {
    Q_OBJECT

    Environment m_environment;

private slots:
    void sentenceFitsTheMarkerAndTheActivity_data()
    {
        QTest::addColumn<Subject>("subject");
        QTest::addColumn<QString>("activity");
        QTest::addColumn<QString>("text"); // "-" for none
        const QString twitter = sv::ActivityType::PostToTwitter;
        const QString mail = sv::ActivityType::Mail;
        const QString facebook = sv::ActivityType::PostToFacebook;
        const QString messages = sv::ActivityType::CopyToPasteboard;
        const QString none;
        QTest::newRow("registration and flight, Twitter")
            << plane("EI-ABC", "EI123", "EIN123", "4CA1F2") << twitter << "Tracking EI-ABC (EI123) using @SkyvaneApp";
        QTest::newRow("registration and flight, Mail")
            << plane("EI-ABC", "EI123", "EIN123", "4CA1F2") << mail << "Tracking EI-ABC (EI123) using sky.example";
        QTest::newRow("flight number fills both marks")
            << plane(none, "EI123", none, "4CA1F2") << facebook << "Tracking EI123 (EI123) using sky.example";
        QTest::newRow("placeholder registration is none")
            << plane("z.NO-REG", none, "EIN123", "4CA1F2") << twitter << "Tracking EIN123 (EIN123) using @SkyvaneApp";
        QTest::newRow("hex address only, any activity")
            << plane(none, none, "z.NO-CALL", "4CA1F2") << messages << "Flight Tracking with sky.example!";
        QTest::newRow("registration and empty identifiers")
            << plane("EI-ABC", "", "", "") << twitter << "Tracking EI-ABC using @SkyvaneApp";
        QTest::newRow("aircraft for Messages") << plane("EI-ABC", "EI123", none, "4CA1F2") << messages << "-";
        QTest::newRow("airport, Twitter")
            << airport("Alpha Field", "AAA") << twitter << "Tracking flights to Alpha Field (AAA) using @SkyvaneApp";
        QTest::newRow("airport without code, Mail")
            << airport("Alpha Field", none) << mail << "Tracking flights to Alpha Field using sky.example";
        QTest::newRow("airport without name")
            << airport(none, "AAA") << messages << "Tracking arrivals and departures with sky.example";
        QTest::newRow("airport for a note") << airport("Alpha Field", "AAA") << messages << "-";
        QTest::newRow("no marker") << Subject {} << twitter << "-";
    }

    void sentenceFitsTheMarkerAndTheActivity()
    {
        QFETCH(Subject, subject);
        QFETCH(QString, activity);
        QFETCH(QString, text);
        const auto answer = DetailActivityProvider::textForSubject(
            subject, activity, QStringLiteral("@SkyvaneApp"), QStringLiteral("sky.example"));
        QCOMPARE(answer.value_or(QStringLiteral("-")), text);
    }

    void providerDescribesItsMarker()
    {
        TARNPlaneRow row;
        row.reg = "EI-ABC";
        row.fltno = "EI123";
        row.callsign = "EIN123";
        auto marker = std::make_shared<TARNPlane>(
            TARNPlaneDataManager::sharedInstance().context(), QStringLiteral("4CA1F2"), "0", row);
        DetailActivityProvider provider(marker);
        QCOMPARE(provider.annotation(), std::static_pointer_cast<TARNAnnotation>(marker));
        const QVariant text = provider.itemForActivityType(sv::ActivityType::PostToTwitter);
        QCOMPARE(
            text.toString(), QStringLiteral("Tracking EI-ABC (EI123) using ") + DetailActivityProvider::shareHandle());
        QVERIFY(!provider.itemForActivityType(sv::ActivityType::OpenInBrowser).isValid());
        // In a real share sheet the mail gets the web-site sentence.
        const auto shared = std::make_shared<DetailActivityProvider>(marker);
        sv::ActivityViewController sheet(
            { sv::ActivityItem(shared), sv::ActivityItem(QUrl("https://sky.example/flight/EIN123")) });
        const QVariantList mailItems = sheet.itemsForActivityType(sv::ActivityType::Mail);
        QVERIFY(!mailItems.isEmpty());
        QCOMPARE(mailItems.first().toString(),
            QStringLiteral("Tracking EI-ABC (EI123) using ") + DetailActivityProvider::webHostName());
        provider.setAnnotation(nullptr);
        QVERIFY(!provider.itemForActivityType(sv::ActivityType::PostToTwitter).isValid());
    }

    void helpTextsByTag_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("textStart");
        QTest::newRow("0") << 0 << "True Airspeed"
                           << "The true airspeed (or TAS)";
        QTest::newRow("2 with an en dash")
            << 2 << "Vertical Rate"
            << QString::fromUtf8("The Vert Rate (or Rate of Climb) is an aircraft's vertical speed \u2013 the rate");
        QTest::newRow("8") << 8 << "Mach"
                           << "Speed relative to the speed of sound";
        QTest::newRow("9 with two spaces") << 9 << "Squawk"
                                           << "Also known as transponder code.  This";
        QTest::newRow("10") << 10 << ""
                            << "";
        QTest::newRow("-1") << -1 << ""
                            << "";
    }

    void helpTextsByTag()
    {
        QFETCH(int, tag);
        QFETCH(QString, title);
        QFETCH(QString, textStart);
        const auto item = detailHelpItemWithTag(tag);
        QCOMPARE(item.has_value(), !title.isEmpty());
        if (!item)
            return;
        const DetailHelpText help = detailHelpText(*item);
        QCOMPARE(help.title, title);
        QVERIFY2(help.text.startsWith(textStart), qPrintable(help.text));
    }
};

QTEST_MAIN(TestDetailShareTexts)
#include "tst_detailsharetexts.moc"
