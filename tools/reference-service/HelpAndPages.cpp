// Help ("SVAPI/api.php?r=help" and its pages), the maker's other applications with their icons, and
// the pages of the public web site and the forum that the application opens.

#include "FeedWriter.h"
#include "FlightIndex.h"
#include "FlightSchedule.h"
#include "PictureFactory.h"
#include "ReferenceService.h"
#include "ServiceParams.h"

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>

namespace refsvc {

namespace {

struct HelpPage {
    const char* slug;
    const char* title;
    const char* body; // HTML paragraphs
};

constexpr HelpPage helpPages[] = {
    { "the-map", "The map",
        "<p>The map shows every aircraft the service hears, updated every few seconds. Drag to move it, pinch or "
        "scroll to zoom; aircraft between updates move on along their heading.</p>" },
    { "markers", "Markers and labels",
        "<p>Each aircraft is drawn with a silhouette of its kind, turned to its heading. Labels show the registration, "
        "the flight number, the callsign or the airline's logo, as chosen in Settings.</p>" },
    { "selecting", "Selecting an aircraft",
        "<p>Click an aircraft to open its detail: the route with its progress, live altitude and speed, the aircraft's "
        "type, age and photos, and the flight's schedule. Click the map to close it.</p>" },
    { "playback", "Playback",
        "<p>Playback replays the traffic of any moment of the past. Choose a date and time, then play, pause or drag "
        "the slider; the detail of an aircraft shows its flight as it was.</p>" },
    { "filters", "Filters",
        "<p>Filters keep the map to the aircraft you care about: airlines and flight numbers, aircraft types, "
        "airports, altitudes, speeds and sources. Several filters can be kept and switched on one at a time.</p>" },
    { "alerts", "Alerts",
        "<p>An alert tells you when an aircraft you name comes on the map: by registration, hex code, squawk, type, "
        "airline or flight number, anywhere or only within an area you draw.</p>" },
    { "charts", "Aviation charts",
        "<p>Charts lay airspace and route information over the map. Switch charts on in the chart list and drag them "
        "into the order in which they are drawn.</p>" },
    { "volcanic-ash", "Volcanic ash",
        "<p>Areas of volcanic ash from the current advisories are drawn in grey and brought up to date every few "
        "minutes.</p>" },
    { "skyvane-id", "Skyvane ID",
        "<p>A Skyvane ID keeps your alerts with you. Create one from Settings with your e-mail address and a password "
        "of at least eight characters.</p>" },
    { "password", "Forgotten password",
        "<p>Ask for a reset from the sign-in screen; instructions are sent to the address of your account.</p>" },
};

const HelpPage* helpPageNamed(const QString& slug)
{
    for (const HelpPage& page : helpPages) {
        if (slug == QLatin1String(page.slug))
            return &page;
    }
    return nullptr;
}

QByteArray page(const QString& title, const QByteArray& body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=320\"><title>"
        + htmlEscaped(title)
        + "</title><style>body{font-family:sans-serif;margin:1.2em;line-height:1.45;color:#222}"
          "h1{font-size:1.4em}table{border-collapse:collapse}td,th{padding:.2em .8em;text-align:left}</style>"
          "</head><body><h1>"
        + htmlEscaped(title) + "</h1>" + body + "</body></html>";
}

struct OtherApp {
    const char* group;
    const char* name;
    const char* description;
    const char* icon;
    bool phone;
    bool tablet;
    const char* bundleId;
    qint64 storeId;
};

// The maker's catalogue. Skyvane itself is listed (the application leaves itself out), and some
// applications exist for one kind of device only, so that a group can vanish on the other.
constexpr OtherApp otherApps[] = {
    { "Skyvane", "Skyvane", "Live flight tracking on a map of the world.", "skyvane", true, true,
        "net.tarnwick.Skyvane", 1000000001 },
    { "Flight tracking", "Skyvane Radar", "Aircraft around you on a radar screen, with alerts as they come in range.",
        "radar", true, true, "net.tarnwick.SkyvaneRadar", 1000000002 },
    { "Flight tracking", "Gate Board",
        "Departures and arrivals of any airport, as on the board in the terminal: gates, terminals, delays and "
        "cancellations as they are announced, with a reminder before boarding closes and the walking time to your "
        "gate from wherever you are in the building.",
        "gate", true, false, "net.tarnwick.GateBoard", 1000000003 },
    { "Travel", "Runway Atlas", "Every runway of the world with its lights, surfaces and frequencies.", "atlas", false,
        true, "net.tarnwick.RunwayAtlas", 1000000004 },
    { "Travel", "Jet Lag Planner", "A sleep plan for your next long flight.", "jetlag", true, true,
        "net.tarnwick.JetLag", 1000000005 },
    { "Weather", "Cloudbase", "Winds, clouds and icing at every flight level.", "cloudbase", false, true,
        "net.tarnwick.Cloudbase", 1000000006 },
};

QByteArray appIcon(const QString& name)
{
    QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, 120, 120), 26, 26);
    painter.fillPath(shape, PictureFactory::primaryColour(name.toLatin1()));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(64);
    painter.setFont(font);
    painter.setPen(PictureFactory::secondaryColour(name.toLatin1()));
    painter.drawText(QRectF(0, 0, 120, 120), Qt::AlignCenter, name.left(1).toUpper());
    painter.end();
    return PictureFactory::png(image);
}

} // namespace

