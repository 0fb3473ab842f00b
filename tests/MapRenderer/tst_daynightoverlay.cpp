#include "GLTestContext.h"

#include <MapRenderer/TARNDayNightMapOverlay.h>

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <numbers>

namespace {

double unixTime(const char* isoUtc)
{
    return QDateTime::fromString(QString::fromLatin1(isoUtc), Qt::ISODate).toSecsSinceEpoch();
}

double longitudeDistance(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

double sunElevation(const TARNSubsolarPoint& sun, double latitude, double longitude)
{
    constexpr double r = std::numbers::pi / 180;
    return std::asin(std::sin(latitude * r) * std::sin(sun.declination * r)
               + std::cos(latitude * r) * std::cos(sun.declination * r) * std::cos((longitude - sun.longitude) * r))
        / r;
}

} // namespace

class DayNightOverlayTest : public QObject {
    Q_OBJECT

private slots:
    void subsolarPointMatchesKnownInstants_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("declination");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<double>("longitudeTolerance");
        // Almanac values: June solstice 2024-06-20 20:51 UTC, December solstice 2024-12-21
        // 09:20 UTC, March equinox 2024-03-20 03:06 UTC.
        QTest::newRow("june solstice, noon UTC") << unixTime("2024-06-21T12:00:00Z") << 23.43 << 0.4 << 0.3;
        QTest::newRow("december solstice, midnight UTC") << unixTime("2024-12-21T00:00:00Z") << -23.44 << 179.5 << 0.3;
        QTest::newRow("march equinox") << unixTime("2024-03-20T03:06:00Z") << 0.0 << 135.3 << 0.5;
        // Early November the equation of time is at its largest: the sun runs 16 minutes early.
        QTest::newRow("november, noon UTC") << unixTime("2024-11-03T12:00:00Z") << -15.3 << -4.1 << 0.3;
    }

    void subsolarPointMatchesKnownInstants()
    {
        QFETCH(double, time);
        QFETCH(double, declination);
        QFETCH(double, longitude);
        QFETCH(double, longitudeTolerance);
        const TARNSubsolarPoint sun = TARNDayNightMapOverlay::subsolarPointAt(time);
        QVERIFY2(std::abs(sun.declination - declination) < 0.15, qPrintable(QString::number(sun.declination)));
        QVERIFY2(longitudeDistance(sun.longitude, longitude) < longitudeTolerance,
            qPrintable(QString::number(sun.longitude)));
    }

    void terminatorHasTheSunOnTheHorizon()
    {
        for (const char* when : { "2024-06-21T05:30:00Z", "2024-12-01T17:00:00Z", "2025-02-14T23:59:00Z" }) {
            const TARNSubsolarPoint sun = TARNDayNightMapOverlay::subsolarPointAt(unixTime(when));
            for (double longitude = -180; longitude < 180; longitude += 7.5) {
                const double latitude = TARNDayNightMapOverlay::terminatorLatitude(sun, longitude);
                QVERIFY(std::abs(sunElevation(sun, latitude, longitude)) < 1e-6);
            }
        }
    }

    void dayOfYearIsCountedInUtc()
    {
        QCOMPARE(TARNDayNightMapOverlay::getDayOfYear(unixTime("2024-01-01T00:00:00Z")), 1);
        QCOMPARE(TARNDayNightMapOverlay::getDayOfYear(unixTime("2024-12-31T23:59:59Z")), 366);
    }

    void viewOf320PointsGives642Indices()
    {
        GLTestContext gl(QSize(320, 200));
        TARNDayNightMapOverlay overlay;
        QCOMPARE(overlay.calculateWithViewportRect(sv::mapRectWorld(), QSizeF(320, 200)), 642u);
        QCOMPARE(overlay.pointCollection().size(), size_t(320));
    }

