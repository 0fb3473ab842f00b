#include "PlaneDetailTestSupport.h"
#include "Platform/Http/TestServer.h"
#include "WaitFor.h"

#include <Networking/NetworkManager.h>
#include <Platform/Foundation/OperationQueue.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailData.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailPictures.h>

#include <QBuffer>
#include <QImage>

using namespace planedetailtest;

namespace {

QByteArray png(const QColor& colour)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A detail payload whose one photo has the given thumbnail, with further members.
QByteArray withThumbnail(const QString& path, const QByteArray& members)
{
    return "{\"photos\":[{\"thumbnailPath\":\"" + path.toUtf8() + "\"}]," + members + "}";
}

TestReply pngReply(const QColor& colour)
{
    return TestReply { 200, png(colour), { { "Content-Type", "image/png" } } };
}

} // namespace

// The aircraft detail's requests against a real server: the full fetch and the delta poll,
// replies taken up on the main thread only for the aircraft still shown, a failed fetch
// retried on the poll tick, and the three pictures with their addresses and failures.
class TestPlaneDetailRequests : public QObject {
    Q_OBJECT

    Environment m_environment;
    std::unique_ptr<TestServer> m_server;

    void serveDetail(const QByteArray& payload) { m_server->on("/api.php", TestReply { 200, envelope(payload) }); }

    std::vector<TestRequest> requestsTo(const QString& path) const
    {
        std::vector<TestRequest> found;
        for (const TestRequest& request : m_server->requests()) {
            if (request.path == path)
                found.push_back(request);
        }
        return found;
    }

    struct Counts {
        int full = 0;
        int delta = 0;
        QList<PlaneDetailData::Picture> pictures;
    };

