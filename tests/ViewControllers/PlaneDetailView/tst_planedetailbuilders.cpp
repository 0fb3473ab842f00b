#include "PlaneDetailTestSupport.h"

#include <Application/TARNSettingsManager.h>
#include <DataManagers/TARNFlightDataManager.h>
#include <Platform/UI/AttributedString.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/LiveLabel.h>
#include <Platform/UI/ViewAnimation.h>
#include <TARNUI/ProgressView.h>
#include <TARNUI/TARNLabel.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailColumnCells.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailExpandedOverviewCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailFlightCells.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailGraphDataCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailHeaderCell.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailCellBuilders.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailData.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailDaysOfOperationView.h>

#include <QFontMetricsF>
#include <QLabel>
#include <QScopeGuard>

using namespace planedetailtest;
using namespace PlaneDetailCellBuilders;

// The rows filled from the detail's data: what a reused row keeps and forgets, the header
// before and after the first reply, the buttons the rows wire up.
class TestPlaneDetailBuilders : public QObject {
    Q_OBJECT

    Environment m_environment;
    TARNFlightDataManager m_units { QLocale(QLocale::English, QLocale::UnitedStates) };

private slots:
    void initTestCase()
    {
        auto& settings = TARNSettingsManager::sharedInstance();
        settings.setSpeedUnit(SpeedUnit::knots);
        settings.setAltitudeUnit(AltitudeUnit::feet);
        settings.setDistanceUnit(DistanceUnit::miles);
    }

    void reusedOverviewForgetsThePreviousAircraftsJourneyAndDistances()
    {
        PlaneDetailExpandedOverviewCell cell;
        cell.resize(375, 219);
        const auto first = detailWith(
            R"({"flightData":{"journeyTime":"1h 05m"},"statusData":{"departureApt":"AAA","arrivalApt":"BBB"}})");
        configureOverviewCell(cell, { first.get(), &m_units, 375, false, 1700000000 }, true);
        QCOMPARE(cell.totalTravelTimeLabel()->text(), QStringLiteral("1h 05m total time"));
        QCOMPARE(cell.distanceTravelled()->text(), QStringLiteral("30.4 miles"));
        QVERIFY(cell.progressView()->progressValue() > 0.4);

        const auto second = detailWith("{}");
        configureOverviewCell(cell, { second.get(), &m_units, 375, false, 1700000000 }, true);
        QCOMPARE(cell.totalTravelTimeLabel()->text(), QString());
        QCOMPARE(cell.distanceTravelled()->text(), QStringLiteral("N/A"));
        QCOMPARE(cell.distanceRemaining()->text(), QStringLiteral("N/A"));
        QCOMPARE(cell.departureAirportCode()->text(), QStringLiteral("N/A"));
        QCOMPARE(cell.progressView()->progressValue(), 0.0);
        QCOMPARE(cell.circularView()->fillColor(), detailOnTimeColor());
    }

    void overviewOfAirportsAtOnePlaceShowsNoProgress()
    {
        PlaneDetailExpandedOverviewCell cell;
        const auto data = detailWith(R"({"statusData":{"departureApt":"AAA","arrivalApt":"SAM"}})");
        configureOverviewCell(cell, { data.get(), &m_units, 375, false, 1700000000 }, true);
        QCOMPARE(cell.progressView()->progressValue(), 0.0);
    }

    void headerWaitsForTheFirstReplyThenFillsTitleAndRoute()
    {
        PlaneDetailHeaderCell cell;
        cell.resize(375, 154);
        sv::AttributedLabel title;
        auto waiting = PlaneDetailData::create(aircraft(), 0);
        HeaderInputs inputs { waiting.get(), &m_units, 35000, 450, false, false, 1700000000 };
        configureHeaderCell(cell, inputs, true, &title);
        QVERIFY(title.attributedText().string().isEmpty());
        QVERIFY(cell.statusLabel()->text().isEmpty());

        const auto data = detailWith(R"({"aircraftData":{"aircraftFullType":"Airbus A320"},
                                         "statusData":{"departureApt":"AAA","arrivalApt":"BBB","arrSchdUTC":1699999000,"arrEstUTC":1700003000}})");
        inputs.data = data.get();
        configureHeaderCell(cell, inputs, true, &title);
        QCOMPARE(title.attributedText().string(), QStringLiteral("Reg EI-ABC   Flight No. EI123"));
        QCOMPARE(cell.statusLabel()->text(), QString::fromUtf8("35,000ft · 450kts · Airbus A320"));
        QCOMPARE(cell.departureAirportCode()->text(), QStringLiteral("AAA"));
        QCOMPARE(cell.arrivalAirportCity()->text(), QStringLiteral("Bravo City"));
        QCOMPARE(cell.arrTime()->attributedText().string(), QStringLiteral("IN 00:50"));
        QCOMPARE(cell.depTime()->attributedText().string(), QStringLiteral("N/A"));
        QCOMPARE(cell.progressView()->barForegroundColor(), QColor(250, 89, 107));
        QVERIFY(!cell.noPhotoLabel()->isHidden());