    void overlayDarkensTheNightSide_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<bool>("night");
        const double june = unixTime("2024-06-21T12:00:00Z");
        const double december = unixTime("2024-12-21T12:00:00Z");
        QTest::newRow("june, Greenwich noon") << june << 0.0 << 0.0 << false;
        QTest::newRow("june, Pacific midnight") << june << 0.0 << 179.0 << true;
        QTest::newRow("june, arctic midnight sun") << june << 75.0 << 179.0 << false;
        QTest::newRow("june, antarctic polar night") << june << -75.0 << 0.0 << true;
        QTest::newRow("june, New York morning") << june << 40.7 << -74.0 << false;
        QTest::newRow("june, Tokyo night") << june << 35.7 << 139.7 << true;
        QTest::newRow("december, arctic polar night") << december << 75.0 << 0.0 << true;
        QTest::newRow("december, antarctic midnight sun") << december << -75.0 << 179.0 << false;
    }

    void overlayDarkensTheNightSide()
    {
        QFETCH(double, time);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(bool, night);
        const QSize size(360, 360);
        GLTestContext gl(size);
        QVERIFY(gl.isValid());
        auto* f = gl.functions();
        f->glEnable(GL_BLEND);
        f->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        gl.clear(1, 1, 1, 1);

        TARNDayNightMapOverlay overlay;
        overlay.setCurrentTS(time);
        const unsigned count = overlay.calculateWithViewportRect(sv::mapRectWorld(), QSizeF(size));
        QVERIFY(count > 0);
        overlay.draw(gl.projection().data(), count);

        const sv::MapPoint point = sv::mapPointForCoordinate({ latitude, longitude });
        const QImage image = gl.image();
        const QColor pixel = image.pixelColor(
            int(point.x / sv::kMapWorldWidth * size.width()), int(point.y / sv::kMapWorldHeight * size.height()));
        // The night shade over white: the shade's colour at its opacity, the rest white.
        const double a = TARNDayNightMapOverlay::kShadeAlpha;
        const double shadedRed = 255 * (1 - a) + 255 * TARNDayNightMapOverlay::kShadeRed * a;
        if (night)
            QVERIFY2(std::abs(pixel.red() - shadedRed) <= 3, qPrintable(QString::number(pixel.red())));
        else
            QCOMPARE(pixel.red(), 255);
    }

    // The strip runs straight from one bend of the line to the next: every pixel clear of the
    // line (by more than its steepness between two columns) still lies on the side its column's
    // point gives it.
    void theShadeFollowsTheLineInEveryColumn_data()
    {
        QTest::addColumn<double>("time");
        QTest::newRow("june") << unixTime("2024-06-21T05:30:00Z");
        QTest::newRow("december") << unixTime("2024-12-21T17:00:00Z");
        QTest::newRow("near an equinox: a steep line") << unixTime("2024-03-20T01:00:00Z");
    }

    void theShadeFollowsTheLineInEveryColumn()
    {
        QFETCH(double, time);
        const QSize size(360, 360);
        GLTestContext gl(size);
        QVERIFY(gl.isValid());
        gl.functions()->glEnable(GL_BLEND);
        gl.functions()->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        gl.clear(1, 1, 1, 1);
        TARNDayNightMapOverlay overlay;
        overlay.setCurrentTS(time);
        overlay.draw(gl.projection().data(), overlay.calculateWithViewportRect(sv::mapRectWorld(), QSizeF(size)));
        const QImage image = gl.image();
        const std::vector<QPointF> line = overlay.pointCollection();
        const bool nightBelow = TARNDayNightMapOverlay::subsolarPointAt(time).declination >= 0;
        const int n = int(line.size());
        // The line's height from the top of the view, in a column.
        const auto lineY = [&](int i) { return size.height() - line[size_t(std::clamp(i, 0, n - 1))].y(); };
        int wrong = 0;
        for (int x = 0; x < size.width(); ++x) {
            const int i = int(std::lround((x + 0.5) * (n - 1) / size.width()));
            const double low = std::min({ lineY(i - 1), lineY(i), lineY(i + 1) }) - 2;
            const double high = std::max({ lineY(i - 1), lineY(i), lineY(i + 1) }) + 2;
            for (int y = 0; y < size.height(); ++y) {
                if (y + 0.5 > low && y + 0.5 < high)
                    continue;
                const bool night = nightBelow == (y + 0.5 > high);
                wrong += night == (image.pixelColor(x, y).red() == 255);
            }
        }
        QCOMPARE(wrong, 0);
    }
};

QTEST_MAIN(DayNightOverlayTest)
#include "tst_daynightoverlay.moc"
