#include "SkyvaneOptions.h"

#include <QCoreApplication>

namespace {
// Options that take a value and belong to the service configuration.
const QStringList kServiceOptions = {QStringLiteral("--service"),           QStringLiteral("--app-api-url"),
                                     QStringLiteral("--web-api-url"),       QStringLiteral("--flight-status-url"),
                                     QStringLiteral("--account-url"),       QStringLiteral("--website-url"),
                                     QStringLiteral("--forum-url"),         QStringLiteral("--alert-server-url")};
// Options that take a value and belong to the base-map configuration.
const QStringList kBaseMapOptions = {QStringLiteral("--map-tiles-standard"), QStringLiteral("--map-tiles-satellite"),
                                     QStringLiteral("--map-tiles-hybrid"), QStringLiteral("--map-tiles-terrain")};
} // namespace

SkyvaneOptions SkyvaneOptions::parse(const QStringList& arguments)
{
    SkyvaneOptions options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString name = arguments.at(i);
        QString value;
        bool hasInlineValue = false;
        if (const qsizetype equals = name.indexOf(QLatin1Char('=')); name.startsWith(QLatin1String("--")) && equals > 0) {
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
            if (value == QLatin1String("0") || value == QLatin1String("1"))
                options.provider = value.toLongLong();
            else
                options.problem = QStringLiteral("--provider takes 0 or 1, not \"%1\"").arg(value);
        } else if (name == QLatin1String("--data-dir")) {
            if (!takeValue())
                return options;
            options.dataDirectory = value;
        } else if (kServiceOptions.contains(name) || kBaseMapOptions.contains(name)) {
            if (!takeValue())
                return options;
        } else if (name.startsWith(QLatin1String("--"))) {
            options.problem = QStringLiteral("unknown option %1").arg(name);
        } else if (name.startsWith(QLatin1Char('-'))) {
            // Qt's own options (-platform xcb, -style …) are left to QApplication, with their value.
            if (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1Char('-')))
                ++i;
        }
        if (!options.problem.isEmpty())
            return options;
    }
    return options;
}

QString SkyvaneOptions::helpText()
{
    return QStringLiteral(
        "Usage: skyvane [options]\n"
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
        "  --help                   show this text\n"
        "\n"
        "Plain http is accepted only for loopback hosts. Ctrl+Shift+M sends a memory warning.\n");
}