Reply ReferenceService::svApi(Params& params)
{
    static const QRegularExpression requestPattern(QStringLiteral("^[A-Za-z]{1,32}$"));
    const std::optional<QString> request = params.text(QStringLiteral("r"), requestPattern);
    if (params.failed())
        return params.errorReply();
    if (*request != QLatin1String("help"))
        return error(400, QStringLiteral("Unknown request %1").arg(*request));
    const QString base = baseUrl().toString() + QStringLiteral("SVAPI/help/");
    const auto pageItem = [&](const char* slug) {
        const HelpPage* help = helpPageNamed(QLatin1String(slug));
        return QJsonObject { { QStringLiteral("type"), QStringLiteral("PAGE") },
            { QStringLiteral("title"), QLatin1String(help->title) },
            { QStringLiteral("content"), base + QLatin1String(slug) + QStringLiteral(".html") } };
    };
    const auto section = [](const char* title, const QJsonArray& content) {
        return QJsonObject { { QStringLiteral("type"), QStringLiteral("SECTION") },
            { QStringLiteral("title"), QLatin1String(title) }, { QStringLiteral("content"), content } };
    };
    // The index holds sections; one section holds another; two items of kinds the application does
    // not know (a video, an item without content) are among them and are skipped by it.
    const QJsonObject index {
        { QStringLiteral("type"), QStringLiteral("INDEX") },
        { QStringLiteral("title"), QStringLiteral("Skyvane Help") },
        { QStringLiteral("content"),
            QJsonArray {
                section("Getting started",
                    QJsonArray { pageItem("the-map"), pageItem("markers"), pageItem("selecting"),
                        QJsonObject { { QStringLiteral("type"), QStringLiteral("VIDEO") },
                            { QStringLiteral("title"), QStringLiteral("A tour of the map") },
                            { QStringLiteral("content"), base + QStringLiteral("tour.mp4") } } }),
                section("Features",
                    QJsonArray { pageItem("playback"), pageItem("filters"), pageItem("alerts"),
                        section("Overlays", QJsonArray { pageItem("charts"), pageItem("volcanic-ash") }) }),
                section("Your account",
                    QJsonArray { pageItem("skyvane-id"), pageItem("password"),
                        QJsonObject { { QStringLiteral("type"), QStringLiteral("PAGE") },
                            { QStringLiteral("title"), QStringLiteral("Coming soon") } } }),
            } },
    };
    return envelope(QJsonDocument(index).toJson(QJsonDocument::Compact));
}

