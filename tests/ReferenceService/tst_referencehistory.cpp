#include "ServiceTestSupport.h"

#include <QImage>

using namespace refsvctest;

// Flight histories, replay starts, past tracks, registration thumbnails, the chart catalogue with
// its tiles, and the volcanic-ash areas of the hour.
class TestReferenceHistory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void previousFlightsOfAFlightNumberRunNewestFirst();
    void previousFlightsOfAFlightNumberAreAllOfTheAircraftFlyingItNow();
    void previousFlightsOfAnUnknownNumberAreNone();
    void singleFlightGivesAStartOrZeroForAFlightThatCannotBeShown();
    void planeHistoryNamesFlightsInTheServersTextFormat();
    void planeHistoryListsTheSecondPieceOfAFlightUnderItsNumber();
    void historicTrackRunsFromTheDepartureAndKeepsAGivenBestStart();
    void someHistoricTracksHoldAPointWithoutPosition();
    void unknownFlightsAndAircraftGetTheEmptyReplies();
    void singlePhotoIsASquareThumbnailOfTheRegistration();
    void chartCatalogueRecordsHaveTheirTilesOnTheService();
    void chartTilesOutsideTheAreaAreEmptyAndOutsideTheZoomsMissing();
    void gridLabelsAreWholeAcrossTileEdgesAndApart_data();
    void gridLabelsAreWholeAcrossTileEdgesAndApart();
    void chartsKeepTheirLineWeightAtTheMapsDeepestZoom();
    void volcanicAshAreasChangeWithTheHour();
    void badHistoryAndChartRequestsAreRefused_data();
    void badHistoryAndChartRequestsAreRefused();

private:
    // The tiles of a chart from (x, y), `across` × `down` of them, laid side by side.
    QImage chartBlock(const QString& chart, int zoom, int x, int y, int across, int down);
    QUrl url(const QString& pathAndQuery) const { return m_service->baseUrl().resolved(QUrl(pathAndQuery)); }
    QJsonArray previousFlights(const QString& flightNumber);

    std::unique_ptr<refsvc::ReferenceService> m_service;
    QNetworkAccessManager m_network;
    QJsonObject m_rows;
};

void TestReferenceHistory::initTestCase()
{
    m_service = std::make_unique<refsvc::ReferenceService>(fixtureData(), fixtureOptions());
    QVERIFY(m_service->listen());
    m_rows = liveRows(m_network, *m_service);
}

QJsonArray TestReferenceHistory::previousFlights(const QString& flightNumber)
{
    return fetch(m_network, url(QStringLiteral("APPAPIv3/playback/previousFlights.php?flightno=") + flightNumber))
        .json()
        .array();
}

void TestReferenceHistory::previousFlightsOfAFlightNumberRunNewestFirst()
{
    int checked = 0;
    for (auto it = m_rows.begin(); it != m_rows.end() && checked < 5; ++it) {
        const QJsonArray row = it.value().toArray();
        if (!row.at(11).isString() || !row.at(2).isString())
            continue;
        const QString flightNumber = row.at(11).toString();
        const Fetched fetched
            = fetch(m_network, url(QStringLiteral("APPAPIv3/playback/previousFlights.php?flightno=") + flightNumber));
        QCOMPARE(fetched.status, 200);
        const QJsonArray flights = fetched.json().array();
        QVERIFY(!flights.isEmpty());
        double previous = std::numeric_limits<double>::max();
        bool flyingNowListed = false;
        for (const QJsonValue& value : flights) {
            const QJsonObject flight = value.toObject();
            QCOMPARE(flight.value(QStringLiteral("flightno")).toString(), flightNumber);
            QVERIFY(QRegularExpression(QStringLiteral("^[0-9]+$"))
                        .match(flight.value(QStringLiteral("flightid")).toString())
                        .hasMatch());
            for (const char* key : { "reg", "type" })
                QVERIFY2(flight.value(QLatin1String(key)).isString(), key);
            const double timestamp = flight.value(QStringLiteral("timestamp")).toDouble();
            QVERIFY(timestamp <= double(fixedNow) && timestamp > double(fixedNow - 7 * 86400 - 86400));
            QVERIFY(timestamp <= previous);
            previous = timestamp;
            const QJsonValue bestStart = flight.value(QStringLiteral("bestStart"));
            QVERIFY(bestStart.isNull() || bestStart.toDouble() == timestamp);
            const QJsonValue alert = flight.value(QStringLiteral("alertType"));
            QVERIFY(alert.isNull()
                || (alert.isDouble() && flight.value(QStringLiteral("eventText")).isString()
                    && flight.value(QStringLiteral("eventColour")).toString().startsWith(QLatin1Char('#'))));
            flyingNowListed = flyingNowListed || flight.value(QStringLiteral("reg")) == row.at(2);
        }
        QVERIFY2(flyingNowListed, qPrintable(flightNumber));
        ++checked;
    }
    QCOMPARE(checked, 5);
}

