/*
 * Starts a reference service inside the test process and checks over HTTP what it answers for
 * help, the list of other applications, web site pages and the forum. One service instance and one
 * network manager are shared by the tests, which read from the service and leave nothing behind
 * for one another. Help and application replies are followed link by link, so the addresses inside
 * the JSON are tested along with the JSON itself. Two tests run from data tables, one of pages
 * that must answer and one of requests that must be refused.
 */
#include "ServiceTestSupport.h"

#include <QImage>

using namespace refsvctest;

// Help ("SVAPI/api.php?r=help" and its pages), the maker's other applications, and the pages of the
// public web site and the forum.
class TestReferencePages : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this slot before the others and skips them if it fails, so they may take a
    // listening service for granted. A slot ending in _data fills the table for the slot of the
    // same name without the ending.
    void initTestCase();
    void helpIndexIsATreeOfSectionsAndPages();
    void helpPagesAreServedAsHtml();
    void otherApplicationsAreGroupedWithIconsTheServiceServes();
    void webSitePagesAnswerTheLinksTheApplicationShares_data();
    void webSitePagesAnswerTheLinksTheApplicationShares();
    void flightPageTellsTheRouteOfTheFlight();
    void badPageRequestsAreRefused_data();
    void badPageRequestsAreRefused();

private:
    // Paths are given without a leading slash so that they resolve below the base address; a
    // leading slash would replace the base's own path.
    QUrl url(const QString& path) const { return m_service->baseUrl().resolved(QUrl(path)); }

    // Declared before the network manager, so it is destroyed after it and outlives the
    // connections made to it.
    std::unique_ptr<refsvc::ReferenceService> m_service;
    QNetworkAccessManager m_network;
};

void TestReferencePages::initTestCase()
{
    m_service = std::make_unique<refsvc::ReferenceService>(fixtureData(), fixtureOptions());
    QVERIFY(m_service->listen());
}

void TestReferencePages::helpIndexIsATreeOfSectionsAndPages()
{
    const Fetched fetched = fetch(m_network, url(QStringLiteral("SVAPI/api.php?r=help")));
    QCOMPARE(fetched.status, 200);
    QCOMPARE(fetched.json().object().value(QStringLiteral("success")), QJsonValue(true));
    const QJsonObject index = fetched.json().object().value(QStringLiteral("payload")).toObject();
    QCOMPARE(index.value(QStringLiteral("type")).toString(), QStringLiteral("INDEX"));
    int pages = 0;
    int nestedSections = 0;
    int skipped = 0;
    // A std::function, because the lambda has to call itself by name. It must return void: a
    // failing QVERIFY inside does a plain return, which leaves just the current level of the walk.
    std::function<void(const QJsonArray&, int)> walk = [&](const QJsonArray& items, int depth) {
        for (const QJsonValue& value : items) {
            const QJsonObject item = value.toObject();
            const QString type = item.value(QStringLiteral("type")).toString();
            QVERIFY(item.value(QStringLiteral("title")).isString());
            if (type == QLatin1String("SECTION") && item.value(QStringLiteral("content")).isArray()) {
                // Sections at the top have depth 0 and are not counted. A section inside one of
                // them is visited at depth 1 and adds 1, which proves that the tree has a second
                // level.
                nestedSections += depth > 0 ? 1 : 0;
                walk(item.value(QStringLiteral("content")).toArray(), depth + 1);
            } else if (type == QLatin1String("PAGE") && item.value(QStringLiteral("content")).isString()) {
                QVERIFY(depth > 0); // pages sit in sections
                ++pages;
            } else {
                // Reached by an unknown type, by a SECTION whose content is no array and by a PAGE
                // whose content is no string. Such items still need a title, since that is checked
                // before the type.
                ++skipped; // what the application leaves out
            }
        }
    };
    walk(index.value(QStringLiteral("content")).toArray(), 0);
    QVERIFY(pages >= 6);
    QVERIFY(nestedSections >= 1);
    QVERIFY(skipped >= 2);
}

