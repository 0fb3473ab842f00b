#include "SkyvaneStartup.h"

#include "SkyvaneOptions.h"

#include <Application/TARNSettingsManager.h>
#include <Platform/Device/LocationConfiguration.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Map/BaseMapConfiguration.h>
#include <Platform/UI/Window.h>

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace SkyvaneStartup {

std::optional<StartupProblem> dataFolderProblem(const SkyvaneOptions& options)
{
    if (!options.dataDirectory.isEmpty())
        sv::ApplicationPaths::setRootForTesting(options.dataDirectory);
    // Checked before anything writes there: the store, the settings and the caches would
    // each fail on their own, some of them silently.
    if (const auto problem = sv::ApplicationPaths::writableFoldersProblem())
        return StartupProblem { QStringLiteral("Skyvane cannot keep its data there: %1.").arg(*problem), 1 };
    return std::nullopt;
}

std::optional<StartupProblem> prepare(const SkyvaneOptions& options, const QStringList& arguments)
{
    if (auto problem = dataFolderProblem(options))
        return problem;
    if (const auto problem = sv::ServiceConfiguration::shared().configure(arguments))
        return StartupProblem {
            QStringLiteral("Skyvane cannot start with this service configuration: %1.").arg(*problem), 2
        };
    sv::BaseMapConfiguration::shared().configure(arguments);
    if (const auto problem = sv::LocationConfiguration::shared().configure(arguments))
        return StartupProblem {
            QStringLiteral("Skyvane cannot start with this location configuration: %1.").arg(*problem), 2
        };
    sv::Window::setForcedIdiom(options.idiom);
    if (options.provider)
        // For this run only: the stored setting stays as the user chose it.
        TARNSettingsManager::sharedInstance().setMapProvider(*options.provider);
    return std::nullopt;
}

bool dialogsAreSeen()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void reportProblem(const QString& message, bool dialog)
{
    std::fprintf(stderr, "skyvane: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    if (!dialog || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Skyvane"), message, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("startupProblem"));
    box.exec();
}

} // namespace SkyvaneStartup
