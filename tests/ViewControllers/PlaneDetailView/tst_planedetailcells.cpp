#include <Platform/UI/AnimationDriver.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/LiveLabel.h>
#include <Platform/UI/ViewAnimation.h>
#include <TARNUI/TARNLabel.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailAircraftImageCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailColumnCells.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailExpansionCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailFlightCells.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailGraphDataCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailHeaderCell.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailDaysOfOperationView.h>

#include <QLabel>
#include <QPalette>
#include <QTest>

#include <cmath>

using namespace DetailLabelStyle;
using namespace PlaneDetailPalette;

namespace {

// What a label shows: its text, colour name and alpha.
QString look(const QLabel* label)
{
    return QStringLiteral("%1 %2 %3")
        .arg(label->text(), textColor(label).name(QColor::HexArgb), QString::number(alpha(label)));
}

} // namespace

// The rows of the aircraft detail as the user sees them: missing values, the extended style,
// reuse, the expansion and graph states and the cloud backdrop.
class TestPlaneDetailCells : public QObject {
    Q_OBJECT

private slots:
    void init() { sv::AnimationDriver::shared().setManualClock(true); }
    void cleanup() { sv::AnimationDriver::shared().setManualClock(false); }

    void missingValueDimsOnlyItsOwnColumn()
    {
        PlaneDetailThreeColumnCell cell;
        cell.setColumnValue(1, "Registration", QStringLiteral("EI-ABC"));
        cell.setColumnValue(2, "Flight No.", std::nullopt);
        cell.setColumnValue(3, "Callsign", QStringLiteral("EIN123"));
        QCOMPARE(look(cell.columnValue(1)), QStringLiteral("EI-ABC %1 1").arg(valueColor().name(QColor::HexArgb)));
        QCOMPARE(look(cell.columnValue(2)), QStringLiteral("Unknown %1 0.25").arg(dimmedColor().name(QColor::HexArgb)));
        QCOMPARE(alpha(cell.columnTitle(2)), 0.25);
        QCOMPARE(alpha(cell.columnTitle(3)), 1.0);
        QCOMPARE(textColor(cell.columnTitle(3)), titleColor());
        // Column numbers outside the cell change nothing.
        cell.setColumnValue(4, "Nothing", QStringLiteral("x"));
        PlaneDetailTwoColumnCell two;
        two.setColumnValue(3, "Nothing", QStringLiteral("x"));
        QVERIFY(two.columnTwoValueLabel()->text().isEmpty());
    }

    void expandedStyleChangesColoursAndKeepsTheDimming()
    {
        PlaneDetailThreeColumnCell cell;
        cell.setColumnValue(1, "TAS", std::nullopt);
        cell.setColumnValue(2, "IAS", QStringLiteral("300kts"));
        cell.setExpanded(true);
        QCOMPARE(cell.backgroundColor(), expandedCellBackgroundColor());
        QCOMPARE(textColor(cell.columnValue(1)), expandedCellValueColor());
        QCOMPARE(alpha(cell.columnValue(1)), 0.25);
        QCOMPARE(textColor(cell.columnTitle(2)), expandedCellTitleColor());
        cell.setExpanded(false);
        QCOMPARE(cell.backgroundColor(), QColor(Qt::white));
        QCOMPARE(textColor(cell.columnTitle(2)), titleColor());
        QCOMPARE(textColor(cell.columnValue(2)), valueColor());
    }

    void reusedCellsStartClean()
    {
        PlaneDetailThreeColumnCell cell;
        int helped = -1;
        cell.setColumnHelpText(2, 9, &cell, [&](QWidget* button) { helped = button->property("tag").toInt(); });
        cell.columnButton(2)->sendActionsForControlEvents(sv::ControlEvent::TouchUpInside);
        QCOMPARE(helped, 9);
        cell.setColumnValue(1, "Squawk", std::nullopt);
        cell.columnAccessoryView(3)->show();
        cell.columnThreeChevron()->show();
        cell.topSeparator()->show();
        cell.setExpanded(true);
        cell.prepareForReuse();
        for (int column = 1; column <= 3; ++column) {
            QVERIFY(!cell.columnButton(column)->isEnabled());
            QVERIFY(cell.columnAccessoryView(column)->isHidden());
            QCOMPARE(alpha(cell.columnTitle(column)), 1.0);
            QCOMPARE(alpha(cell.columnValue(column)), 1.0);
        }
        QVERIFY(cell.columnThreeChevron()->isHidden());
        QVERIFY(cell.topSeparator()->isHidden());
        QVERIFY(!cell.expanded());
        helped = -1;
        cell.columnButton(2)->sendActionsForControlEvents(sv::ControlEvent::TouchUpInside);
        QCOMPARE(helped, -1);
    }