void TestReferencePages::helpPagesAreServedAsHtml()
{
    const QJsonObject index = fetch(m_network, url(QStringLiteral("SVAPI/api.php?r=help")))
                                  .json()
                                  .object()
                                  .value(QStringLiteral("payload"))
                                  .toObject();
    QStringList pages;
    // Gathers page addresses depth first. Here an array as content is enough to descend; the types
    // of sections are checked in the index test.
    std::function<void(const QJsonArray&)> walk = [&](const QJsonArray& items) {
        for (const QJsonValue& value : items) {
            const QJsonObject item = value.toObject();
            if (item.value(QStringLiteral("content")).isArray())
                walk(item.value(QStringLiteral("content")).toArray());
            else if (item.value(QStringLiteral("type")) == QStringLiteral("PAGE")
                && item.value(QStringLiteral("content")).isString())
                pages.append(item.value(QStringLiteral("content")).toString());
        }
    };
    walk(index.value(QStringLiteral("content")).toArray());
    for (const QString& page : pages) {
        // The address is used as the index gives it, without resolving it against the base, so the
        // index has to hold absolute addresses.
        const Fetched fetched = fetch(m_network, QUrl(page));
        QCOMPARE(fetched.status, 200);
        QVERIFY(fetched.header("Content-Type").startsWith("text/html"));
        // The web page screen fits pages to its width through their viewport element; each page
        // leads on to another.
        QVERIFY(fetched.body.contains("<meta name=\"viewport\" content=\"width=320\">"));
        // Takes the first link to a bare file name in lower case, with no slash in it. Being
        // relative, it is resolved against the page it stands on, so "b.html" on ".../help/a.html"
        // leads to ".../help/b.html".
        const QRegularExpressionMatch next
            = QRegularExpression(QStringLiteral("href=\"([a-z0-9-]+\\.html)\"")).match(QString::fromUtf8(fetched.body));
        QVERIFY(next.hasMatch());
        QCOMPARE(fetch(m_network, QUrl(page).resolved(QUrl(next.captured(1)))).status, 200);
    }
}

void TestReferencePages::otherApplicationsAreGroupedWithIconsTheServiceServes()
{
    const Fetched fetched = fetch(m_network, url(QStringLiteral("APPAPIv2/tarnAppsInfoFree.php?l=en-GB&d=1")));
    QCOMPARE(fetched.status, 200);
    const QJsonArray groups = fetched.json().array();
    QVERIFY(groups.size() >= 2);
    // Each flag is raised by at least one application anywhere in the groups, so all three are
    // judged after the loops.
    bool phoneOnly = false;
    bool tabletOnly = false;
    bool itself = false;
    for (const QJsonValue& group : groups) {
        QVERIFY(group.toObject().value(QStringLiteral("name")).isString());
        for (const QJsonValue& value : group.toObject().value(QStringLiteral("apps")).toArray()) {
            const QJsonObject app = value.toObject();
            for (const char* key : { "appName", "description", "appIcon", "bundleID" })
                QVERIFY2(app.value(QLatin1String(key)).isString(), key);
            QVERIFY(app.value(QStringLiteral("appStoreID")).isDouble());
            const QJsonArray devices = app.value(QStringLiteral("devices")).toArray();
            // The whole array is compared: an application listing both "iphone" and "ipad" raises
            // neither this flag nor the next.
            phoneOnly = phoneOnly || devices == QJsonArray { QStringLiteral("iphone") };
            tabletOnly = tabletOnly || devices == QJsonArray { QStringLiteral("ipad") };
            itself = itself || app.value(QStringLiteral("bundleID")) == QStringLiteral("net.tarnwick.Skyvane");
            const Fetched icon = fetch(m_network, QUrl(app.value(QStringLiteral("appIcon")).toString()));
            QCOMPARE(icon.status, 200);
            // Data that does not decode as PNG gives a null image of size 0 x 0, so the size check
            // also proves that the icon is a readable picture.
            QCOMPARE(QImage::fromData(icon.body, "PNG").size(), QSize(120, 120));
        }
    }
    QVERIFY(phoneOnly && tabletOnly && itself);
    // A group that holds the application alone, which it leaves out with its heading.
    bool aloneInItsGroup = false;
    for (const QJsonValue& group : groups) {
        const QJsonArray apps = group.toObject().value(QStringLiteral("apps")).toArray();
        aloneInItsGroup = aloneInItsGroup
            || (apps.size() == 1
                && apps.first().toObject().value(QStringLiteral("bundleID")) == QStringLiteral("net.tarnwick.Skyvane"));
    }
    QVERIFY(aloneInItsGroup);
    // The store's page of an application, on the web site.
    const QJsonObject first = groups.last().toObject().value(QStringLiteral("apps")).toArray().first().toObject();
    // JSON numbers are doubles, and QString::arg would write a large one with an exponent,
    // 123456789 as 1.23457e+08. The cast to qint64 keeps the plain digits the path needs.
    const Fetched store = fetch(m_network,
        url(QStringLiteral("web/apps/%1?at=7qZx3b&ct=TARNApps&pt=804462")
                .arg(qint64(first.value(QStringLiteral("appStoreID")).toDouble()))));
    QCOMPARE(store.status, 200);
    QVERIFY(store.body.contains(first.value(QStringLiteral("appName")).toString().toUtf8()));
}

