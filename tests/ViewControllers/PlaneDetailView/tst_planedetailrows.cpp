/*
 * Checks the texts, colours and flags that the aircraft detail's content functions build from an
 * aircraft, a service reply and the unit settings. Most cases are data driven: a `_data` slot
 * fills a table, and the slot of the same name runs once per row, feeds the payload through
 * detailWith() and compares the outcome as one string. The text() helpers flatten columns and
 * title runs into such strings, so that a missing value, an empty value and a help tag all stay
 * visible. Units and the airport code choice live in shared settings, which init() puts back
 * before each run.
 */
#include "PlaneDetailTestSupport.h"

#include <Application/TARNSettingsManager.h>
#include <DataManagers/TARNFlightDataManager.h>
#include <Platform/Foundation/UserDefaults.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailData.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailRelativeTime.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailSectionContent.h>

using namespace planedetailtest;

namespace {

// The instant the pane shows; a live aircraft's rows do not depend on it.
constexpr double kShown = 1700000000;

// A column as one text: "Title=value", "Title=?" without a value, "[short]" and "#tag" added.
QString text(const DetailColumn& column)
{
    // Absent and empty stay distinct here: no value prints as "ADSHEX=?", an empty text as
    // "ADSHEX=". Several rows below rely on that difference.
    QString result = column.title + QLatin1Char('=') + column.value.value_or(QStringLiteral("?"));
    // The test is for null, not for empty, so a short title that was set to an empty text would
    // still show up as " []".
    if (!column.shortTitle.isNull())
        result += QStringLiteral(" [") + column.shortTitle + QLatin1Char(']');
    // The tag is the enum's numeric value, so the "#0" to "#9" in the expected rows pin the
    // numbering; reordering the enum changes these texts.
    if (column.help)
        result += QStringLiteral(" #") + QString::number(int(*column.help));
    return result;
}

// Columns of one row are joined by " | "; the tests that check several rows at once join those by
// " / ", which keeps row borders readable in a failure message.
QString text(const std::vector<DetailColumn>& columns)
{
    QStringList parts;
    for (const DetailColumn& column : columns)
        parts << text(column);
    return parts.join(QStringLiteral(" | "));
}

// Only the characters survive: weight and size of the runs are lost, so a test that cares about
// them has to look at the runs themselves.
QString text(const PlaneDetailTitleLine& line)
{
    QString result;
    for (const DetailTextRun& run : line.runs)
        result += run.text;
    return result;
}

} // namespace

// What every row of the aircraft detail shows: value formatting in the user's units and the
// rules for absent values, section by section.
class TestPlaneDetailRows : public QObject {
    Q_OBJECT

    Environment m_environment;
    // The fixed locale makes the digit grouping, as in "35,000ft", independent of the machine the
    // test runs on.
    TARNFlightDataManager m_units { QLocale(QLocale::English, QLocale::UnitedStates) };

    // Takes plain numbers instead of enum values so that rows can also pass codes no unit has,
    // such as 5 or 7. The settings object is shared, so whatever is set here outlasts the calling
    // test until init() runs again.
    static void setUnits(int speed, int altitude, int distance)
    {
        auto& settings = TARNSettingsManager::sharedInstance();
        settings.setSpeedUnit(settingCode<SpeedUnit>(speed));
        settings.setAltitudeUnit(settingCode<AltitudeUnit>(altitude));
        settings.setDistanceUnit(settingCode<DistanceUnit>(distance));
    }

private slots:
    // QtTest calls this before every test function and again before every data row, so no row sees
    // units or a code choice left by the one before it.
    void init()
    {
        // Code 0 stands for knots, feet and miles, the units the expected texts assume wherever a
        // test sets none itself.
        setUnits(0, 0, 0);
        // The key is removed rather than set to a default, because the tests expecting "AAA"
        // depend on how an absent choice is read.
        sv::UserDefaults::standard().removeObject(QStringLiteral("kICAOType"));
    }

    void titleLineNamesRegistrationAndFlight_data()
    {
        QTest::addColumn<QString>("reg");
        QTest::addColumn<QString>("fltno");
        QTest::addColumn<QString>("callsign");
        QTest::addColumn<QString>("title");
        // A default-constructed QString is null, while the "" in the rows below becomes an empty
        // but non-null one. The title treats the two differently, so they must not be swapped.
        const QString none; // absent
        QTest::newRow("all present") << "EI-ABC"
                                     << "EI123"
                                     << "EIN123"
                                     << "Reg EI-ABC   Flight No. EI123";
        // Placeholder registrations count as missing, with or without the dot after the z, and the
        // title then says N/A instead of showing the stored text.
        QTest::newRow("placeholder registration") << "z.NO-REG"
                                                  << "EI123"
                                                  << "EIN123"
                                                  << "Reg N/A   Flight No. EI123";
        QTest::newRow("other placeholder") << "zNO-REG"
                                           << "EI123"
                                           << "EIN123"
                                           << "Reg N/A   Flight No. EI123";
        // One extra character makes it a real registration, so the match has to cover the whole
        // text and not just its beginning.
        QTest::newRow("registration only starting like one") << "zNO-REGX"
                                                             << "EI123"
                                                             << "EIN123"
                                                             << "Reg zNO-REGX   Flight No. EI123";
        // With a null flight number the title keeps its "Flight No." caption and says N/A,
        // although a usable callsign is there. Only the empty text in the next row switches to the
        // callsign.
        QTest::newRow("absent flight number") << "EI-ABC" << none << "EIN123"
                                              << "Reg EI-ABC   Flight No. N/A";
        QTest::newRow("empty flight number shows the callsign") << "EI-ABC"
                                                                << ""
                                                                << "EIN123"
                                                                << "Reg EI-ABC   Callsign EIN123";
        // After falling back from the empty flight number to the callsign, the placeholder check
        // applies once more, giving "Callsign N/A".
        QTest::newRow("placeholder callsign") << none << ""
                                              << "z.NO-CALL"
                                              << "Reg N/A   Callsign N/A";
    }