void TestReferenceHistory::previousFlightsOfAFlightNumberAreAllOfTheAircraftFlyingItNow()
{
    int checked = 0;
    for (const QJsonValue& value : m_rows) {
        const QJsonArray row = value.toArray();
        if (!row.at(11).isString() || !row.at(2).isString())
            continue;
        for (const QJsonValue& flight : previousFlights(row.at(11).toString())) {
            QVERIFY2(flight.toObject().value(QStringLiteral("reg")) == row.at(2),
                qPrintable(QStringLiteral("%1 of %2 listed as flown by %3")
                               .arg(row.at(11).toString(), row.at(2).toString(),
                                   flight.toObject().value(QStringLiteral("reg")).toString())));
        }
        ++checked;
    }
    QVERIFY(checked > 1000);
}

void TestReferenceHistory::previousFlightsOfAnUnknownNumberAreNone()
{
    const Fetched fetched = fetch(m_network, url(QStringLiteral("APPAPIv3/playback/previousFlights.php?flightno=QQ1")));
    QCOMPARE(fetched.status, 200);
    QVERIFY(fetched.json().isArray());
    QCOMPARE(fetched.json().array().size(), 0);
}

void TestReferenceHistory::singleFlightGivesAStartOrZeroForAFlightThatCannotBeShown()
{
    int started = 0;
    int refused = 0;
    for (auto it = m_rows.begin(); it != m_rows.end() && (started == 0 || refused == 0); ++it) {
        const QJsonArray row = it.value().toArray();
        if (!row.at(11).isString())
            continue;
        for (const QJsonValue& value : previousFlights(row.at(11).toString())) {
            const QJsonObject flight = value.toObject();
            if (!flight.value(QStringLiteral("bestStart")).isNull())
                continue;
            const Fetched fetched = fetch(m_network,
                url(QStringLiteral("APPAPIv3/playback/singleFlight.php?flightid=%1&flightno=%2")
                        .arg(flight.value(QStringLiteral("flightid")).toString(), row.at(11).toString())));
            QCOMPARE(fetched.status, 200);
            const QJsonArray reply = fetched.json().array();
            QCOMPARE(reply.size(), 1);
            const double start = reply.at(0).toDouble();
            if (start == 0) {
                ++refused;
                continue;
            }
            ++started;
            // The replay starts within the minute of the listed take-off.
            QCOMPARE(start, flight.value(QStringLiteral("timestamp")).toDouble());
        }
    }
    QVERIFY(started > 0);
    QVERIFY(refused > 0);
}

