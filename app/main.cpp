#include "SkyvaneEntry.h"
#include "SkyvaneOptions.h"
#include "TARNAppDelegate.h"

#include <Application/TARNSettingsManager.h>
#include <Platform/Device/LocationConfiguration.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/Bundle.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Map/BaseMapConfiguration.h>
#include <Platform/Map/MapView.h>
#include <Platform/UI/Application.h>
#include <Platform/UI/SingleInstance.h>
#include <Platform/UI/Window.h>

#include <QApplication>
#include <QSurfaceFormat>
#include <QTextStream>

#include <malloc.h>

int main(int argc, char* argv[])
{
    // With a GL widget in the window every widget repaint copies the whole window image;
    // glibc's default trimming turns that into thousands of page faults per frame.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);

    // Help and unusable options need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const SkyvaneOptions options = SkyvaneOptions::parse(arguments);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (options.help) {
        out << SkyvaneOptions::helpText();
        return 0;
    }
    if (!options.problem.isEmpty()) {
        err << "skyvane: " << options.problem << "\n\n" << SkyvaneOptions::helpText();
        return 2;
    }
    if (options.searchProvider)
        return SkyvaneEntry::runSearchProviderService(argc, argv, options);
    if (options.handOverOnly)
        return SkyvaneEntry::handOverOnly(argc, argv, options);

    QSurfaceFormat::setDefaultFormat(sv::MapView::defaultSurfaceFormat());
    QApplication app(argc, argv);
    SkyvaneEntry::useNamesAndFolders(options);

    // A link or shortcut for a Skyvane that already runs goes to it; this process then ends.
    const std::optional<sv::OutsideRequest> request = options.outsideRequest(sv::Bundle::bundleIdentifier());
    sv::SingleInstance instance(sv::ApplicationPaths::preferences());
    if (const std::optional<int> status = SkyvaneEntry::handOverToRunningInstance(instance, request, err))
        return *status;

    if (const auto problem = sv::ServiceConfiguration::shared().configure(QApplication::arguments())) {
        err << "skyvane: " << *problem << "\n";
        return 2;
    }
    sv::BaseMapConfiguration::shared().configure(QApplication::arguments());
    if (const auto problem = sv::LocationConfiguration::shared().configure(QApplication::arguments())) {
        err << "skyvane: " << *problem << "\n";
        return 2;
    }
    if (!sv::MapView::canCreate()) {
        err << "skyvane: the map needs OpenGL, which the \"" << QGuiApplication::platformName()
            << "\" platform does not offer\n";
        return 1;
    }
    sv::Window::setForcedIdiom(options.idiom);
    if (options.provider)
        // For this run only: the stored setting stays as the user chose it.
        TARNSettingsManager::sharedInstance().setMapProvider(*options.provider);

    TARNAppDelegate delegate;
    sv::Application application(&delegate);
    application.launch();
    SkyvaneEntry::serveRequests(instance, application, request);
    return QApplication::exec();
}