    void shortTitleWhenTheTitleDoesNotFit()
    {
        PlaneDetailThreeColumnCell cell;
        cell.resize(230, 58);
        cell.show();
        cell.setColumnValue(1, "Mag. Heading", QStringLiteral("087"), QStringLiteral("Mag Hdg"));
        cell.columnTitle(1)->layoutIfNeeded();
        const QString narrow = cell.columnTitle(1)->text();
        cell.resize(700, 58);
        cell.setColumnValue(1, "Mag. Heading", QStringLiteral("087"), QStringLiteral("Mag Hdg"));
        cell.columnTitle(1)->layoutIfNeeded();
        QCOMPARE(narrow, QStringLiteral("Mag Hdg"));
        QCOMPARE(cell.columnTitle(1)->text(), QStringLiteral("Mag. Heading"));
    }

    void singleColumnValueWrapsWithinTheCell()
    {
        PlaneDetailSingleColumnCell cell;
        cell.resize(320, 58);
        cell.setValue("Codeshares", QStringLiteral("BA1234"));
        const double one = cell.heightForWidth(320);
        cell.setValue("Codeshares",
            QStringLiteral("BA1234, AA5678, IB9012, AY3456, QR7890, JL1122, CX3344, MH5566, QF7788, UL9900"));
        const double many = cell.heightForWidth(320);
        QVERIFY2(many > one + 15, qPrintable(QStringLiteral("%1 vs %2").arg(many).arg(one)));
        QCOMPARE(cell.preferredMaxLayoutWidth(), 300);
        cell.setValue("Codeshares", std::nullopt);
        QCOMPARE(cell.valueLabel()->text(), QStringLiteral("Unknown"));
        QCOMPARE(alpha(cell.titleLabel()), 0.25);
    }

    void expansionRowShowsItsState()
    {
        PlaneDetailExpansionCell cell;
        cell.show();
        cell.setExpansionState(true, false);
        QCOMPARE(cell.backgroundColor(), expandedCellBackgroundColor());
        QVERIFY(!cell.separator()->isHidden());
        QCOMPARE(cell.chevronImageView()->rotation(), M_PI / 2);
        QCOMPARE(sv::tintColor(cell.chevronImageView()), textColor(cell.titleLabel()));
        // A tap turns the chevron back over 0.15 s from where it is.
        cell.setExpansionState(false, true);
        sv::AnimationDriver::shared().advance(0.07);
        QVERIFY(cell.chevronImageView()->rotation() > 0.1 && cell.chevronImageView()->rotation() < M_PI / 2 - 0.1);
        cell.setExpansionState(true, true);
        sv::AnimationDriver::shared().advance(0.01);
        QVERIFY(cell.chevronImageView()->rotation() < M_PI / 2 - 0.1);
        sv::AnimationDriver::shared().advance(0.2);
        QCOMPARE(cell.chevronImageView()->rotation(), M_PI / 2);
        cell.setExpansionState(false, false);
        QCOMPARE(cell.backgroundColor(), QColor(Qt::transparent));
        QVERIFY(cell.separator()->isHidden());
        QCOMPARE(sv::tintColor(cell.chevronImageView()), textColor(cell.titleLabel()));
        cell.prepareForReuse();
        QVERIFY(!cell.separator()->isHidden());
    }

    void graphLookColoursTheFirstTwoColumns()
    {
        PlaneDetailGraphDataCell cell;
        cell.setGraphState(true, false);
        QCOMPARE(cell.columnContainerView(1)->palette().color(QPalette::Window),
            PlaneDetailGraphDataCell::altitudeSeriesColor());
        QCOMPARE(cell.columnContainerView(2)->palette().color(QPalette::Window),
            PlaneDetailGraphDataCell::speedSeriesColor());
        QCOMPARE(textColor(cell.columnTitle(1)), QColor(Qt::white));
        QCOMPARE(textColor(cell.columnValue(2)).alphaF(), 0.65f);
        QCOMPARE(textColor(cell.columnTitle(3)), titleColor());
        QCOMPARE(cell.columnOneChevron()->rotation(), M_PI / 2);
        cell.setShowingGraph(false);
        QCOMPARE(cell.columnOneChevron()->rotation(), M_PI / 2);
        cell.setGraphState(false, false);
        QCOMPARE(textColor(cell.columnTitle(1)), titleColor());
        QCOMPARE(cell.columnContainerView(1)->palette().color(QPalette::Window).alpha(), 0);
        cell.columnButton(1)->setEnabled(true);
        cell.columnOneChevron()->show();
        cell.columnThreeAccessoryView()->show();
        cell.setGraphState(true, false);
        cell.prepareForReuse();
        QVERIFY(!cell.showingGraph());
        QVERIFY(!cell.columnButton(1)->isEnabled());
        QVERIFY(cell.columnOneChevron()->isHidden());
        QVERIFY(cell.columnThreeAccessoryView()->isHidden());
    }