void TestReferenceHistory::planeHistoryNamesFlightsInTheServersTextFormat()
{
    const QString hex = m_rows.begin().key();
    const Fetched fetched
        = fetch(m_network, url(QStringLiteral("APPAPIv3/playback/getPlaneHistory.php?adshex=") + hex));
    QCOMPARE(fetched.status, 200);
    const QJsonArray flights = fetched.json().object().value(QStringLiteral("flights")).toArray();
    QVERIFY(flights.size() > 5);
    const QRegularExpression serverTime(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{1,2}) \\d{2}:\\d{2}:\\d{2}$"));
    QString previous = QStringLiteral("9999");
    for (const QJsonValue& value : flights) {
        const QJsonObject flight = value.toObject();
        for (const char* key : { "flightno", "flightno_new", "route", "timestamp", "primary_key" })
            QVERIFY2(flight.value(QLatin1String(key)).isString(), key);
        const QRegularExpressionMatch match = serverTime.match(flight.value(QStringLiteral("timestamp")).toString());
        QVERIFY2(match.hasMatch(), qPrintable(flight.value(QStringLiteral("timestamp")).toString()));
        QVERIFY(!match.captured(3).startsWith(QLatin1Char('0'))); // the day is not padded
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Z0-9]{3}-[A-Z0-9]{3}$"))
                    .match(flight.value(QStringLiteral("route")).toString())
                    .hasMatch());
        const QDateTime when = QDateTime::fromString(
            flight.value(QStringLiteral("timestamp")).toString(), QStringLiteral("yyyy-MM-d HH:mm:ss"));
        QVERIFY(when.isValid());
        const QString sortable = when.toString(Qt::ISODate);
        QVERIFY(sortable <= previous);
        previous = sortable;
        QVERIFY(
            flight.value(QStringLiteral("bestStart")).isNull() || flight.value(QStringLiteral("bestStart")).isDouble());
        QVERIFY(flight.contains(QStringLiteral("alertType")));
    }
    // The aircraft flying now is listed first, on the route of its row.
    QCOMPARE(flights.first().toObject().value(QStringLiteral("route")), m_rows.begin().value().toArray().at(1));
}

void TestReferenceHistory::planeHistoryListsTheSecondPieceOfAFlightUnderItsNumber()
{
    // The client skips an entry whose "flightno" is the "flightno_new" of the entry before: the
    // second piece of a flight that left coverage.
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        const QJsonArray flights
            = fetch(m_network, url(QStringLiteral("APPAPIv3/playback/getPlaneHistory.php?adshex=") + it.key()))
                  .json()
                  .object()
                  .value(QStringLiteral("flights"))
                  .toArray();
        for (qsizetype i = 1; i < flights.size(); ++i) {
            const QJsonObject first = flights.at(i - 1).toObject();
            const QJsonObject second = flights.at(i).toObject();
            if (second.value(QStringLiteral("flightno")) != first.value(QStringLiteral("flightno_new"))
                || first.value(QStringLiteral("flightno_new")).toString().isEmpty())
                continue;
            QCOMPARE(second.value(QStringLiteral("primary_key")), first.value(QStringLiteral("primary_key")));
            QCOMPARE(second.value(QStringLiteral("route")), first.value(QStringLiteral("route")));
            return;
        }
    }
    QFAIL("no flight recorded in two pieces");
}