    void titleLineNamesRegistrationAndFlight()
    {
        QFETCH(QString, reg);
        QFETCH(QString, fltno);
        QFETCH(QString, callsign);
        QFETCH(QString, title);
        PlaneDetailAircraft plane = aircraft();
        plane.reg = reg;
        plane.fltno = fltno;
        plane.callsign = callsign;
        QCOMPARE(text(planeDetailTitleLine(plane)), title);
        const auto runs = planeDetailTitleLine(plane).runs;
        // The joined text hides how it is split, so the number of runs is checked apart, along
        // with the change from a normal caption to a semibold value in the first two.
        QCOMPARE(runs.size(), size_t(4));
        QCOMPARE(runs[0].weight, QFont::Normal);
        QCOMPARE(runs[1].weight, QFont::DemiBold);
        QCOMPARE(planeDetailTitleLine(plane).lines, 1);
    }

    // While past traffic is replayed the title says so on a line above the aircraft's, and the
    // live section's row does not call the replayed values live.
    void aReplaySaysSoAboveTheTitleAndCallsNothingLive()
    {
        const PlaneDetailTitleLine replay = planeDetailTitleLine(aircraft(), true);
        QCOMPARE(replay.lines, 2);
        // The lines are divided by the Unicode line separator, not by a newline, so that is the
        // character to split on. Section 0 is the added line and everything from section 1 on must
        // equal the live title.
        QCOMPARE(text(replay).section(QChar(QChar::LineSeparator), 0, 0), QStringLiteral("Replay"));
        QCOMPARE(text(replay).section(QChar(QChar::LineSeparator), 1), text(planeDetailTitleLine(aircraft())));
        QCOMPARE(planeDetailExpansionTitle(DetailSections::live, true), QStringLiteral("Tap for additional data"));
        // Leaving out the second argument means live; the replayed variant of the same section
        // drops the word "live".
        QCOMPARE(planeDetailExpansionTitle(DetailSections::live), QStringLiteral("Tap for additional live data"));
        QCOMPARE(planeDetailExpansionTitle(DetailSections::flight, true),
            QStringLiteral("Tap for more information on this flight"));
    }