    void headerPhotoClickReachesTheDelegateOnlyWithAPhoto()
    {
        struct Recorder : PlaneDetailHeaderDelegate {
            int taps = 0;
            void didTapAircraftPhoto(sv::ImageView*) override { ++taps; }
        } recorder;
        PlaneDetailHeaderCell cell;
        cell.setDelegate(&recorder);
        cell.didTapPhoto();
        QCOMPARE(recorder.taps, 0);
        QImage photo(4, 4, QImage::Format_ARGB32);
        photo.fill(Qt::red);
        cell.photoImageView()->setImage(photo);
        cell.didTapPhoto();
        QCOMPARE(recorder.taps, 1);
    }

    void cloudWavesStepAndFollowTheCellsWidth()
    {
        // A 100-point wave has vertices at x = 0, 3, ..., 102, between the two bottom corners.
        const QPolygonF solid = DynamicCloudView::wave(QSizeF(100, 50), 0, 8, 8);
        QCOMPARE(solid.size(), 35 + 2);
        QCOMPARE(solid.first(), QPointF(0, 50));
        QCOMPARE(solid.at(1), QPointF(0, 42));
        QCOMPARE(solid.at(solid.size() - 2).x(), 102.0);
        QCOMPARE(solid.last(), QPointF(100, 50));
        const QPolygonF translucent
            = DynamicCloudView::wave(QSizeF(100, 50), DynamicCloudView::kSecondaryPhaseOffset, 14, 14);
        QVERIFY(std::abs(translucent.at(1).y() - 36) < 0.001);

        DynamicCloudView clouds;
        for (int frame = 0; frame < 30; ++frame)
            clouds.redraw();
        QVERIFY(std::abs(clouds.primaryAngle() - 30 * DynamicCloudView::kPrimaryStep) < 1e-9);
        QVERIFY(std::abs(clouds.secondaryAngle() - 15 * DynamicCloudView::kPrimaryStep) < 1e-6);
    }

    // Whatever the phases, a frame leaves every row above the clouds' strip as it was: only the
    // strip is shown anew.
    void cloudFramesDrawNothingAboveTheirStrip()
    {
        DynamicCloudView clouds;
        clouds.resize(375, 142);
        const QRect strip = clouds.strip();
        QCOMPARE(strip, QRect(0, 142 - DynamicCloudView::kStripHeight, 375, DynamicCloudView::kStripHeight));
        // A whole turn of the slower, translucent wave.
        for (int frame = 0; frame < 720; frame += 3) {
            QImage picture(clouds.size(), QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            clouds.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
            bool untouched = true;
            for (int y = 0; y < strip.top(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    untouched = untouched && qAlpha(picture.pixel(x, y)) == 0;
            QVERIFY2(untouched, qPrintable(QStringLiteral("frame %1").arg(frame)));
            for (int step = 0; step < 3; ++step)
                clouds.redraw();
        }
    }

    void cloudsRunOnlyWhileTheyCanBeSeen()
    {
        QWidget window;
        window.resize(320, 200);
        auto* cell = new PlaneDetailAircraftImageCell(&window);
        cell->resize(320, 142);
        // Made but not on screen: nothing draws.
        QVERIFY(cell->clouds()->wantsAnimation());
        QVERIFY(!cell->clouds()->isRunning());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(cell->clouds()->isRunning());
        // Its strip of clouds pushed past the window's edge, as a sheet lowered out of sight
        // pushes it, while the top of the cell still shows.
        cell->move(0, 190);
        QTRY_VERIFY(!cell->clouds()->isRunning());
        cell->move(0, 0);
        QTRY_VERIFY(cell->clouds()->isRunning());
        // A bar laid over the strip that hides every pixel of it, as the pane's bar at its foot
        // hides the list running under it.
        QWidget bar(&window);
        bar.setAutoFillBackground(true);
        bar.setPalette(QPalette(Qt::white));
        bar.setGeometry(0, 100, 320, 60);
        bar.show();
        QTRY_VERIFY(!cell->clouds()->isRunning());
        bar.hide();
        QTRY_VERIFY(cell->clouds()->isRunning());
        cell->hide();
        QVERIFY(!cell->clouds()->isRunning());
        cell->show();
        QVERIFY(cell->clouds()->isRunning());
        window.hide();
        QVERIFY(!cell->clouds()->isRunning());
        window.show();
        QVERIFY(cell->clouds()->isRunning());
        cell->clouds()->setParent(nullptr);
        QVERIFY(!cell->clouds()->isRunning());
        delete cell->clouds();
    }

    void daysOfOperationRowReturnsToFullOpacity()
    {
        PlaneDetailDaysOfOperationCell cell;
        setAlpha(cell.titleLabel(), 0.25);
        sv::setAlpha(cell.daysOfOperationView(), 0.5);
        cell.prepareForReuse();
        QCOMPARE(alpha(cell.titleLabel()), 1.0);
        QCOMPARE(sv::alpha(cell.daysOfOperationView()), 1.0);
    }
};

QTEST_MAIN(TestPlaneDetailCells)
#include "tst_planedetailcells.moc"