void TestReferenceHistory::historicTrackRunsFromTheDepartureAndKeepsAGivenBestStart()
{
    const QJsonArray flights
        = fetch(m_network, url(QStringLiteral("APPAPIv3/playback/getPlaneHistory.php?adshex=") + m_rows.begin().key()))
              .json()
              .object()
              .value(QStringLiteral("flights"))
              .toArray();
    for (const QJsonValue& value : flights) {
        const QJsonObject flight = value.toObject();
        if (flight.value(QStringLiteral("bestStart")).isNull())
            continue;
        const qint64 bestStart = qint64(flight.value(QStringLiteral("bestStart")).toDouble());
        const QString path = QStringLiteral("APPAPIv3/playback/getHistoricFlightData.php?flightid=%1&bestStart=%2")
                                 .arg(flight.value(QStringLiteral("primary_key")).toString())
                                 .arg(bestStart + 120);
        const Fetched fetched = fetch(m_network, url(path));
        QCOMPARE(fetched.status, 200);
        const QJsonObject reply = fetched.json().object();
        QCOMPARE(qint64(reply.value(QStringLiteral("timestamp")).toDouble()), bestStart + 120);
        const QJsonArray points
            = reply.value(QStringLiteral("locations")).toObject().value(QStringLiteral("location")).toArray();
        QVERIFY(points.size() > 10);
        for (const QJsonValue& point : points) {
            QVERIFY(point.toObject().value(QStringLiteral("lat")).isDouble());
            QVERIFY(point.toObject().value(QStringLiteral("lon")).isDouble());
        }
        // The first point is on the departure airport's ground.
        const QString departure = flight.value(QStringLiteral("route")).toString().left(3);
        for (const refsvc::Airport& airport : fixtureData().airports()) {
            if (QString::fromStdString(airport.iata) != departure)
                continue;
            const QJsonObject first = points.first().toObject();
            QVERIFY(std::abs(first.value(QStringLiteral("lat")).toDouble() - airport.lat) < 0.2);
            QVERIFY(std::abs(first.value(QStringLiteral("lon")).toDouble() - airport.lon) < 0.3);
        }
        // Without a best start of its own the reply names the flight's.
        const QJsonObject plain = fetch(m_network,
            url(QStringLiteral("APPAPIv3/playback/getHistoricFlightData.php?flightid=")
                + flight.value(QStringLiteral("primary_key")).toString()))
                                      .json()
                                      .object();
        QCOMPARE(qint64(plain.value(QStringLiteral("timestamp")).toDouble()), bestStart);
        return;
    }
    QFAIL("no flight with a best start");
}

void TestReferenceHistory::someHistoricTracksHoldAPointWithoutPosition()
{
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        for (const QJsonValue& value :
            fetch(m_network, url(QStringLiteral("APPAPIv3/playback/getPlaneHistory.php?adshex=") + it.key()))
                .json()
                .object()
                .value(QStringLiteral("flights"))
                .toArray()) {
            const QJsonObject reply = fetch(m_network,
                url(QStringLiteral("APPAPIv3/playback/getHistoricFlightData.php?flightid=")
                    + value.toObject().value(QStringLiteral("primary_key")).toString()))
                                          .json()
                                          .object();
            for (const QJsonValue& point :
                reply.value(QStringLiteral("locations")).toObject().value(QStringLiteral("location")).toArray()) {
                if (point.toObject().value(QStringLiteral("lat")).toDouble() == 0
                    && point.toObject().value(QStringLiteral("lon")).toDouble() == 0)
                    return;
            }
        }
    }
    QFAIL("no track with a point without position");
}

void TestReferenceHistory::unknownFlightsAndAircraftGetTheEmptyReplies()
{
    quint32 unused = 0;
    while (m_service->simulation().slotWithHex(unused))
        ++unused;
    const QJsonObject history = fetch(m_network,
        url(QStringLiteral("APPAPIv3/playback/getPlaneHistory.php?adshex=%1").arg(unused, 6, 16, QLatin1Char('0'))))
                                    .json()
                                    .object();
    QVERIFY(history.value(QStringLiteral("flights")).isArray());
    QCOMPARE(history.value(QStringLiteral("flights")).toArray().size(), 0);
    const QJsonObject track
        = fetch(m_network, url(QStringLiteral("APPAPIv3/playback/getHistoricFlightData.php?flightid=1048575")))
              .json()
              .object();
    QCOMPARE(track.value(QStringLiteral("timestamp")).toDouble(), 0.0);
    QCOMPARE(track.value(QStringLiteral("locations")).toObject().value(QStringLiteral("location")).toArray().size(), 0);
    QCOMPARE(fetch(m_network, url(QStringLiteral("APPAPIv3/playback/singleFlight.php?flightid=1048575&flightno=QQ1")))
                 .json()
                 .array(),
        QJsonArray { 0 });
}