    void statusLineAppendsTheTypeWhenTheReplyHasOne_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("status");
        QTest::newRow("with type") << QByteArray(R"({"aircraftData":{"aircraftFullType":"Airbus A320"}})")
                                   << QString::fromUtf8("35,000ft · 450kts · Airbus A320");
        // An empty type is still a text, so the separator is appended with nothing after it. The
        // two rows below, where the type is not a text or its parent not an object, end without
        // the separator.
        QTest::newRow("empty type") << QByteArray(R"({"aircraftData":{"aircraftFullType":""}})")
                                    << QString::fromUtf8("35,000ft · 450kts · ");
        QTest::newRow("type that is no text")
            << QByteArray(R"({"aircraftData":{"aircraftFullType":320}})") << QString::fromUtf8("35,000ft · 450kts");
        QTest::newRow("aircraft data that is no object")
            << QByteArray(R"({"aircraftData":"Airbus"})") << QString::fromUtf8("35,000ft · 450kts");
    }

    void statusLineAppendsTheTypeWhenTheReplyHasOne()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, status);
        // Altitude and speed are handed in as arguments, in feet and knots; the reply contributes
        // nothing but the type.
        QCOMPARE(planeDetailStatusLine(*detailWith(payload), 35000, 450, m_units), status);
    }

    void headerShowsAirportsTimesPhotoAndProgress_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("codes");
        QTest::addColumn<QString>("cities");
        QTest::addColumn<QString>("photo"); // label, spinner or picture
        QTest::addColumn<bool>("times");
        QTest::addColumn<QString>("bar");
        QTest::addColumn<double>("progress");
        const QByteArray route = R"("statusData":{"departureApt":"AAA","arrivalApt":"BBB"})";
        QTest::newRow("no airports") << QByteArray("{}") << "N/A N/A"
                                     << "Unknown Unknown"
                                     << "label" << false << "#28cf8a" << 0.0;
        // The overview test below gives 30.4 miles flown and 31.7 to go on this same route: 30.4 /
        // 62.1 is about 0.49.
        QTest::newRow("halfway") << "{" + route + "}"
                                 << "AAA BBB"
                                 << "Alphaville Bravo City"
                                 << "label" << false << "#28cf8a" << 0.49;
        // Both ends coincide, so the route has no length to divide by; the progress must come out
        // as a plain 0 and not as NaN or infinity.
        QTest::newRow("airports at the same place")
            << QByteArray(R"({"statusData":{"departureApt":"AAA","arrivalApt":"SAM"}})") << "AAA SAM"
            << "Alphaville Alphaville"
            << "label" << false << "#28cf8a" << 0.0;
        // The code is taken from the reply and shown even so, while the city falls back to
        // "Unknown" on its own, without affecting the other airport.
        QTest::newRow("airport without a city")
            << QByteArray(R"({"statusData":{"departureApt":"NOC","arrivalApt":"BBB"}})") << "NOC BBB"
            << "Unknown Bravo City"
            << "label" << false << "#28cf8a" << 1.0;
        // The estimate is 4000 seconds after the schedule, which turns the bar red. The departure
        // time of 0 is a valid instant, not a missing one: the row expects a time at both ends.
        QTest::newRow("late arrival") << QByteArray(
            R"({"statusData":{"arrSchdUTC":1000,"arrEstUTC":5000,"depSchdUTC":0}})")
                                      << "N/A N/A"
                                      << "Unknown Unknown"
                                      << "label" << true << "#fa596b" << 0.0;
        QTest::newRow("photo whose thumbnail is refused")
            << QByteArray(R"({"photos":[{"thumbnailPath":"x"}]})") << "N/A N/A"
            << "Unknown Unknown"
            << "label" << false << "#28cf8a" << 0.0;
    }

    void headerShowsAirportsTimesPhotoAndProgress()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, codes);
        QFETCH(QString, cities);
        QFETCH(QString, photo);
        QFETCH(bool, times);
        QFETCH(QString, bar);
        QFETCH(double, progress);
        const auto content = planeDetailHeaderContent(*detailWith(payload), kShown);
        QCOMPARE(content.departureCode + ' ' + content.arrivalCode, codes);
        QCOMPARE(content.departureCity + ' ' + content.arrivalCity, cities);
        // The spinner is asked first because hasPhotos is already true while the thumbnail is
        // loading; the other order would report "picture" too early.
        const QString shown = content.spinnerVisible ? "spinner" : content.hasPhotos ? "picture" : "label";
        QCOMPARE(shown, photo);
        // One flag serves both ends, so a row must give times for both airports or for neither.
        QCOMPARE(content.arrivalTime.has_value(), times);
        QCOMPARE(content.departureTime.has_value(), times);
        QCOMPARE(content.barColor.name(), bar);
        // A NaN would fail the tolerance check below as well; this separate check makes the cause
        // plain.
        QVERIFY(std::isfinite(content.progress));
        QVERIFY2(std::abs(content.progress - progress) < 0.02, qPrintable(QString::number(content.progress)));
    }

    void headerSpinsOnlyWhileAThumbnailCanStillCome()
    {
        auto data = detailWith(R"({"photos":[{"thumbnailPath":"x"}]})");
        // The refused address left the header saying there is no photo (see above); a photo list
        // whose thumbnail is on its way spins.
        data->setPictureHosts({ QStringLiteral("http://127.0.0.1:9") });
        // The hosts are set before the reset and the reply, so that they are in place when the
        // photo address is examined.
        data->reset(aircraft(), 0);
        // The request number is read from the data after the reset, so the reply is handed over as
        // the answer to the current request. The picture below is passed in the same way.
        data->takeFullReply(data->requestNumber(),
            PlaneDetailReply::parseFullPayload(
                json("{\"photos\":[{\"thumbnailPath\":\"http://127.0.0.1:9/t.png\"}]}")));
        auto content = planeDetailHeaderContent(*data, kShown);
        QVERIFY(content.hasPhotos);
        QVERIFY(content.spinnerVisible);
        // The pixels are never filled in, which does no harm here: the test looks at the presence
        // of a picture and not at its content.
        QImage picture(2, 2, QImage::Format_ARGB32);
        data->takePicture(data->requestNumber(), PlaneDetailData::Picture::Thumbnail, picture);
        content = planeDetailHeaderContent(*data, kShown);
        QVERIFY(content.hasPhotos);
        QVERIFY(!content.spinnerVisible);
    }

    void icaoCodesWhenTheUserChoosesThem()
    {
        // A stored 0 selects the four-letter codes, while the absent key left by init() gives the
        // three-letter ones. Code reading this setting therefore has to tell "absent" from 0.
        sv::UserDefaults::standard().setInteger(0, QStringLiteral("kICAOType"));
        const auto content = planeDetailHeaderContent(
            *detailWith(R"({"statusData":{"departureApt":"AAA","arrivalApt":"BBB"}})"), kShown);
        QCOMPARE(content.departureCode, QStringLiteral("XAAA"));
        QCOMPARE(content.arrivalCode, QStringLiteral("XBBB"));
    }

    void overviewCaptionsFollowTheListWidth_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<QString>("captions");
        QTest::addColumn<int>("arrival");
        QTest::addColumn<int>("departure");
        // The limit is inclusive: 320 still gets the short captions and the larger constraints of
        // 50 and 20, and one point more gets the long captions with 25 and 0.
        QTest::newRow("320 points") << 320.0 << "SCHD EST ACT" << 50 << 20;
        QTest::newRow("321 points") << 321.0 << "SCHEDULED ESTIMATED ACTUAL" << 25 << 0;
    }

    void overviewCaptionsFollowTheListWidth()
    {
        QFETCH(double, width);
        QFETCH(QString, captions);
        QFETCH(int, arrival);
        QFETCH(int, departure);
        // The departure has an actual time and the arrival just an estimate, so one reply yields
        // all three captions.
        const auto content = planeDetailOverviewContent(
            *detailWith(R"({"statusData":{"depSchdUTC":1000,"depActUTC":1100,"arrSchdUTC":5000,"arrEstUTC":5100}})"),
            width, m_units, kShown);
        QCOMPARE(content.scheduledCaption + ' ' + content.arrival.actualCaption + ' ' + content.departure.actualCaption,
            captions);
        QCOMPARE(content.arrivalConstraint, arrival);
        QCOMPARE(content.departureConstraint, departure);
    }

    // A replayed flight's reply knows it as of the service's clock: a time that became actual
    // only after the replayed moment is shown as it was expected then.
    void overviewEndsShowScheduleAndBestTime_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<double>("replayedAt"); // 0: a live aircraft
        QTest::addColumn<QString>("arrival"); // scheduled actual dot
        QTest::addColumn<QString>("arrivalCaption");
        QTest::addColumn<QString>("departure");
        // 1700000000 is 22:13:20 UTC; the arrival airport is at +01:00 by its offset.
        const QByteArray landedLate = R"({"arrOffset":3600,"arrSchdUTC":1700000000,"arrEstUTC":1700001800,
            "arrActUTC":1700001800})";
        // The schedule is 22:13:20 UTC, or 23:13 at the airport; 1800 seconds later makes 23:43,
        // and being late makes the dot red. Without departure data the other end reads N/A and
        // hides its dot.
        QTest::newRow("actual time") << QByteArray(
            R"({"arrOffset":3600,"arrSchdUTC":1700000000,"arrActUTC":1700001800})")
                                     << 0.0 << "23:13 23:43 #fa596b"
                                     << "ACTUAL"
                                     << "N/A N/A hidden";
        // The estimate lies 60 seconds before the schedule, hence 23:12 and the green colour for
        // an early arrival.
        QTest::newRow("estimated only") << QByteArray(
            R"({"arrOffset":3600,"arrSchdUTC":1700000000,"arrEstUTC":1699999940})")
                                        << 0.0 << "23:13 23:12 #28cf8a"
                                        << "ESTIMATED"
                                        << "N/A N/A hidden";
        // No offset is given for the departure, so its time appears in UTC as 22:13. A schedule
        // alone yields no second time and no dot, and the caption stays at "ESTIMATED".
        QTest::newRow("schedule only") << QByteArray(R"({"depSchdUTC":1700000000})") << 0.0 << "N/A N/A hidden"
                                       << "ESTIMATED"
                                       << "22:13 N/A hidden";
        // At 1700000900 the landing at 1700001800 is still 900 seconds ahead, so the estimate is
        // used. Both times are equal here, which leaves the caption as the visible difference from
        // the next row.
        QTest::newRow("replayed before its landing") << landedLate << 1700000900.0 << "23:13 23:43 #fa596b"
                                                     << "ESTIMATED"
                                                     << "N/A N/A hidden";
        QTest::newRow("replayed after its landing") << landedLate << 1700002000.0 << "23:13 23:43 #fa596b"
                                                    << "ACTUAL"
                                                    << "N/A N/A hidden";
        // The actual time is still in the future at the replayed moment and there is no estimate
        // to use instead, so the end shows its schedule alone. The same reply for a live aircraft
        // shows 23:43 in the first row.
        QTest::newRow("replayed before a landing never estimated")
            << QByteArray(R"({"arrOffset":3600,"arrSchdUTC":1700000000,"arrActUTC":1700001800})") << 1700000900.0
            << "23:13 N/A hidden"
            << "ESTIMATED"
            << "N/A N/A hidden";
    }

    void overviewEndsShowScheduleAndBestTime()
    {
        QFETCH(QByteArray, status);
        QFETCH(double, replayedAt);
        QFETCH(QString, arrival);
        QFETCH(QString, arrivalCaption);
        QFETCH(QString, departure);
        PlaneDetailAircraft plane = aircraft();
        plane.replayed = replayedAt > 0;
        const auto data = detailWith("{\"statusData\":" + status + "}", plane);
        // For a live aircraft kShown lies before the actual time in the first row, yet that row
        // expects "ACTUAL": the instant limits what is known in a replay only.
        const double shown = plane.replayed ? replayedAt : kShown;
        const auto content = planeDetailOverviewContent(*data, 375, m_units, shown);
        // A hidden dot is written as "hidden" in place of its colour, so its leftover colour never
        // enters the comparison.
        const auto describe = [](const PlaneDetailOverviewEnd& end) {
            return end.scheduled + ' ' + end.actual + ' '
                + (end.dotHidden ? QStringLiteral("hidden") : end.dotColor.name());
        };
        QCOMPARE(describe(content.arrival), arrival);
        QCOMPARE(content.arrival.actualCaption, arrivalCaption);
        QCOMPARE(describe(content.departure), departure);
        // The relative time must exist exactly when the end has a status, because the header below
        // is expected to carry that same optional.
        QCOMPARE(content.arrival.relativeTime.has_value(), content.arrival.hasStatus);
        // The header tells the same time and colour.
        const auto header = planeDetailHeaderContent(*data, shown);
        QCOMPARE(header.arrivalTime, content.arrival.relativeTime);
        // Without a status the header falls back to its green default, as the header rows above
        // show, so the two colours are compared only when there is one.
        if (content.arrival.hasStatus)
            QCOMPARE(header.barColor, content.barColor);
    }

    void overviewJourneyAndDistancesAreAbsentWithoutData_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("distanceUnit");
        QTest::addColumn<QString>("journey");
        QTest::addColumn<QString>("distances");
        // Miles keep one decimal, while the kilometres in the next row are rounded to whole
        // numbers: 30.4 miles are 48.9 km, shown as 49.
        QTest::newRow("journey and route") << QByteArray(
            R"({"flightData":{"journeyTime":"1h 05m"},"statusData":{"departureApt":"AAA","arrivalApt":"BBB"}})")
                                           << 0 << "1h 05m total time"
                                           << "30.4 miles / 31.7 miles";
        QTest::newRow("in kilometres") << QByteArray(R"({"statusData":{"departureApt":"AAA","arrivalApt":"BBB"}})") << 1
                                       << "-"
                                       << "49 km / 51 km";
        // A number where a text is expected counts as absent and is not converted; missing
        // airports likewise leave out the distances.
        QTest::newRow("journey that is no text, no airports")
            << QByteArray(R"({"flightData":{"journeyTime":65}})") << 0 << "-"
            << "-";
    }

    void overviewJourneyAndDistancesAreAbsentWithoutData()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, distanceUnit);
        QFETCH(QString, journey);
        QFETCH(QString, distances);
        // The unit has to be set before the content is built, because the distances are turned
        // into finished texts there.
        setUnits(0, 0, distanceUnit);
        const auto content = planeDetailOverviewContent(*detailWith(payload), 375, m_units, kShown);
        QCOMPARE(content.journeyTime.value_or(QStringLiteral("-")), journey);
        // A travelled distance without a remaining one would show "?" after the slash and fail the
        // row, so the two are expected to come together.
        const QString shown = content.distanceTravelled
            ? *content.distanceTravelled + " / " + content.distanceRemaining.value_or("?")
            : "-";
        QCOMPARE(shown, distances);
    }

    void identifierColumnsDimWhatIsMissing()
    {
        PlaneDetailAircraft plane = aircraft();
        QCOMPARE(text(planeDetailIdentifierColumns(plane)),
            QStringLiteral("Registration=EI-ABC | Flight No.=EI123 | Callsign=EIN123"));
        plane.reg = QStringLiteral("zNO-REG");
        // An empty flight number is simply missing here. Unlike the title line, this row does not
        // put the callsign in its place, since the callsign has its own column.
        plane.fltno = QStringLiteral("");
        plane.callsign = QStringLiteral("z.NO-CALLSIGN");
        QCOMPARE(
            text(planeDetailIdentifierColumns(plane)), QStringLiteral("Registration=? | Flight No.=? | Callsign=?"));
    }

    void liveValuesShowTheGlideOrTheGraphsHighlight_data()
    {
        QTest::addColumn<int>("speedUnit");
        QTest::addColumn<int>("altitudeUnit");
        QTest::addColumn<bool>("highlight");
        QTest::addColumn<QString>("values");
        // The course of 359.6 is rounded to 360 and is not wrapped around to 0.
        QTest::newRow("feet and knots") << 0 << 0 << false << QString::fromUtf8("35,000ft 450kts 360°");
        // 35,000 ft times 0.3048 is 10,668 m, and 450 kts times 1.852 is 833.4, shown as 833 km/h.
        QTest::newRow("metres and km/h") << 2 << 1 << false << QString::fromUtf8("10,668m 833km/h 360°");
        // The highlighted point carries values already in the user's units, so they may be
        // formatted but not converted. A second conversion would turn 10,668 into about 3,252.
        QTest::newRow("highlight already in metres") << 2 << 1 << true << QString::fromUtf8("10,668m 833km/h 360°");
        // A unit code that matches no unit leaves altitude and speed without a value instead of
        // showing a number in the wrong unit; the course needs no unit setting and stays.
        QTest::newRow("unknown units") << 5 << 5 << false << QString::fromUtf8("? ? 360°");
        QTest::newRow("unknown units with a highlight") << 5 << 5 << true << QString::fromUtf8("? ? 360°");
    }

    void liveValuesShowTheGlideOrTheGraphsHighlight()
    {
        QFETCH(int, speedUnit);
        QFETCH(int, altitudeUnit);
        QFETCH(bool, highlight);
        QFETCH(QString, values);
        setUnits(speedUnit, altitudeUnit, 0);
        std::optional<DetailGraphHighlight> point;
        if (highlight)
            point = DetailGraphHighlight { m_units.convertedAltitudeWithFeet(35000),
                m_units.convertedSpeedWithKnots(450) };
        const auto content = planeDetailLiveValues(35000, 450, 359.6, point, m_units);
        QCOMPARE(
            content.altitude.value_or("?") + ' ' + content.speed.value_or("?") + ' ' + content.course.value_or("?"),
            values);
        // The rounding applies to the course text alone; the heading is passed on as received.
        QCOMPARE(content.heading, 359.6);
    }

    void liveExtendedRowsFormatTheirValues_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QByteArray>("dynamic");
        QTest::addColumn<int>("speedUnit");
        QTest::addColumn<QString>("row");
        // Mach keeps the digits of the stored text, so "0.780" does not lose its last zero,
        // whereas the speeds are parsed and converted.
        QTest::newRow("speeds and mach") << 0
                                         << QByteArray(
                                                R"({"trueAirSpeed":"450","indicatedAirSpeed":"300","mach":"0.780"})")
                                         << 0 << "TAS=450kts #0 | IAS=300kts #1 | Mach=0.780 #8";
        // The values are expected as texts: the bare number 290 counts as missing, while "450" is
        // converted to 833 km/h.
        QTest::newRow("speeds in km/h") << 0 << QByteArray(R"({"trueAirSpeed":"450","indicatedAirSpeed":290})") << 2
                                        << "TAS=833km/h #0 | IAS=? #1 | Mach=? #8";
        // Parsing is strict, so a single trailing space already makes the speed invalid, just as
        // an empty text does.
        QTest::newRow("speed that is no number") << 0 << QByteArray(R"({"trueAirSpeed":"450 ","indicatedAirSpeed":""})")
                                                 << 0 << "TAS=? #0 | IAS=? #1 | Mach=? #8";
        QTest::newRow("unknown speed unit")
            << 0 << QByteArray(R"({"trueAirSpeed":"450"})") << 7 << "TAS=? #0 | IAS=? #1 | Mach=? #8";
        QTest::newRow("vertical values") << 1
                                         << QByteArray(
                                                R"({"vertRate":"-1500","selectedAltitude":"36000","rollAngle":"2.5"})")
                                         << 0
                                         << "Vert Rate=-1,500ft/min #2 | Selected Alt.=36,000ft #3 | Roll Angle=2.5 #4";
        // Headings are shown as the stored text, without parsing: "087" keeps its leading zero and
        // "089.5" its decimal.
        QTest::newRow("headings as stored")
            << 2 << QByteArray(R"({"magneticHeading":"087","targetHeading":"90","trackAngle":"089.5"})") << 0
            << "Mag. Heading=087 [Mag Hdg] #5 | Target Heading=90 [Target Hdg] #6 | Track Angle=089.5 #7";
        QTest::newRow("wind and temperature")
            << 3 << QByteArray(R"({"windSpeed":"25","windDirection":"270","outsideAirTemperature":"-52"})") << 0
            << QString::fromUtf8("Wind Speed=25kts | Wind Direction=270 [Wind Dir] | Air Temp=-52°C");
        // The unit is added to any stored text, even an empty one, which leaves a bare "°C". An
        // empty speed, by contrast, counts as missing because it has to be parsed.
        QTest::newRow("empty temperature")
            << 3 << QByteArray(R"({"outsideAirTemperature":""})") << 0
            << QString::fromUtf8("Wind Speed=? | Wind Direction=? [Wind Dir] | Air Temp=°C");
        // The squawk comes from the aircraft and not from the reply, and the source follows from
        // the visibility flag of 1 that the test sets.
        QTest::newRow("pressure, squawk and source") << 4 << QByteArray(R"({"barometer":"1013.2"})") << 0
                                                     << "Barometer=1013.2 hPa | Squawk=4521 #9 | Source=MLAT";
    }

    void liveExtendedRowsFormatTheirValues()
    {
        QFETCH(int, item);
        QFETCH(QByteArray, dynamic);
        QFETCH(int, speedUnit);
        QFETCH(QString, row);
        setUnits(speedUnit, 0, 0);
        PlaneDetailAircraft plane = aircraft();
        plane.visFlag = 1;
        QCOMPARE(
            text(planeDetailLiveExtendedRow(*detailWith("{\"dynamic\":" + dynamic + "}", plane), item, m_units)), row);
    }

    void sourceTextsByVisibilityFlag_data()
    {
        QTest::addColumn<int>("flag");
        QTest::addColumn<QString>("source");
        QTest::newRow("0") << 0 << "ADS-B";
        QTest::newRow("1") << 1 << "MLAT";
        QTest::newRow("11") << 11 << "FLARM";
        QTest::newRow("12") << 12 << "FAA";
        QTest::newRow("80") << 80 << "Estimated";
        QTest::newRow("99") << 99 << "Blocked";
        // The known flags are single values, not ranges: 5 lies between two of them and 13
        // directly follows one, and both are unknown, as is a negative flag.
        QTest::newRow("5") << 5 << "Unknown";
        QTest::newRow("13") << 13 << "Unknown";
        QTest::newRow("-1") << -1 << "Unknown";
    }

    void sourceTextsByVisibilityFlag()
    {
        QFETCH(int, flag);
        QFETCH(QString, source);
        QCOMPARE(planeDetailSourceText(flag), source);
    }

    void aircraftRowsShowTheStoredTexts_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("rows");
        QTest::newRow("full data") << QByteArray(
            R"({"aircraftData":{"aircraftFullType":"Airbus A320","aircraftAgeString":"12 years","firstFlightDate":"2011-05-04",
                "rolloutDate":"r","deliveredDate":"d","registeredDate":"g","typeCode":"A320","constructionNumber":"1234","lineNumber":"56",
                "engineString":"2 x CFM56"}})")
                                   << "4CA1F2"
                                   << "Aircraft Type=Airbus A320 | History=View / Age=12 years | First "
                                      "Flight=2011-05-04 | ADSHEX=4CA1F2 / "
                                      "Rollout=r | Delivered=d | Registered=g / Type=A320 | Con. No.=1234 | Line "
                                      "No.=56 / Engine(s)=2 x CFM56";
        // Without aircraft data everything from the reply is missing, but the address comes from
        // the aircraft itself and "View" is a fixed text, so these two remain.
        QTest::newRow("no aircraft data")
            << QByteArray("{}") << "4CA1F2"
            << "Aircraft Type=? | History=View / Age=? | First Flight=? | ADSHEX=4CA1F2 / "
               "Rollout=? | Delivered=? | Registered=? / Type=? | Con. No.=? | Line No.=? / Engine(s)=?";
        // An address of seven characters is not shown at all, while the empty one in the next row
        // is shown as an empty value and not as a missing one.
        QTest::newRow("seven-character hex")
            << QByteArray("{}") << "~4CA1F2"
            << "Aircraft Type=? | History=View / Age=? | First Flight=? | ADSHEX=? / "
               "Rollout=? | Delivered=? | Registered=? / Type=? | Con. No.=? | Line No.=? / Engine(s)=?";
        QTest::newRow("empty hex")
            << QByteArray("{}") << ""
            << "Aircraft Type=? | History=View / Age=? | First Flight=? | ADSHEX= / "
               "Rollout=? | Delivered=? | Registered=? / Type=? | Con. No.=? | Line No.=? / Engine(s)=?";
    }

    void aircraftRowsShowTheStoredTexts()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, hex);
        QFETCH(QString, rows);
        const auto data = detailWith(payload, aircraft(hex));
        // The order here has to match the expected texts: first the two normal rows, then the
        // three extended ones.
        const QStringList shown { text(planeDetailAircraftRow(*data, 1)), text(planeDetailAircraftRow(*data, 2)),
            text(planeDetailAircraftExtendedRow(*data, 0)), text(planeDetailAircraftExtendedRow(*data, 1)),
            text(planeDetailAircraftExtendedRow(*data, 2)) };
        QCOMPARE(shown.join(QStringLiteral(" / ")), rows);
    }

    void flightRowsShowTheScheduleData_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("rows");
        // Both objects hold an airlineATCCallsign, and the one in aircraftData must win. The
        // operator is read from the key aicraftOperator, spelled exactly so.
        QTest::newRow("full data") << QByteArray(
            R"({"flightData":{"seats":"180","freightClass":"Belly","freightCapacity":"12","serviceType":"Scheduled Passenger",
                "passengerClasses":["First","Business","Economy"],"codeshares":["BA1234"],"airlineATCCallsign":"IGNORED"},
                "aircraftData":{"aicraftOperator":"Aer Lingus","airlineATCCallsign":"SHAMROCK"}})")
                                   << "Airline: Aer Lingus / Seats=180 | Freight Class=Belly | Capacity=12 tonnes / "
                                      "Service Type=Scheduled Passenger / "
                                      "Passenger Classes=First, Business, Economy / Codeshares=BA1234 / ATC "
                                      "Callsign=SHAMROCK";
        // The callsign in flightData is not used as a fallback either. A missing operator becomes
        // an empty text, because the header's name is not optional as the column values are.
        QTest::newRow("nothing known") << QByteArray(R"({"flightData":{"airlineATCCallsign":"IGNORED"}})")
                                       << "Airline:  / Seats=? | Freight Class=? | Capacity=? / Service Type=? / "
                                          "Passenger Classes=? / Codeshares=? / ATC Callsign=?";
        // An empty list is known to be empty and gives an empty value, not "?". An empty capacity
        // still receives its unit, which explains the space before "tonnes".
        QTest::newRow("empty lists and texts")
            << QByteArray(R"({"flightData":{"passengerClasses":[],"codeshares":[],"freightCapacity":""}})")
            << "Airline:  / Seats=? | Freight Class=? | Capacity= tonnes / Service Type=? / "
               "Passenger Classes= / Codeshares= / ATC Callsign=?";
        // A single entry that is no text discards the whole list, "Economy" included; a text in
        // place of a list is rejected too.
        QTest::newRow("list holding a number")
            << QByteArray(R"({"flightData":{"passengerClasses":["Economy",1],"codeshares":"BA1"}})")
            << "Airline:  / Seats=? | Freight Class=? | Capacity=? / Service Type=? / "
               "Passenger Classes=? / Codeshares=? / ATC Callsign=?";
    }

    void flightRowsShowTheScheduleData()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, rows);
        const auto data = detailWith(payload);
        const auto header = planeDetailFlightHeader(*data);
        QStringList shown { header.title + ": " + header.operatorName };
        for (int item = 0; item < 5; ++item)
            shown << text(planeDetailFlightExtendedRow(*data, item));
        QCOMPARE(shown.join(QStringLiteral(" / ")), rows);
    }

    void relativeTimesSizeTheirPartsByLanguage_data()
    {
        QTest::addColumn<double>("offset"); // seconds from now to the instant
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("smallTime");
        // The offset is negative for the past: 3 * 3600 + 7 * 60 is 11,220 seconds ago, shown as
        // hours and minutes with leading zeros.
        QTest::newRow("3 h 7 min behind") << -(3 * 3600.0 + 7 * 60) << "en-US"
                                          << "03:07 AGO" << false;
        QTest::newRow("word first in German") << -(3 * 3600.0 + 7 * 60) << "de-DE"
                                              << "AGO 03:07" << false;
        QTest::newRow("word first in Spanish, small time") << -(3 * 3600.0 + 7 * 60) << "es-ES"
                                                           << "AGO 03:07" << true;
        // Word order and size are independent of each other: this language shrinks the time as
        // Spanish does, yet keeps it in front of the word.
        QTest::newRow("Brazilian Portuguese: time first, small") << -(3 * 3600.0 + 7 * 60) << "pt-BR"
                                                                 << "03:07 AGO" << true;
        QTest::newRow("future always word first") << 3600.0 << "es-ES"
                                                  << "IN 01:00" << true;
        // No time is shown at zero offset, so there is no run with a colon and the size check in
        // the test is skipped for this row.
        QTest::newRow("this very second") << 0.0 << "en"
                                          << "NOW" << false;
    }

    void relativeTimesSizeTheirPartsByLanguage()
    {
        QFETCH(double, offset);
        QFETCH(QString, language);
        // This local hides the text() helpers within the function; the runs are joined by hand
        // below, where their sizes are checked as well.
        QFETCH(QString, text);
        QFETCH(bool, smallTime);
        const double now = 1700000000;
        const QDateTime date = QDateTime::fromSecsSinceEpoch(qint64(now + offset), Qt::UTC);
        const RelativeTimeFont semibold { 16, QFont::DemiBold };
        // The current time is passed in, so the result does not depend on the clock. The small
        // time is expected at 10 points, which is neither of the two sizes given here.
        const auto runs = relativeTimeAttributedString(date, semibold, RelativeTimeFont { 12, QFont::Normal }, now,
            language.isEmpty() ? QStringList() : QStringList { language });
        QString shown;
        for (const DetailTextRun& run : runs) {
            shown += run.text;
            // The colon identifies the run that holds the time, wherever the language puts it.
            if (run.text.contains(QLatin1Char(':')))
                QCOMPARE(run.pointSize, smallTime ? 10.0 : 16.0);
        }
        QCOMPARE(shown, text);
    }

    void daysOfOperationAreTheStoredText()
    {
        QCOMPARE(planeDetailDaysOfOperation(*detailWith(R"({"flightData":{"daysOfOperation":"1357"}})")),
            QStringLiteral("1357"));
        // The same digits stored as a number are treated as absent, in line with the other values
        // that must be texts.
        QVERIFY(!planeDetailDaysOfOperation(*detailWith(R"({"flightData":{"daysOfOperation":1357}})")));
    }
};

// Supplies main() with an application object and runs the private slots. The generated moc file
// has to be included after it because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_MAIN(TestPlaneDetailRows)
#include "tst_planedetailrows.moc"