// Pairs a path with a text its page must contain. The lower-case "egll" shows that the case of an
// airport code does not matter, and a flight missing from the timetable still gets a normal page
// that says so, unlike an unknown airport, which is a 404 in the table of refused requests.
void TestReferencePages::webSitePagesAnswerTheLinksTheApplicationShares_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("home") << QStringLiteral("web/") << QByteArray("Skyvane");
    QTest::newRow("home without slash") << QStringLiteral("web") << QByteArray("Skyvane");
    QTest::newRow("airport by IATA code") << QStringLiteral("web/airport/LHR") << QByteArray("London Heathrow Airport");
    QTest::newRow("airport by ICAO code")
        << QStringLiteral("web/airport/egll") << QByteArray("London Heathrow Airport");
    QTest::newRow("photo upload") << QStringLiteral("web/photos/upload") << QByteArray("Upload your photos");
    QTest::newRow("forum") << QStringLiteral("forum/") << QByteArray("Forum");
    QTest::newRow("flight not in the timetable")
        << QStringLiteral("web/flight/QQ9") << QByteArray("not in the timetable");
}

void TestReferencePages::webSitePagesAnswerTheLinksTheApplicationShares()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, text);
    const Fetched fetched = fetch(m_network, url(path));
    QCOMPARE(fetched.status, 200);
    QVERIFY(fetched.header("Content-Type").startsWith("text/html"));
    // The whole body is the failure message, so a wrong page can be read in the test log.
    QVERIFY2(fetched.body.contains(text), fetched.body.constData());
}

void TestReferencePages::flightPageTellsTheRouteOfTheFlight()
{
    // In a live row, index 1 holds the route as "departure-arrival" and index 3 the callsign.
    // Either may be something other than text, and such rows are passed over.
    const QJsonObject rows = liveRows(m_network, *m_service);
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        const QJsonArray row = it.value().toArray();
        if (!row.at(3).isString() || !row.at(1).isString())
            continue;
        // The share link names the flight by its callsign.
        const Fetched fetched = fetch(m_network, url(QStringLiteral("web/flight/") + row.at(3).toString()));
        QCOMPARE(fetched.status, 200);
        // Everything after the first dash: "LHR-JFK" gives "JFK".
        const QString arrival = row.at(1).toString().section(QLatin1Char('-'), 1);
        for (const refsvc::Airport& airport : fixtureData().airports()) {
            // The name is escaped before the search because the page is HTML: an "&" in it stands
            // there as "&amp;".
            if (QString::fromStdString(airport.iata) == arrival)
                QVERIFY(fetched.body.contains(QString::fromStdString(airport.name).toHtmlEscaped().toUtf8()));
        }
        // One suitable flight is enough; falling out of the loop instead means that the test found
        // nothing to check and must fail.
        return;
    }
    QFAIL("no live flight with a callsign and a route");
}

// Requests with a missing or unacceptable parameter expect 400, and paths that name nothing expect
// 404.
void TestReferencePages::badPageRequestsAreRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("help of another request") << QStringLiteral("SVAPI/api.php?r=secrets") << 400;
    QTest::newRow("help without request") << QStringLiteral("SVAPI/api.php") << 400;
    QTest::newRow("unknown help page") << QStringLiteral("SVAPI/help/nothing.html") << 404;
    // The slashes are percent-encoded so that QUrl sees a single path segment and does not resolve
    // the ".." itself; the service receives the path as written.
    QTest::newRow("help page out of its folder") << QStringLiteral("SVAPI/help/..%2F..%2Fetc%2Fpasswd") << 404;
    QTest::newRow("applications without device kind") << QStringLiteral("APPAPIv2/tarnAppsInfoFree.php?l=en") << 400;
    QTest::newRow("applications of device kind 2") << QStringLiteral("APPAPIv2/tarnAppsInfoFree.php?l=en&d=2") << 400;
    QTest::newRow("applications with a script for a language")
        << QStringLiteral("APPAPIv2/tarnAppsInfoFree.php?l=%3Cb%3E&d=1") << 400;
    QTest::newRow("unknown icon") << QStringLiteral("APPAPIv2/appicons/nothing.png") << 404;
    QTest::newRow("unknown application page") << QStringLiteral("web/apps/42") << 404;
    QTest::newRow("unknown airport page") << QStringLiteral("web/airport/QQQ") << 404;
    QTest::newRow("unknown web page") << QStringLiteral("web/admin") << 404;
    QTest::newRow("flight page with markup") << QStringLiteral("web/flight/%3Cscript%3E") << 404;
}

void TestReferencePages::badPageRequestsAreRefused()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    const Fetched fetched = fetch(m_network, url(path));
    QCOMPARE(fetched.status, status);
    // A refusal is JSON with success false even below web/, where a found page is HTML.
    QCOMPARE(fetched.json().object().value(QStringLiteral("success")), QJsonValue(false));
}

// Supplies main(). The .moc file has to be included after it because the Q_OBJECT class is defined
// in this source file and not in a header.
QTEST_MAIN(TestReferencePages)
#include "tst_referencepages.moc"