void TestReferenceHistory::singlePhotoIsASquareThumbnailOfTheRegistration()
{
    QString registration;
    for (auto it = m_rows.begin(); it != m_rows.end() && registration.isEmpty(); ++it)
        registration = it.value().toArray().at(2).toString();
    const Fetched fetched = fetch(m_network, url(QStringLiteral("api.php?r=singlePhoto&size=50&reg=") + registration));
    QCOMPARE(fetched.status, 200);
    QCOMPARE(fetched.header("Content-Type"), QByteArray("image/png"));
    QCOMPARE(QImage::fromData(fetched.body, "PNG").size(), QSize(50, 50));
    QCOMPARE(fetch(m_network, url(QStringLiteral("api.php?r=singlePhoto&size=50&reg=QQ-QQQ"))).status, 404);
}

void TestReferenceHistory::chartCatalogueRecordsHaveTheirTilesOnTheService()
{
    const Fetched fetched = fetch(m_network, url(QStringLiteral("APPAPIv3/charts/catalogue.php")));
    QCOMPARE(fetched.status, 200);
    const QJsonArray charts = fetched.json().object().value(QStringLiteral("charts")).toArray();
    QVERIFY(charts.size() >= 2);
    QSet<QString> names;
    for (const QJsonValue& value : charts) {
        const QJsonObject chart = value.toObject();
        const QString prefix = chart.value(QStringLiteral("product_url")).toString();
        QVERIFY(prefix.endsWith(QLatin1Char('/')));
        names.insert(chart.value(QStringLiteral("product_description")).toString());
        const QJsonObject metadata = chart.value(QStringLiteral("product_metadata")).toObject();
        const int minZoom = metadata.value(QStringLiteral("minzoom")).toInt(-1);
        const int maxZoom = metadata.value(QStringLiteral("maxzoom")).toInt(-1);
        QVERIFY(minZoom >= 0 && minZoom <= maxZoom);
        const QStringList bounds = metadata.value(QStringLiteral("bounds")).toString().split(QLatin1Char(','));
        QCOMPARE(bounds.size(), 4);
        double corners[4];
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            corners[i] = bounds.at(i).toDouble(&ok);
            QVERIFY(ok);
        }
        // The tile over London, or the middle of the chart's area when London is outside it, at
        // the chart's lowest zoom, is drawn on.
        const bool overLondon = corners[0] < -0.46 && corners[2] > -0.46 && corners[1] < 51.47 && corners[3] > 51.47;
        const double lat = overLondon ? 51.47 : (corners[1] + corners[3]) / 2;
        const double lon = overLondon ? -0.46 : (corners[0] + corners[2]) / 2;
        const int n = 1 << minZoom;
        const int x = int((lon + 180) / 360 * n);
        const double sinLat = std::sin(lat * M_PI / 180);
        const int y = int((0.5 - std::log((1 + sinLat) / (1 - sinLat)) / (4 * M_PI)) * n);
        const Fetched tile = fetch(m_network, QUrl(prefix + QStringLiteral("%1/%2/%3.png").arg(minZoom).arg(x).arg(y)));
        QCOMPARE(tile.status, 200);
        const QImage image = QImage::fromData(tile.body, "PNG").convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(256, 256));
        bool drawn = false;
        bool clear = false;
        for (int py = 0; py < 256; ++py) {
            for (int px = 0; px < 256; ++px) {
                const int alpha = qAlpha(image.pixel(px, py));
                drawn = drawn || alpha > 0;
                clear = clear || alpha == 0;
            }
        }
        QVERIFY2(drawn && clear, qPrintable(prefix)); // transparent where nothing is drawn
    }
    QCOMPARE(names.size(), charts.size());
}