Reply ReferenceService::helpPage(Params& params)
{
    static const QRegularExpression pattern(QStringLiteral("^/SVAPI/help/([a-z0-9-]{1,40})\\.html$"));
    const QRegularExpressionMatch match = pattern.match(params.path());
    const HelpPage* help = match.hasMatch() ? helpPageNamed(match.captured(1)) : nullptr;
    if (!help)
        return error(404, QStringLiteral("No such help page"));
    // Each page leads on to the next, so that a reader can go back and forward.
    const HelpPage& next = help + 1 == std::end(helpPages) ? helpPages[0] : *(help + 1);
    return htmlReply(page(QLatin1String(help->title),
        QByteArray(help->body) + "<p>Next: <a href=\"" + next.slug + ".html\">" + htmlEscaped(QLatin1String(next.title))
            + "</a></p>"));
}

Reply ReferenceService::otherApplications(Params& params)
{
    static const QRegularExpression languagePattern(QStringLiteral("^[A-Za-z]{2,3}([-_][A-Za-z0-9]{2,8})*$"));
    params.text(QStringLiteral("l"), languagePattern);
    params.integer(QStringLiteral("d"), 0, 1);
    if (params.failed())
        return params.errorReply();
    QJsonArray groups;
    QJsonObject group;
    const QString icons = baseUrl().toString() + QStringLiteral("APPAPIv2/appicons/");
    for (const OtherApp& app : otherApps) {
        if (group.value(QStringLiteral("name")).toString() != QLatin1String(app.group)) {
            if (!group.isEmpty())
                groups.append(group);
            group = QJsonObject { { QStringLiteral("name"), QLatin1String(app.group) },
                { QStringLiteral("apps"), QJsonArray() } };
        }
        QJsonArray devices;
        if (app.phone)
            devices.append(QStringLiteral("iphone"));
        if (app.tablet)
            devices.append(QStringLiteral("ipad"));
        QJsonArray apps = group.value(QStringLiteral("apps")).toArray();
        apps.append(QJsonObject { { QStringLiteral("appName"), QLatin1String(app.name) },
            { QStringLiteral("description"), QLatin1String(app.description) },
            { QStringLiteral("appIcon"), icons + QLatin1String(app.icon) + QStringLiteral(".png") },
            { QStringLiteral("devices"), devices }, { QStringLiteral("bundleID"), QLatin1String(app.bundleId) },
            { QStringLiteral("appStoreID"), double(app.storeId) } });
        group.insert(QStringLiteral("apps"), apps);
    }
    groups.append(group);
    return json(QJsonDocument(groups).toJson(QJsonDocument::Compact));
}

Reply ReferenceService::otherApplicationIcon(Params& params)
{
    static const QRegularExpression pattern(QStringLiteral("^/APPAPIv2/appicons/([a-z]{1,16})\\.png$"));
    const QRegularExpressionMatch match = pattern.match(params.path());
    bool known = false;
    for (const OtherApp& app : otherApps)
        known = known || (match.hasMatch() && match.captured(1) == QLatin1String(app.icon));
    if (!known)
        return error(404, QStringLiteral("No such icon"));
    const QString name = match.captured(1);
    return picture("appicon:" + name.toLatin1(), [&] { return appIcon(name); });
}