    static std::shared_ptr<PlaneDetailData> detail(Counts& counts, const PlaneDetailAircraft& plane = aircraft())
    {
        auto data = PlaneDetailData::create(plane, 0);
        data->setListener({ [&counts] { ++counts.full; }, [&counts] { ++counts.delta; },
            [&counts](PlaneDetailData::Picture picture) { counts.pictures << picture; }, {} });
        return data;
    }

private slots:
    void init()
    {
        m_server = std::make_unique<TestServer>();
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(m_server->base() + "/"));
        m_server->on("/flightstatus/v1/getImage.php", pngReply(Qt::blue));
        m_server->on("/flightstatus/v2/getLogo3x.php", pngReply(Qt::red));
        m_server->on("/photos/thumb.png", pngReply(Qt::green));
    }

    void fullFetchShowsTheReplyAndFetchesThePicturesWithEncodedValues()
    {
        serveDetail(withThumbnail(m_server->url("/photos/thumb.png"),
            R"("aircraftData":{"airlineICAO":"A&B","aircraftFullType":"Test Jet"},
                                     "statusData":{"departureApt":"AAA","arrivalApt":"BBB"})"));
        Counts counts;
        PlaneDetailAircraft plane = aircraft(QStringLiteral("4CA 1F"));
        plane.type = QStringLiteral("B7?7");
        auto data = detail(counts, plane);
        data->performFullFetch(false);
        QVERIFY(data->loading());
        QTRY_COMPARE(counts.full, 1);
        QVERIFY(!data->loading());
        QCOMPARE(data->info()->stringValue("aircraftData", "aircraftFullType"), QStringLiteral("Test Jet"));
        QTRY_COMPARE(counts.pictures.size(), 3);
        QCOMPARE(data->thumbnailImage().pixelColor(1, 1), QColor(Qt::green));
        QCOMPARE(data->aircraftImage().pixelColor(1, 1), QColor(Qt::blue));
        QCOMPARE(data->airlineImage().pixelColor(1, 1), QColor(Qt::red));

        const auto detailRequests = requestsTo("/api.php");
        QCOMPARE(detailRequests.size(), size_t(1));
        QCOMPARE(detailRequests[0].rawQuery,
            QStringLiteral("adshex=4CA%201F&callsign=EIN123&flightno=EI123&isPlayback=0&r=aircraftMetadata&type=0"));
        QCOMPARE(requestsTo("/flightstatus/v1/getImage.php").at(0).rawQuery,
            QStringLiteral("airlineCode=A%26B&aircraftType=B7z7&skipFuzzy=1"));
        QCOMPARE(requestsTo("/flightstatus/v2/getLogo3x.php").at(0).rawQuery,
            QStringLiteral("airlineCode=A%26B&requestThumb=0&hex=4CA%201F"));

        // A second full reply fetches no picture the detail already has.
        data->performFullFetch(false);
        QTRY_COMPARE(counts.full, 2);
        QVERIFY(waitfor::repliesTakenUp(NetworkManager::sharedManager().defaultQueue()));
        QCOMPARE(requestsTo("/photos/thumb.png").size(), size_t(1));
        QCOMPARE(requestsTo("/flightstatus/v1/getImage.php").size(), size_t(1));
    }

    void thumbnailsOutsideTheServiceAreNeverFetched_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("another host") << "http://198.51.100.7/photo.png";
        QTest::newRow("a file") << "file:///etc/passwd";
        QTest::newRow("another port") << "http://127.0.0.1:1/photos/thumb.png";
        QTest::newRow("credentials") << "http://user:secret@127.0.0.1:%1/photos/thumb.png";
        QTest::newRow("no URL") << "::::";
    }

    void thumbnailsOutsideTheServiceAreNeverFetched()
    {
        QFETCH(QString, path);
        if (path.contains("%1"))
            path = path.arg(m_server->port());
        serveDetail(withThumbnail(path, "\"seen\":true"));
        Counts counts;
        auto data = detail(counts);
        data->performFullFetch(false);
        QTRY_COMPARE(counts.full, 1);
        QVERIFY(data->thumbnailUnavailable());
        QVERIFY(waitfor::repliesTakenUp(NetworkManager::sharedManager().defaultQueue()));
        QCOMPARE(requestsTo("/photos/thumb.png").size(), size_t(0));
        QVERIFY(PlaneDetailPictures::acceptedPictureURL(
            m_server->url("/photos/thumb.png"), PlaneDetailPictures::configuredHosts()));
    }

    // The header shows the first photo whose thumbnail can be had: one on another site, or one
    // that does not come, hands over to the next; only when none comes is there no photo.
    void theFirstThumbnailThatCanBeHadIsShown_data()
    {
        QTest::addColumn<QStringList>("thumbnails"); // "elsewhere", "broken" or "good"
        QTest::addColumn<int>("shown"); // -1: no photo
        QTest::newRow("the first is good") << QStringList { "good", "elsewhere" } << 0;
        QTest::newRow("the first lies elsewhere") << QStringList { "elsewhere", "good" } << 1;
        QTest::newRow("the first does not come") << QStringList { "broken", "elsewhere", "good" } << 2;
        QTest::newRow("none can be had") << QStringList { "elsewhere", "broken" } << -1;
    }
    void theFirstThumbnailThatCanBeHadIsShown()
    {
        QFETCH(QStringList, thumbnails);
        QFETCH(int, shown);
        m_server->on("/photos/broken.png", TestReply { 404, "" });
        QByteArray records;
        for (const QString& kind : thumbnails) {
            const QString path = kind == "elsewhere"
                ? QStringLiteral("https://photos.elsewhere.invalid/thumb.png")
                : m_server->url("/photos/" + QString(kind == "good" ? "thumb" : "broken") + ".png");
            records += (records.isEmpty() ? "" : ",") + ("{\"thumbnailPath\":\"" + path.toUtf8() + "\"}");
        }
        serveDetail("{\"photos\":[" + records + "]}");
        Counts counts;
        auto data = detail(counts);
        data->performFullFetch(false);
        QTRY_VERIFY(counts.pictures.contains(PlaneDetailData::Picture::Thumbnail));
        QVERIFY(waitfor::repliesTakenUp(NetworkManager::sharedManager().defaultQueue()));
        // Told once, when the photo came or none could.
        QCOMPARE(counts.pictures.count(PlaneDetailData::Picture::Thumbnail), 1);
        QCOMPARE(data->thumbnailUnavailable(), shown < 0);
        if (shown >= 0) {
            QCOMPARE(data->thumbnailImage().pixelColor(1, 1), QColor(Qt::green));
            QCOMPARE(data->thumbnailRecord(), qsizetype(shown));
        }
        // Nothing is asked of another site, and each thumbnail of the service once at most.
        QCOMPARE(requestsTo("/photos/broken.png").size(), size_t(thumbnails.contains("broken") ? 1 : 0));
        QCOMPARE(requestsTo("/photos/thumb.png").size(), size_t(shown >= 0 ? 1 : 0));
    }

    // Photos named by one letter each: "a" to "d" have thumbnails of their own colour on the
    // service, "x" and "y" have thumbnails the service does not find.
    QByteArray photoList(const QString& letters) const
    {
        QByteArray records;
        for (const QChar letter : letters) {
            const QString path = m_server->url(QStringLiteral("/photos/%1.png").arg(letter));
            records += (records.isEmpty() ? "" : ",") + ("{\"thumbnailPath\":\"" + path.toUtf8() + "\"}");
        }
        return "{\"photos\":[" + records + "]}";
    }
    static QColor colourOf(QChar letter)
    {
        const QHash<QChar, QColor> colours { { u'a', Qt::green }, { u'b', Qt::blue }, { u'c', Qt::red },
            { u'd', Qt::yellow } };
        return colours.value(letter);
    }
    void servePhotos()
    {
        for (const QChar letter : QStringLiteral("abcd"))
            m_server->on(QStringLiteral("/photos/%1.png").arg(letter), pngReply(colourOf(letter)));
    }

    // Every full reply brings its own list of photos. A thumbnail answer to the list before
    // that arrives after the new list neither goes on at the old list's next place nor puts up
    // a photo the gallery would not open at: the header shows the new list's first photo whose
    // thumbnail comes.
    void aLateThumbnailAnswerGivesWayToTheNewPhotoList_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("shown"); // of the new list
        QTest::newRow("the old list's first fails late") << "xa"
                                                         << "bc" << 0;
        QTest::newRow("the old list's first comes late, second in the new") << "a"
                                                                            << "ba" << 0;
        QTest::newRow("the old list's first comes late, the new first fails") << "a"
                                                                              << "xb" << 1;
    }
    void aLateThumbnailAnswerGivesWayToTheNewPhotoList()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, shown);
        servePhotos();
        Counts counts;
        auto data = detail(counts);
        // Both replies are taken up in one turn of the main queue: the first list's thumbnail
        // answer can only come after the second list.
        data->takeFullReply(data->requestNumber(), PlaneDetailReply::parseFullPayload(json(photoList(before))));
        data->takeFullReply(data->requestNumber(), PlaneDetailReply::parseFullPayload(json(photoList(after))));
        QTRY_VERIFY(counts.pictures.contains(PlaneDetailData::Picture::Thumbnail));
        QVERIFY(waitfor::repliesTakenUp(NetworkManager::sharedManager().defaultQueue()));
        QCOMPARE(counts.pictures.count(PlaneDetailData::Picture::Thumbnail), 1);
        QVERIFY(!data->thumbnailUnavailable());
        QCOMPARE(data->thumbnailRecord(), qsizetype(shown));
        QCOMPARE(data->thumbnailImage().pixelColor(1, 1), colourOf(after.at(shown)));
    }

    // A photo shown stays when a later reply lists the photos in another order, and the gallery
    // opens where it stands now; one no longer listed gives way to the new list's first.
    void theShownPhotoIsFoundInALaterList_data()
    {
        QTest::addColumn<QString>("after");
        QTest::addColumn<QChar>("photo");
        QTest::addColumn<int>("record");
        QTest::newRow("listed later") << "cba" << QChar(u'a') << 2;
        QTest::newRow("no longer listed") << "cb" << QChar(u'c') << 0;
    }
    void theShownPhotoIsFoundInALaterList()
    {
        QFETCH(QString, after);
        QFETCH(QChar, photo);
        QFETCH(int, record);
        servePhotos();
        Counts counts;
        auto data = detail(counts);
        data->takeFullReply(data->requestNumber(), PlaneDetailReply::parseFullPayload(json(photoList("ab"))));
        QTRY_COMPARE(counts.pictures.count(PlaneDetailData::Picture::Thumbnail), 1);
        QCOMPARE(data->thumbnailImage().pixelColor(1, 1), colourOf(u'a'));
        data->takeFullReply(data->requestNumber(), PlaneDetailReply::parseFullPayload(json(photoList(after))));
        QTRY_VERIFY(!data->thumbnailImage().isNull() && data->thumbnailImage().pixelColor(1, 1) == colourOf(photo));
        QVERIFY(waitfor::repliesTakenUp(NetworkManager::sharedManager().defaultQueue()));
        QCOMPARE(data->thumbnailRecord(), qsizetype(record));
        QCOMPARE(data->thumbnailImage().pixelColor(1, 1), colourOf(photo));
        // The photo still listed is not fetched again.
        QCOMPARE(requestsTo("/photos/a.png").size(), size_t(1));
    }

    // A later full reply with no thumbnail yet asks again, from the first photo on. The header
    // waits for that round as for the first: it hears once, when a photo came or none could.
    void aNewRoundOfThumbnailsIsReportedOnItsOwn_data()
    {
        QTest::addColumn<bool>("comesNow");
        QTest::newRow("the second photo comes now") << true;
        QTest::newRow("none comes again") << false;
    }
    void aNewRoundOfThumbnailsIsReportedOnItsOwn()
    {
        QFETCH(bool, comesNow);
        serveDetail(photoList("xy"));
        Counts counts;
        auto data = detail(counts);
        data->performFullFetch(false);
        QTRY_COMPARE(counts.pictures.count(PlaneDetailData::Picture::Thumbnail), 1);
        QVERIFY(data->thumbnailUnavailable());
        QCOMPARE(m_server->hits("/photos/y.png"), 1);

        if (comesNow)
            m_server->on("/photos/y.png", pngReply(Qt::green));
        data->performFullFetch(false);
        QTRY_COMPARE(counts.full, 2);
        QTRY_COMPARE(m_server->hits("/photos/y.png"), 2);
        QVERIFY(waitfor::repliesTakenUp(NetworkManager::sharedManager().defaultQueue()));
        QCOMPARE(counts.pictures.count(PlaneDetailData::Picture::Thumbnail), 2);
        QCOMPARE(m_server->hits("/photos/x.png"), 2);
        QCOMPARE(data->thumbnailUnavailable(), !comesNow);
        if (comesNow) {
            QCOMPARE(data->thumbnailRecord(), qsizetype(1));
            QCOMPARE(data->thumbnailImage().pixelColor(1, 1), QColor(Qt::green));
        }
    }

    void failedPicturesFollowTheirOwnRules()
    {
        m_server->on("/flightstatus/v2/getLogo3x.php", TestReply { 404, "nope", { { "Content-Type", "text/plain" } } });
        m_server->on("/flightstatus/v1/getImage.php",
            TestReply { 404, "<html>missing</html>", { { "Content-Type", "text/html" } } });
        m_server->on("/photos/thumb.png", TestReply { 500, "" });
        serveDetail(withThumbnail(m_server->url("/photos/thumb.png"), R"("aircraftData":{"airlineICAO":"EIN"})"));
        Counts counts;
        auto data = detail(counts);
        data->performFullFetch(false);
        QTRY_VERIFY(counts.pictures.contains(PlaneDetailData::Picture::AircraftImage));
        QTRY_VERIFY(counts.pictures.contains(PlaneDetailData::Picture::Thumbnail));
        QVERIFY(waitfor::repliesTakenUp(NetworkManager::sharedManager().defaultQueue()));
        // An error page leaves the type picture empty (its row still refreshes); a missing logo
        // refreshes nothing; a failed thumbnail says there is no photo.
        QVERIFY(data->aircraftImage().isNull());
        QVERIFY(data->airlineImage().isNull());
        QVERIFY(!counts.pictures.contains(PlaneDetailData::Picture::AirlineLogo));
        QVERIFY(data->thumbnailUnavailable());
    }

    void withoutAnAirlineTheTypePictureIsThePlaceholder()
    {
        serveDetail(R"({"aircraftData":{"aircraftFullType":"Glider"}})");
        Counts counts;
        auto data = detail(counts);
        data->performFullFetch(false);
        QTRY_COMPARE(counts.full, 1);
        QVERIFY(!data->aircraftImage().isNull());
        QVERIFY(waitfor::repliesTakenUp(NetworkManager::sharedManager().defaultQueue()));
        QCOMPARE(requestsTo("/flightstatus/v1/getImage.php").size(), size_t(0));
        QCOMPARE(requestsTo("/flightstatus/v2/getLogo3x.php").size(), size_t(0));
    }

    void replyForAnAircraftNoLongerShownIsDropped()
    {
        m_server->on("/api.php", [](const QHttpServerRequest& request) {
            const QByteArray type = request.query().queryItemValue("adshex").toUtf8();
            return TestReply { 200, envelope("{\"aircraftData\":{\"aircraftFullType\":\"" + type + "\"}}") };
        });
        Counts counts;
        auto data = detail(counts, aircraft(QStringLiteral("AAAAAA")));
        // The first aircraft's reply can only be taken up on a later turn of the main queue, by
        // which time another aircraft is shown.
        data->performFullFetch(false);
        data->reset(aircraft(QStringLiteral("BBBBBB")), 1);
        data->performFullFetch(false);
        QTRY_COMPARE(m_server->hits("/api.php"), 2);
        QTRY_VERIFY(data->info().has_value());
        QVERIFY(waitfor::repliesTakenUp(NetworkManager::sharedManager().defaultQueue()));
        QCOMPARE(counts.full, 1);
        QCOMPARE(data->info()->stringValue("aircraftData", "aircraftFullType"), QStringLiteral("BBBBBB"));
    }

    void failedFullFetchIsAskedAgainOnThePollTick()
    {
        m_server->on("/api.php", TestReply { 503, "{}" });
        Counts counts;
        auto data = detail(counts);
        data->performFullFetch(false);
        QTRY_COMPARE(counts.full, 1);
        QVERIFY(data->loadFailed());

        serveDetail(R"({"statusData":{}})");
        data->performPollTick(false);
        QTRY_COMPARE(counts.full, 2);
        QVERIFY(!data->loadFailed());
        QVERIFY(!requestsTo("/api.php").back().query.hasQueryItem("isPoll"));

        data->performPollTick(false);
        QTRY_COMPARE(counts.delta, 1);
        QCOMPARE(requestsTo("/api.php").back().query.queryItemValue("isPoll"), QStringLiteral("1"));
    }

    void requestsGoOnTheGivenQueue()
    {
        serveDetail("{}");
        sv::OperationQueue paneQueue("pane");
        int asked = 0;
        Counts counts;
        auto data = detail(counts);
        data->setRequestQueue([&] {
            ++asked;
            return &paneQueue;
        });
        data->performFullFetch(false);
        data->performDeltaPoll(false);
        QTRY_COMPARE(counts.full, 1);
        QTRY_COMPARE(counts.delta, 1);
        QCOMPARE(asked, 2);
    }

    void detailGoneBeforeItsReplyIsQuietlyDropped()
    {
        serveDetail(R"({"aircraftData":{"airlineICAO":"EIN"}})");
        Counts counts;
        auto data = detail(counts);
        data->performFullFetch(false);
        data.reset();
        QVERIFY(waitfor::repliesTakenUp(NetworkManager::sharedManager().defaultQueue()));
        QCOMPARE(counts.full, 0);
    }
};

QTEST_MAIN(TestPlaneDetailRequests)
#include "tst_planedetailrequests.moc"