void TestReferenceHistory::chartTilesOutsideTheAreaAreEmptyAndOutsideTheZoomsMissing()
{
    // The North Atlantic chart covers no part of the Pacific.
    const Fetched outside = fetch(m_network, url(QStringLiteral("APPAPIv3/charts/nat/3/0/3.png")));
    QCOMPARE(outside.status, 200);
    const QImage image = QImage::fromData(outside.body, "PNG").convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); y += 8) {
        for (int x = 0; x < image.width(); x += 8)
            QCOMPARE(qAlpha(image.pixel(x, y)), 0);
    }
    QCOMPARE(fetch(m_network, url(QStringLiteral("APPAPIv3/charts/nat/21/0/0.png"))).status, 404);
    QCOMPARE(fetch(m_network, url(QStringLiteral("APPAPIv3/charts/nat/2/0/0.png"))).status, 404);
    QCOMPARE(fetch(m_network, url(QStringLiteral("APPAPIv3/charts/moon/3/0/0.png"))).status, 404);
}

QImage TestReferenceHistory::chartBlock(const QString& chart, int zoom, int x, int y, int across, int down)
{
    QImage block(256 * across, 256 * down, QImage::Format_ARGB32);
    block.fill(Qt::transparent);
    for (int row = 0; row < down; ++row)
        for (int column = 0; column < across; ++column) {
            const Fetched tile = fetch(m_network,
                url(QStringLiteral("APPAPIv3/charts/%1/%2/%3/%4.png")
                        .arg(chart)
                        .arg(zoom)
                        .arg(x + column)
                        .arg(y + row)));
            if (tile.status != 200)
                return {};
            const QImage image = QImage::fromData(tile.body, "PNG").convertToFormat(QImage::Format_ARGB32);
            for (int py = 0; py < 256; ++py)
                for (int px = 0; px < 256; ++px)
                    block.setPixel(column * 256 + px, row * 256 + py, image.pixel(px, py));
        }
    return block;
}

namespace {

// The grid's label text in a block of its tiles: what is drawn at least `alpha` strong and lies
// off the grid's lines (rows and columns drawn along most of their length), a pixel away from them.
QImage labelInk(const QImage& block, int alpha)
{
    std::vector<bool> lineRow(size_t(block.height()), false), lineColumn(size_t(block.width()), false);
    for (int y = 0; y < block.height(); ++y) {
        int drawn = 0;
        for (int x = 0; x < block.width(); ++x)
            drawn += qAlpha(block.pixel(x, y)) >= 40 ? 1 : 0;
        lineRow[size_t(y)] = drawn * 2 > block.width();
    }
    for (int x = 0; x < block.width(); ++x) {
        int drawn = 0;
        for (int y = 0; y < block.height(); ++y)
            drawn += qAlpha(block.pixel(x, y)) >= 40 ? 1 : 0;
        lineColumn[size_t(x)] = drawn * 2 > block.height();
    }
    const auto nearLine = [](const std::vector<bool>& lines, int at) {
        for (int d = -1; d <= 1; ++d)
            if (at + d >= 0 && at + d < int(lines.size()) && lines[size_t(at + d)])
                return true;
        return false;
    };
    QImage ink(block.size(), QImage::Format_Grayscale8);
    ink.fill(0);
    for (int y = 0; y < block.height(); ++y)
        for (int x = 0; x < block.width(); ++x)
            if (qAlpha(block.pixel(x, y)) >= alpha && !nearLine(lineRow, y) && !nearLine(lineColumn, x))
                ink.setPixel(x, y, 255);
    return ink;
}

} // namespace

void TestReferenceHistory::gridLabelsAreWholeAcrossTileEdgesAndApart_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QPoint>("firstTile");
    QTest::addColumn<QSize>("tiles");
    QTest::newRow("the world") << 2 << QPoint(0, 0) << QSize(4, 4);
    QTest::newRow("a continent") << 3 << QPoint(3, 1) << QSize(3, 3);
    QTest::newRow("a country") << 6 << QPoint(30, 20) << QSize(3, 3);
}