Reply ReferenceService::websitePage(Params& params)
{
    // The public web site: its home page, a flight's and an airport's page (the share and hand-off
    // links), and the page where photographers send their photos.
    const QString path = params.path();
    static const QRegularExpression flightPattern(QStringLiteral("^/web/flight/([A-Za-z0-9.-]{1,16})$"));
    static const QRegularExpression airportPattern(QStringLiteral("^/web/airport/([A-Za-z0-9]{3,4})$"));
    if (path == QLatin1String("/web") || path == QLatin1String("/web/")) {
        return htmlReply(page(QStringLiteral("Skyvane"),
            "<p>Live flight tracking: the world's air traffic on one map, with the detail of every "
            "flight, playback of the past and alerts.</p><ul><li><a href=\"/web/photos/upload\">Share "
            "your aircraft photos</a></li><li><a href=\"/forum/\">Forum</a></li></ul>"));
    }
    static const QRegularExpression appPattern(QStringLiteral("^/web/apps/([0-9]{1,12})$"));
    if (const QRegularExpressionMatch match = appPattern.match(path); match.hasMatch()) {
        // The store's page of one of the maker's applications (its query names the referrer).
        for (const OtherApp& app : otherApps) {
            if (match.captured(1) == QString::number(app.storeId))
                return htmlReply(
                    page(QLatin1String(app.name), "<p>" + htmlEscaped(QLatin1String(app.description)) + "</p>"));
        }
        return error(404, QStringLiteral("No such application"));
    }
    if (path == QLatin1String("/web/photos/upload")) {
        return htmlReply(page(QStringLiteral("Upload your photos"),
            "<p>Photographers send their pictures of aircraft here, with the registration and the "
            "place and date they were taken. Accepted photos appear in the aircraft's detail with "
            "the photographer's credit.</p>"));
    }
    const qint64 t = now();
    if (const QRegularExpressionMatch match = flightPattern.match(path); match.hasMatch()) {
        const QString designator = match.captured(1).toUpper();
        QByteArray body;
        for (const FlightIndex::Flight& flight : flightIndex().flightsWithDesignator(designator, true)) {
            const std::optional<FlightLeg> leg = latestLegOf(flight, t);
            if (!leg)
                continue;
            const auto& airports = m_data.airports();
            const FlightSchedule schedule = scheduleOf(m_simulation, *leg, t);
            const auto time = [](qint64 at) {
                return QDateTime::fromSecsSinceEpoch(at, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
            };
            body += "<table><tr><th>From</th><td>"
                + htmlEscaped(QString::fromStdString(airports[size_t(leg->departure)].name))
                + "</td></tr><tr><th>To</th><td>"
                + htmlEscaped(QString::fromStdString(airports[size_t(leg->arrival)].name))
                + "</td></tr><tr><th>Departed</th><td>" + htmlEscaped(time(schedule.departureEstimated))
                + "</td></tr><tr><th>" + (schedule.arrivalActual ? "Arrived" : "Due") + "</th><td>"
                + htmlEscaped(time(schedule.arrivalEstimated)) + "</td></tr><tr><th>Aircraft</th><td>"
                + htmlEscaped(QLatin1String(m_simulation.identity(flight.slot).registration)) + "</td></tr></table>";
            break;
        }
        if (body.isEmpty())
            body = "<p>This flight is not in the timetable.</p>";
        return htmlReply(page(QStringLiteral("Flight %1").arg(designator), body));
    }
    if (const QRegularExpressionMatch match = airportPattern.match(path); match.hasMatch()) {
        const QString code = match.captured(1).toUpper();
        for (const Airport& airport : m_data.airports()) {
            if (QLatin1String(airport.iata.c_str()) != code && QLatin1String(airport.icao.c_str()) != code)
                continue;
            return htmlReply(page(QString::fromStdString(airport.name),
                "<p>"
                    + htmlEscaped(
                        QStringLiteral("%1, %2 · %3 / %4")
                            .arg(QString::fromStdString(airport.city), QString::fromStdString(airport.country),
                                QString::fromStdString(airport.iata), QString::fromStdString(airport.icao)))
                    + "</p><p>Arrivals and departures are on the airport's board in Skyvane.</p>"));
        }
        return error(404, QStringLiteral("Unknown airport %1").arg(code));
    }
    return error(404, QStringLiteral("Not found"));
}

Reply ReferenceService::forumPage(Params& params)
{
    if (params.path() != QLatin1String("/forum/") && params.path() != QLatin1String("/forum"))
        return error(404, QStringLiteral("Not found"));
    return htmlReply(page(QStringLiteral("Skyvane Forum"),
        "<ul><li>Announcements</li><li>Spotting and photos</li><li>Help and questions</li>"
        "<li>Ideas for Skyvane</li></ul><p>Sign in with your Skyvane ID to post.</p>"));
}

} // namespace refsvc