        // The refresh leaves the title, status and airports alone.
        inputs.altitude = 36000;
        configureHeaderCell(cell, inputs, false, &title);
        QCOMPARE(cell.statusLabel()->text(), QString::fromUtf8("35,000ft · 450kts · Airbus A320"));
    }

    void fullScreenHeaderShowsThePhotoArrangement()
    {
        PlaneDetailHeaderCell cell;
        cell.resize(375, 154);
        cell.show();
        const auto data = detailWith("{}");
        configureHeaderCell(cell, { data.get(), &m_units, 0, 0, true, false, 0 }, true, nullptr);
        QCOMPARE(sv::alpha(cell.fullscreenContainerView()), 1.0);
        QCOMPARE(cell.fullscreenContainerView()->y(), 0);
        QCOMPARE(cell.previewContainerView()->y(), -154);
    }

    void liveValuesRowSwitchesTheGraphAndTurnsItsArrow()
    {
        PlaneDetailGraphDataCell cell;
        int toggles = 0;
        const PlaneDetailLiveValuesContent values = planeDetailLiveValues(35000, 450, 90, std::nullopt, m_units);
        configureLiveValuesCell(cell, values, false, &cell, [&] { ++toggles; });
        QCOMPARE(cell.columnValue(1)->text(), QStringLiteral("35,000ft"));
        QCOMPARE(cell.columnValue(3)->text(), QString::fromUtf8("90°"));
        QVERIFY(!cell.columnThreeAccessoryView()->isHidden());
        QVERIFY(std::abs(cell.columnThreeAccessoryView()->rotation() - M_PI / 2) < 1e-6);
        cell.columnButton(2)->sendActionsForControlEvents(sv::ControlEvent::TouchUpInside);
        QCOMPARE(toggles, 1);
        QVERIFY(!cell.columnButton(3)->isEnabled());
        // Configured again for the next row, the buttons do not pile up actions.
        configureLiveValuesCell(cell, values, true, &cell, [&] { ++toggles; });
        cell.columnButton(1)->sendActionsForControlEvents(sv::ControlEvent::TouchUpInside);
        QCOMPARE(toggles, 2);
        QVERIFY(cell.showingGraph());
    }

    void extendedRowHelpButtonsCarryTheirTags()
    {
        PlaneDetailThreeColumnCell cell;
        const auto data = detailWith(R"({"dynamic":{"trueAirSpeed":"450"}})");
        QList<int> tags;
        configureThreeColumnCell(cell, planeDetailLiveExtendedRow(*data, 0, m_units), true, &cell,
            [&](QWidget* button) { tags << button->property("tag").toInt(); });
        for (int column = 1; column <= 3; ++column)
            cell.columnButton(column)->sendActionsForControlEvents(sv::ControlEvent::TouchUpInside);
        QCOMPARE(tags, QList<int>({ 0, 1, 8 }));
        QVERIFY(!cell.columnAccessoryView(1)->isHidden());
        QVERIFY(cell.expanded());

        cell.prepareForReuse();
        tags.clear();
        configureThreeColumnCell(cell, planeDetailLiveExtendedRow(*data, 3, m_units), true, &cell,
            [&](QWidget* button) { tags << button->property("tag").toInt(); });
        for (int column = 1; column <= 3; ++column)
            cell.columnButton(column)->sendActionsForControlEvents(sv::ControlEvent::TouchUpInside);
        QVERIFY(tags.isEmpty());
        QVERIFY(cell.columnAccessoryView(1)->isHidden());
    }

    // The longest values the live and extended live rows show, at the narrowest widths the
    // list has (the tablet's 375-point pane, a 390-point phone), each beside the help button of
    // its column where it has one: every one is drawn whole, in a smaller font where it must be;
    // a value that fits keeps the row's font.
    void longestLiveValuesAreDrawnWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<SpeedUnit>("speedUnit");
        QTest::addColumn<bool>("known"); // else every extended value reads "Unknown", as a replay's
        for (const int width : { 375, 390 }) {
            const QByteArray wide = width == 375 ? "tablet pane" : "phone";
            QTest::newRow(wide + ", knots") << width << SpeedUnit::knots << true;
            QTest::newRow(wide + ", km/h") << width << SpeedUnit::kilometresPerHour << true;
            QTest::newRow(wide + ", nothing known") << width << SpeedUnit::knots << false;
        }
    }

    void longestLiveValuesAreDrawnWhole()
    {
        QFETCH(int, width);
        QFETCH(SpeedUnit, speedUnit);
        QFETCH(bool, known);
        auto& settings = TARNSettingsManager::sharedInstance();
        settings.setSpeedUnit(speedUnit);
        const auto restore = qScopeGuard([&settings] { settings.setSpeedUnit(SpeedUnit::knots); });
        PlaneDetailAircraft plane = aircraft();
        plane.reg = QStringLiteral("N98765");
        plane.fltno = QStringLiteral("EI1234");
        plane.callsign = QStringLiteral("EIN12AB");
        plane.squawk = QStringLiteral("7700");
        plane.visFlag = 80; // "Estimated"
        const auto data = detailWith(known ? R"({"dynamic":{"trueAirSpeed":"1234","indicatedAirSpeed":"1234",
            "mach":"0.999","vertRate":"-6500","selectedAltitude":"51000","rollAngle":"-35.2",
            "magneticHeading":"359","targetHeading":"359","trackAngle":"359","windSpeed":"250",
            "windDirection":"359","outsideAirTemperature":"-56","barometer":"1013.2"}})"
                                           : "{}",
            plane);
        // Empty when the label draws its whole text, in its own font unless that is too wide.
        const auto cutShort = [](const auto* value) {
            if (!value)
                return QStringLiteral("not a truncating label");
            const double room = value->contentsRect().width();
            const double needed = QFontMetricsF(value->shownFont()).horizontalAdvance(value->text());
            const bool fitsAsItIs = QFontMetricsF(value->font()).horizontalAdvance(value->text()) <= room;
            if (value->shownText() == value->text() && needed <= room
                && fitsAsItIs == (value->shownFont() == value->font()))
                return QString();
            return QStringLiteral("\"%1\" drawn as \"%2\" at %3 px: %4 of %5 points")
                .arg(value->text(), value->shownText())
                .arg(value->shownFont().pixelSize())
                .arg(needed)
                .arg(room);
        };

        PlaneDetailThreeColumnCell cell;
        cell.resize(width, 58);
        cell.show();
        const auto help = [](QWidget*) {};
        for (int item = 0; item < 5; ++item) {
            configureThreeColumnCell(cell, planeDetailLiveExtendedRow(*data, item, m_units), true, &cell, help);
            for (int column = 1; column <= 3; ++column) {
                QLabel* value = cell.columnValue(column);
                QCOMPARE(cutShort(qobject_cast<sv::TruncatingLabel*>(value)), QString());
                // A replay's many "Unknown"s stand at the row's size in every column.
                if (value->text() == DetailColumnStyle::unknownText())
                    QCOMPARE(qobject_cast<sv::TruncatingLabel*>(value)->shownFont(), value->font());
            }
        }
        configureIdentifierCell(cell, plane);
        for (int column = 1; column <= 3; ++column)
            QCOMPARE(cutShort(qobject_cast<sv::TruncatingLabel*>(cell.columnValue(column))), QString());

        PlaneDetailGraphDataCell live;
        live.resize(width, 58);
        live.show();
        configureLiveValuesCell(
            live, planeDetailLiveValues(51000, 1234, 359.6, std::nullopt, m_units), false, &live, [] {});
        for (int column = 1; column <= 3; ++column)
            QCOMPARE(cutShort(live.columnValue(column)), QString());
    }

    void historyColumnOpensTheHistory()
    {
        PlaneDetailTwoColumnCell cell;
        const auto data = detailWith(R"({"aircraftData":{"aircraftFullType":"Airbus A320"}})");
        int opened = 0;
        configureAircraftTypeCell(cell, *data, &cell, [&] { ++opened; });
        QCOMPARE(cell.columnTwoValueLabel()->text(), QStringLiteral("View"));
        QVERIFY(!cell.columnTwoChevron()->isHidden());
        cell.columnTwoButton()->sendActionsForControlEvents(sv::ControlEvent::TouchUpInside);
        QCOMPARE(opened, 1);
        cell.prepareForReuse();
        cell.columnTwoButton()->sendActionsForControlEvents(sv::ControlEvent::TouchUpInside);
        QCOMPARE(opened, 1);
    }

    void weekdayRowDimsWithoutDaysAndRecoversOnReuse()
    {
        PlaneDetailDaysOfOperationCell cell;
        configureDaysOfOperationCell(cell, *detailWith(R"({"flightData":{"daysOfOperation":""}})"));
        QCOMPARE(sv::alpha(cell.daysOfOperationView()), 0.5);
        QCOMPARE(DetailLabelStyle::alpha(cell.titleLabel()), 0.25);
        cell.prepareForReuse();
        configureDaysOfOperationCell(cell, *detailWith(R"({"flightData":{"daysOfOperation":"135"}})"));
        QCOMPARE(sv::alpha(cell.daysOfOperationView()), 1.0);
        QCOMPARE(DetailLabelStyle::alpha(cell.titleLabel()), 1.0);
        QCOMPARE(cell.daysOfOperationView()->daysOfOperation(), QStringLiteral("135"));
    }

    void airlineRowShowsTheOperatorOrNothing()
    {
        PlaneDetailFlightHeaderCell cell;
        configureFlightHeaderCell(cell, *detailWith(R"({"aircraftData":{"aicraftOperator":"Aer Lingus"}})"));
        QCOMPARE(cell.valueLabel()->text(), QStringLiteral("Aer Lingus"));
        configureFlightHeaderCell(cell, *detailWith("{}"));
        QCOMPARE(cell.valueLabel()->text(), QString());
        QCOMPARE(cell.titleLabel()->text(), QStringLiteral("Airline"));
    }
};

QTEST_MAIN(TestPlaneDetailBuilders)
#include "tst_planedetailbuilders.moc"