// Laid side by side as the map lays them, the tiles show every label whole, and no two labels
// touch.
void TestReferenceHistory::gridLabelsAreWholeAcrossTileEdgesAndApart()
{
    QFETCH(int, zoom);
    QFETCH(QPoint, firstTile);
    QFETCH(QSize, tiles);
    const QImage block
        = chartBlock(QStringLiteral("grid"), zoom, firstTile.x(), firstTile.y(), tiles.width(), tiles.height());
    QVERIFY(!block.isNull());
    const QImage text = labelInk(block, 30);
    const auto isInk = [&](QPoint at) { return block.rect().contains(at) && qGray(text.pixel(at)) != 0; };

    // Each label is a patch of ink as tall as its digits and no larger than the longest label
    // ("-170°"), with clear space around it: five pixels to the next label beside it or above or
    // below it. The glyphs of a label lie at most two pixels apart, and a line through a label
    // takes three columns out of it. A label cut by a tile's edge is a shorter patch, or one that
    // stops at the edge narrower than any label.
    QImage seen(block.size(), QImage::Format_Grayscale8);
    seen.fill(0);
    QList<QRect> labels;
    for (int y = 0; y < block.height(); ++y)
        for (int x = 0; x < block.width(); ++x) {
            if (!isInk(QPoint(x, y)) || qGray(seen.pixel(x, y)) != 0)
                continue;
            QRect patch(x, y, 1, 1);
            QList<QPoint> open { QPoint(x, y) };
            seen.setPixel(x, y, 255);
            while (!open.isEmpty()) {
                const QPoint at = open.takeLast();
                patch |= QRect(at, QSize(1, 1));
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -4; dx <= 4; ++dx) {
                        const QPoint next = at + QPoint(dx, dy);
                        if (isInk(next) && qGray(seen.pixel(next)) == 0) {
                            seen.setPixel(next, 255);
                            open.append(next);
                        }
                    }
            }
            const QString where = QStringLiteral("(%1, %2) %3 × %4")
                                      .arg(patch.x())
                                      .arg(patch.y())
                                      .arg(patch.width())
                                      .arg(patch.height());
            QVERIFY2(patch.width() <= 34 && patch.height() <= 12,
                qPrintable(QStringLiteral("labels run together over ") + where));
            QVERIFY2(patch.height() >= 7, qPrintable(QStringLiteral("label cut at a tile's edge: ") + where));
            for (int seam = 256; seam < block.width(); seam += 256)
                QVERIFY2(patch.width() >= 10 || (patch.right() != seam - 1 && patch.left() != seam),
                    qPrintable(QStringLiteral("label cut at a tile's edge: ") + where));
            labels.append(patch);
        }
    QVERIFY2(labels.size() >= 10, qPrintable(QString::number(labels.size())));
    for (qsizetype i = 0; i < labels.size(); ++i)
        for (qsizetype j = i + 1; j < labels.size(); ++j) {
            const QRect& a = labels[i];
            const QRect& b = labels[j];
            const int across = std::max(b.left() - a.right(), a.left() - b.right()) - 1;
            const int down = std::max(b.top() - a.bottom(), a.top() - b.bottom()) - 1;
            QVERIFY2(across >= 5 || down >= 5,
                qPrintable(QStringLiteral("labels at (%1, %2) and (%3, %4) touch")
                               .arg(a.x())
                               .arg(a.y())
                               .arg(b.x())
                               .arg(b.y())));
        }
}

