// skyvane-reference-service: the maker's web services on 127.0.0.1, answered from a deterministic
// simulation of world air traffic. Prints the base URL it listens on; stops on SIGTERM or SIGINT.

#include "ReferenceService.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int signalPipe[2] = { -1, -1 };

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

QString defaultResourcesDir()
{
    const QByteArray fromEnvironment = qgetenv("SKYVANE_RESOURCES_DIR");
    if (!fromEnvironment.isEmpty())
        return QString::fromLocal8Bit(fromEnvironment);
    return QStringLiteral(SKYVANE_SOURCE_RESOURCES_DIR);
}

bool readInteger(const QCommandLineParser& parser, const QString& name, qint64 min, qint64 max, qint64& value)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const qint64 number = parser.value(name).toLongLong(&ok);
    if (!ok || number < min || number > max) {
        std::fprintf(stderr, "skyvane-reference-service: --%s must be a whole number from %lld to %lld\n",
            qPrintable(name), static_cast<long long>(min), static_cast<long long>(max));
        return false;
    }
    value = number;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Pictures are drawn with QPainter text, which needs a GUI application but never a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("skyvane-reference-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in for Skyvane's web services, on 127.0.0.1."));
    parser.addHelpOption();
    parser.addOptions({
        { QStringLiteral("port"), QStringLiteral("Port to listen on; 0 picks a free one (default 0)."),
            QStringLiteral("port") },
        { QStringLiteral("aircraft"), QStringLiteral("About how many aircraft a live poll lists (default 12000)."),
            QStringLiteral("count") },
        { QStringLiteral("seed"), QStringLiteral("Seed of the simulation (default 1)."), QStringLiteral("seed") },
        { QStringLiteral("time"), QStringLiteral("Fix the server clock at this many seconds since 1970."),
            QStringLiteral("seconds") },
        { QStringLiteral("clock-offset"), QStringLiteral("Run the server clock this many seconds from the real one."),
            QStringLiteral("seconds") },
        { QStringLiteral("resources"), QStringLiteral("Folder of the metadata files (default: the bundle)."),
            QStringLiteral("dir") },
        { QStringLiteral("airports"),
            QStringLiteral("Airports file to fly between (default: <resources>/airports.json)."),
            QStringLiteral("file") },
        { QStringLiteral("metadata-version"), QStringLiteral("Version announced for every metadata file (default 0)."),
            QStringLiteral("n") },
        { QStringLiteral("message-id"), QStringLiteral("Id of the server message to announce (default 0: none)."),
            QStringLiteral("n") },
        { QStringLiteral("latest-version"), QStringLiteral("Application version to announce (default 0: none)."),
            QStringLiteral("n") },
        { QStringLiteral("data"),
            QStringLiteral("SQLite file of accounts, devices and alerts (default: in the user's data folder)."),
            QStringLiteral("file") },
        { QStringLiteral("password-iterations"),
            QStringLiteral("PBKDF2 rounds of new password hashes (default 600000; lower only for tests)."),
            QStringLiteral("n") },
        { QStringLiteral("faults"),
            QStringLiteral("Make a share of replies go wrong: malformed, slow, huge, refused, reset, status, share=F, "
                           "path=P, slow=S (off by default)."),
            QStringLiteral("list") },
        { QStringLiteral("placeholders"),
            QStringLiteral(
                "Write \"z.NO-REG\", \"z.NO-<hex>\" and empty flight numbers in live rows instead of null.") },
    });
    parser.process(app);

    refsvc::ServiceOptions options;
    qint64 port = 0, aircraft = options.simulation.aircraftCount, seed = 1, fixedTime = -1, offset = 0;
    qint64 metadataVersion = 0, messageId = 0, latestVersion = 0, iterations = options.passwordIterations;
    if (!readInteger(parser, QStringLiteral("port"), 0, 65535, port)
        || !readInteger(parser, QStringLiteral("aircraft"), 1, 100000, aircraft)
        || !readInteger(parser, QStringLiteral("seed"), 0, std::numeric_limits<qint64>::max(), seed)
        || !readInteger(parser, QStringLiteral("time"), 0, qint64(1) << 40, fixedTime)
        || !readInteger(parser, QStringLiteral("clock-offset"), -(qint64(1) << 36), qint64(1) << 36, offset)
        || !readInteger(
            parser, QStringLiteral("metadata-version"), 0, std::numeric_limits<qint64>::max(), metadataVersion)
        || !readInteger(parser, QStringLiteral("message-id"), 0, std::numeric_limits<qint64>::max(), messageId)
        || !readInteger(parser, QStringLiteral("latest-version"), 0, std::numeric_limits<qint64>::max(), latestVersion)
        || !readInteger(parser, QStringLiteral("password-iterations"), 1000, 10000000, iterations))
        return 2;
    options.simulation.aircraftCount = int(aircraft);
    options.simulation.seed = quint64(seed);
    if (parser.isSet(QStringLiteral("time")))
        options.fixedTime = fixedTime;
    options.clockOffset = offset;
    options.metadataVersion = metadataVersion;
    options.messageId = messageId;
    options.latestVersion = latestVersion;
    options.placeholderIdentifiers = parser.isSet(QStringLiteral("placeholders"));
    options.passwordIterations = int(iterations);
    if (parser.isSet(QStringLiteral("faults"))) {
        options.faults = parser.value(QStringLiteral("faults"));
        if (const auto problem = refsvc::FaultInjector().configure(options.faults)) {
            std::fprintf(stderr, "skyvane-reference-service: --faults: %s\n", qPrintable(*problem));
            return 2;
        }
    }
    options.dataFile = parser.isSet(QStringLiteral("data"))
        ? parser.value(QStringLiteral("data"))
        : QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
              .filePath(QStringLiteral("reference-service.sqlite"));
    options.resourcesDir
        = parser.isSet(QStringLiteral("resources")) ? parser.value(QStringLiteral("resources")) : defaultResourcesDir();
    const QString airportsPath = parser.isSet(QStringLiteral("airports"))
        ? parser.value(QStringLiteral("airports"))
        : QDir(options.resourcesDir).filePath(QStringLiteral("airports.json"));

    refsvc::ReferenceData data;
    QString problem;
    if (!data.loadAirports(airportsPath, &problem)) {
        std::fprintf(stderr, "skyvane-reference-service: %s\n", qPrintable(problem));
        return 1;
    }
    refsvc::ReferenceService service(data, options);
    service.warmUp();
    if (!service.listen(QHostAddress::LocalHost, quint16(port))) {
        std::fprintf(stderr, "skyvane-reference-service: cannot listen on port %lld\n", static_cast<long long>(port));
        return 1;
    }

    if (::pipe(signalPipe) != 0)
        return 1;
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        [[maybe_unused]] const ssize_t bytes = ::read(signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    std::printf("Skyvane reference service: %d aircraft slots, %zu airports, listening on %s\n",
        service.simulation().slotCount(), data.airports().size(), qPrintable(service.baseUrl().toString()));
    std::fflush(stdout);
    const int status = app.exec();
    std::printf("Skyvane reference service stopped\n");
    return status;
}
