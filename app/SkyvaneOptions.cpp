#include "SkyvaneOptions.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>

namespace {
// Options that take a value and belong to the service configuration.
const QStringList kServiceOptions = { QStringLiteral("--service"), QStringLiteral("--app-api-url"),
    QStringLiteral("--web-api-url"), QStringLiteral("--flight-status-url"), QStringLiteral("--account-url"),
    QStringLiteral("--website-url"), QStringLiteral("--forum-url"), QStringLiteral("--alert-server-url") };
// Options that take a value and belong to the base-map configuration.
const QStringList kBaseMapOptions = { QStringLiteral("--map-tiles-standard"), QStringLiteral("--map-tiles-satellite"),
    QStringLiteral("--map-tiles-hybrid"), QStringLiteral("--map-tiles-terrain") };
// Options that take a value and belong to the location configuration.
const QStringList kLocationOptions = { QStringLiteral("--location"), QStringLiteral("--location-nmea") };

// A link the desktop hands over: "scheme:…" with a scheme as RFC 3986 has them.
bool looksLikeURL(const QString& text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return scheme.match(text).hasMatch();
}
} // namespace

SkyvaneOptions SkyvaneOptions::parse(const QStringList& arguments)
{
    SkyvaneOptions options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString name = arguments.at(i);
        QString value;
        bool hasInlineValue = false;
        if (const qsizetype equals = name.indexOf(QLatin1Char('='));
            name.startsWith(QLatin1String("--")) && equals > 0) {
            value = name.mid(equals + 1);
            name = name.left(equals);
            hasInlineValue = true;
        }
        auto takeValue = [&]() -> bool {
            if (hasInlineValue)
                return true;
            if (i + 1 >= arguments.size()) {
                options.problem = QStringLiteral("%1 needs a value").arg(name);
                return false;
            }
            value = arguments.at(++i);
            return true;
        };
        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            options.help = true;
        } else if (name == QLatin1String("--idiom")) {
            if (!takeValue())
                return options;
            if (value == QLatin1String("phone"))
                options.idiom = sv::UserInterfaceIdiom::Phone;
            else if (value == QLatin1String("tablet"))
                options.idiom = sv::UserInterfaceIdiom::Pad;
            else
                options.problem = QStringLiteral("--idiom takes phone or tablet, not \"%1\"").arg(value);
        } else if (name == QLatin1String("--provider")) {
            if (!takeValue())
                return options;
            if (value == QLatin1String("0"))
                options.provider = MapProvider::platform;
            else if (value == QLatin1String("1"))
                options.provider = MapProvider::vectorKit;
            else
                options.problem = QStringLiteral("--provider takes 0 or 1, not \"%1\"").arg(value);
        } else if (name == QLatin1String("--data-dir")) {
            if (!takeValue())
                return options;
            options.dataDirectory = value;
        } else if (name == QLatin1String("--shortcut")) {
            if (!takeValue())
                return options;
            options.shortcut = value;
        } else if (name == QLatin1String("--search-provider")) {
            options.searchProvider = true;
        } else if (name == QLatin1String("--hand-over")) {
            options.handOverOnly = true;
        } else if (kServiceOptions.contains(name) || kBaseMapOptions.contains(name)
            || kLocationOptions.contains(name)) {
            if (!takeValue())
                return options;
        } else if (name.startsWith(QLatin1String("--"))) {
            options.problem = QStringLiteral("unknown option %1").arg(name);
        } else if (name.startsWith(QLatin1Char('-'))) {
            // Qt's own options (-platform xcb, -style …) are left to QApplication, with their value.
            if (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1Char('-')))
                ++i;
        } else if (looksLikeURL(name)) {
            if (!options.url.isEmpty())
                options.problem = QStringLiteral("one link at a time, not \"%1\" and \"%2\"").arg(options.url, name);
            else if (!QUrl(name, QUrl::StrictMode).isValid())
                options.problem = QStringLiteral("\"%1\" is not a usable link").arg(name);
            else
                options.url = name;
        } else {
            options.problem = QStringLiteral("unexpected argument \"%1\"").arg(name);
        }
        if (!options.problem.isEmpty())
            return options;
    }
    if (options.problem.isEmpty() && !options.url.isEmpty() && !options.shortcut.isEmpty())
        options.problem = QStringLiteral("a link or a shortcut, not both");
    return options;
}

std::optional<sv::OutsideRequest> SkyvaneOptions::outsideRequest(const QString& bundleIdentifier) const
{
    if (!shortcut.isEmpty()) {
        const QString type
            = shortcut.contains(QLatin1Char('.')) ? shortcut : bundleIdentifier + QLatin1Char('.') + shortcut;
        return sv::OutsideRequest::shortcut(type);
    }
    if (url.isEmpty())
        return std::nullopt;
    const QUrl link(url, QUrl::StrictMode);
    const QString scheme = link.scheme().toLower();
    // A web link arrives as the phone delivers one: a continued activity with its page.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        sv::UserActivity activity;
        activity.activityType = QString::fromLatin1(sv::UserActivity::kBrowsingWebType);
        activity.webpageURL = link;
        return sv::OutsideRequest::userActivity(activity);
    }
    return sv::OutsideRequest::openURL(link);
}

QString SkyvaneOptions::helpText()
{
    return QStringLiteral(
        "Usage: skyvane [options] [LINK]\n"
        "\n"
        "Live flight tracking on a map.\n"
        "\n"
        "Options:\n"
        "  --service URL            base URL of the service; sets every host below from it\n"
        "                           (also SKYVANE_SERVICE_URL, or \"service\" in the config file)\n"
        "  --app-api-url URL        application API base (ends in \"/\")\n"
        "  --web-api-url URL        web API endpoint (\".../api.php\")\n"
        "  --flight-status-url URL  flight-status host\n"
        "  --account-url URL        account host (ends in \"/\")\n"
        "  --website-url URL        public web site\n"
        "  --forum-url URL          forum\n"
        "  --alert-server-url URL   alert server base (ends in \"/\")\n"
        "  --map-tiles-standard URL tile URL template ({x}, {y}, {z}) for the standard map; likewise\n"
        "  --map-tiles-satellite URL, --map-tiles-hybrid URL, --map-tiles-terrain URL\n"
        "                           (default: the offline map shipped with Skyvane)\n"
        "  --idiom phone|tablet     play a phone or a tablet (default: tablet, or phone in a narrow window)\n"
        "  --provider 0|1           map provider for this run: 0 the platform map, 1 the vector map\n"
        "  --data-dir DIR           keep settings, stores and caches under DIR\n"
        "  --location LAT,LON       a fixed position for this machine (also SKYVANE_LOCATION)\n"
        "  --location-nmea FILE     replay the positions of an NMEA file (also SKYVANE_LOCATION_NMEA);\n"
        "                           without either, GeoClue where it runs\n"
        "  --shortcut NAME          OpenSearch, OpenAR or OpenNearbyPlanes\n"
        "  --search-provider        answer the desktop search only, without a window\n"
        "  --hand-over              only give the LINK or shortcut to a running Skyvane (exit 3 when\n"
        "                           none runs)\n"
        "  LINK                     svskyvane://... or a web link to /flight/... or /airport/...\n"
        "\n"
        "With Skyvane already running, a LINK or --shortcut goes to the running window.\n"
        "  --help                   show this text\n"
        "\n"
        "Plain http is accepted only for loopback hosts. Ctrl+Shift+M sends a memory warning.\n");
}
