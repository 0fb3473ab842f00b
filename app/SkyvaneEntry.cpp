#include "SkyvaneEntry.h"

#include <Platform/Device/SearchableIndex.h>
#include <Platform/Device/ShellSearchProvider.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/Bundle.h>
#include <Platform/UI/Application.h>
#include <Platform/UI/SingleInstance.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QLoggingCategory>
#include <QProcess>
#include <QTextStream>
#include <QTimer>

Q_LOGGING_CATEGORY(lcEntry, "skyvane.application.entry")

namespace SkyvaneEntry {

namespace {
// A provider started only for the desktop search goes once nothing asked it for this long.
constexpr int kSearchProviderIdleMilliseconds = 60000;
} // namespace

std::optional<int> handOverToRunningInstance(
    sv::SingleInstance& instance, const std::optional<sv::OutsideRequest>& request, QTextStream& err)
{
    switch (instance.claim()) {
    case sv::SingleInstance::Role::Primary:
        return std::nullopt;
    case sv::SingleInstance::Role::Failed:
        err << "skyvane: cannot tell whether Skyvane already runs; starting anyway\n";
        err.flush();
        return std::nullopt;
    case sv::SingleInstance::Role::Secondary:
        break;
    }
    const std::optional<bool> answer = instance.send(request.value_or(sv::OutsideRequest::activate()).toJson());
    if (!answer) {
        err << "skyvane: the running Skyvane did not answer\n";
        return 1;
    }
    if (!*answer) {
        err << "skyvane: the running Skyvane could not open that\n";
        return 1;
    }
    return 0;
}

void useNamesAndFolders(const SkyvaneOptions& options)
{
    QCoreApplication::setApplicationName(QStringLiteral("Skyvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tarnwick"));
    if (!options.dataDirectory.isEmpty())
        sv::ApplicationPaths::setRootForTesting(options.dataDirectory);
}

int handOverOnly(int& argc, char** argv, const SkyvaneOptions& options)
{
    QCoreApplication app(argc, argv);
    useNamesAndFolders(options);
    const std::optional<sv::OutsideRequest> request = options.outsideRequest(sv::Bundle::bundleIdentifier());
    sv::SingleInstance instance(sv::ApplicationPaths::preferences());
    QTextStream err(stderr);
    switch (instance.claim()) {
    case sv::SingleInstance::Role::Primary:
        // Nobody holds it: let go at once, for the run that is about to start.
        return kNoneRunningStatus;
    case sv::SingleInstance::Role::Failed:
        err << "skyvane: cannot tell whether Skyvane already runs\n";
        return 1;
    case sv::SingleInstance::Role::Secondary:
        break;
    }
    const std::optional<bool> answer = instance.send(request.value_or(sv::OutsideRequest::activate()).toJson());
    if (!answer || !*answer) {
        err << (answer ? "skyvane: the running Skyvane could not open that\n"
                       : "skyvane: the running Skyvane did not answer\n");
        return 1;
    }
    return 0;
}

void serveRequests(
    sv::SingleInstance& instance, sv::Application& application, const std::optional<sv::OutsideRequest>& request)
{
    instance.setHandler([&application](const QByteArray& message) {
        const std::optional<sv::OutsideRequest> received = sv::OutsideRequest::fromJson(message);
        if (!received) {
            qCWarning(lcEntry) << "Ignored a request that is not one";
            return false;
        }
        return application.handleOutsideRequest(*received);
    });
    if (request) {
        // After the launch has built the screens, as the phone opens a launch URL.
        QTimer::singleShot(0, &application, [&application, request] { application.handleOutsideRequest(*request); });
    }
}

int runSearchProviderService(int& argc, char** argv, const SkyvaneOptions& options)
{
    QCoreApplication app(argc, argv);
    useNamesAndFolders(options);

    sv::ShellSearchProvider provider(sv::SearchableIndex::defaultSearchableIndex());
    provider.setIconName(sv::Bundle::bundleIdentifier());
    const QString key = sv::ApplicationPaths::preferences();
    const QStringList dataArguments = options.dataDirectory.isEmpty()
        ? QStringList()
        : QStringList { QStringLiteral("--data-dir"), options.dataDirectory };
    const auto hand = [key, dataArguments](const sv::OutsideRequest& request, const QStringList& arguments) {
        // The running window takes it; with none, a new one starts with it.
        const sv::SingleInstance running(key);
        if (running.send(request.toJson()).has_value())
            return;
        if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), dataArguments + arguments))
            qCWarning(lcEntry) << "Could not start Skyvane";
    };
    provider.setActivateHandler([hand](const sv::SearchableItem& item) {
        sv::UserActivity activity;
        activity.activityType = QString::fromLatin1(sv::UserActivity::kSearchableItemActionType);
        activity.userInfo.insert(
            QString::fromLatin1(sv::UserActivity::kSearchableItemActivityIdentifier), item.uniqueIdentifier);
        hand(sv::OutsideRequest::userActivity(activity), { item.uniqueIdentifier });
    });
    provider.setLaunchSearchHandler([hand](const QStringList&) {
        hand(sv::OutsideRequest::shortcut(sv::Bundle::bundleIdentifier() + QStringLiteral(".OpenSearch")),
            { QStringLiteral("--shortcut"), QStringLiteral("OpenSearch") });
    });
    if (!provider.registerOn(
            QDBusConnection::sessionBus(), QString::fromLatin1(sv::ShellSearchProvider::kBusName), false, true)
        || !provider.ownsBusName())
        return 0;

    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(kSearchProviderIdleMilliseconds);
    QObject::connect(&idle, &QTimer::timeout, &app, &QCoreApplication::quit);
    QObject::connect(&provider, &sv::ShellSearchProvider::used, &idle, qOverload<>(&QTimer::start));
    QObject::connect(&provider, &sv::ShellSearchProvider::busNameLost, &app, &QCoreApplication::quit);
    idle.start();
    return QCoreApplication::exec();
}

} // namespace SkyvaneEntry