// The charts are drawn down to the map's deepest zoom: there, too, a grid line is a thin line
// and not a band of a tile from far above magnified.
void TestReferenceHistory::chartsKeepTheirLineWeightAtTheMapsDeepestZoom()
{
    const Fetched catalogue = fetch(m_network, url(QStringLiteral("APPAPIv3/charts/catalogue.php")));
    for (const QJsonValue& chart : catalogue.json().object().value(QStringLiteral("charts")).toArray())
        QCOMPARE(chart.toObject()
                     .value(QStringLiteral("product_metadata"))
                     .toObject()
                     .value(QStringLiteral("maxzoom"))
                     .toInt(),
            20);
    // The tile at zoom 16 whose left part holds the meridian of 1° W near 51.5° N.
    const int zoom = 16, n = 1 << zoom;
    const double worldX = (-1.0 + 180) / 360 * n * 256;
    const double sinLat = std::sin(51.5 * M_PI / 180);
    const double worldY = (0.5 - std::log((1 + sinLat) / (1 - sinLat)) / (4 * M_PI)) * n * 256;
    const int tileX = int(worldX / 256) - (int(worldX) % 256 > 200 ? 0 : 1), tileY = int(worldY / 256);
    const QImage tile = chartBlock(QStringLiteral("grid"), zoom, tileX, tileY, 2, 1);
    QVERIFY(!tile.isNull());
    const int lineX = int(worldX) - tileX * 256;
    int wide = 0;
    for (int x = lineX - 20; x <= lineX + 20; ++x)
        wide += qAlpha(tile.pixel(x, 128)) > 40 ? 1 : 0;
    QVERIFY2(wide >= 1 && wide <= 3, qPrintable(QString::number(wide)));
}

void TestReferenceHistory::volcanicAshAreasChangeWithTheHour()
{
    QSet<QByteArray> bodies;
    for (int hour = 0; hour < 8; ++hour) {
        m_service->setFixedTime(fixedNow + hour * 3600);
        const QByteArray body = fetch(m_network, url(QStringLiteral("APPAPIv2/vaa.php"))).body;
        m_service->setFixedTime(fixedNow + hour * 3600 + 1200);
        QCOMPARE(fetch(m_network, url(QStringLiteral("APPAPIv2/vaa.php"))).body, body); // same within the hour
        bodies.insert(body);
    }
    m_service->setFixedTime(fixedNow);
    QVERIFY(bodies.size() >= 4);
}

void TestReferenceHistory::badHistoryAndChartRequestsAreRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("previous flights without number") << QStringLiteral("APPAPIv3/playback/previousFlights.php");
    QTest::newRow("previous flights with a quote")
        << QStringLiteral("APPAPIv3/playback/previousFlights.php?flightno=BA1%27");
    QTest::newRow("single flight without id") << QStringLiteral("APPAPIv3/playback/singleFlight.php?flightno=BA1");
    QTest::newRow("single flight with a word")
        << QStringLiteral("APPAPIv3/playback/singleFlight.php?flightid=one&flightno=BA1");
    QTest::newRow("history without hex") << QStringLiteral("APPAPIv3/playback/getPlaneHistory.php");
    QTest::newRow("track with a bad best start")
        << QStringLiteral("APPAPIv3/playback/getHistoricFlightData.php?flightid=5&bestStart=soon");
    QTest::newRow("single photo too large") << QStringLiteral("api.php?r=singlePhoto&size=5000&reg=G-ABCD");
    QTest::newRow("single photo with a path") << QStringLiteral("api.php?r=singlePhoto&size=50&reg=../../x");
    QTest::newRow("tile with a word") << QStringLiteral("APPAPIv3/charts/rings/five/1/1.png");
    QTest::newRow("tile past the edge") << QStringLiteral("APPAPIv3/charts/rings/4/16/0.png");
    QTest::newRow("tile without extension") << QStringLiteral("APPAPIv3/charts/rings/4/1/1");
}

void TestReferenceHistory::badHistoryAndChartRequestsAreRefused()
{
    QFETCH(QString, path);
    const Fetched fetched = fetch(m_network, url(path));
    QCOMPARE(fetched.status, 400);
    QCOMPARE(fetched.json().object().value(QStringLiteral("success")), QJsonValue(false));
}

QTEST_MAIN(TestReferenceHistory)
#include "tst_referencehistory.moc"
