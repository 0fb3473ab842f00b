#include "MenuAndAccountLaunch.h"
#include "SkyvaneEntry.h"
#include "SkyvaneOptions.h"
#include "SkyvaneStartup.h"
#include "TARNAppDelegate.h"

#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/Bundle.h>
#include <Platform/Map/MapView.h>
#include <Platform/UI/Application.h>
#include <Platform/UI/SingleInstance.h>

#include <QApplication>
#include <QSurfaceFormat>
#include <QTextStream>

#include <malloc.h>
#include <unistd.h>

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
    // The in-application web pages: the web engine shares the GL contexts of the window, and
    // runs without its sandbox only as root, where the sandbox refuses to start at all.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The map asks for OpenGL ES contexts, which the web engine's own GPU process cannot make on a
    // desktop GL display (it crashes); its pages are drawn in software instead.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QApplication app(argc, argv);
    SkyvaneEntry::useNamesAndFolders(options);
    // Before anything is kept there, the instance's claim included.
    if (const auto problem = SkyvaneStartup::dataFolderProblem(options)) {
        SkyvaneStartup::reportProblem(problem->message);
        return problem->exitStatus;
    }

    // A link or shortcut for a Skyvane that already runs goes to it; this process then ends.
    const std::optional<sv::OutsideRequest> request = options.outsideRequest(sv::Bundle::bundleIdentifier());
    sv::SingleInstance instance(sv::ApplicationPaths::preferences());
    if (const std::optional<int> status = SkyvaneEntry::handOverToRunningInstance(instance, request, err))
        return *status;

    if (const auto problem = SkyvaneStartup::prepare(options, QApplication::arguments())) {
        SkyvaneStartup::reportProblem(problem->message);
        return problem->exitStatus;
    }
    if (!sv::MapView::canCreate()) {
        SkyvaneStartup::reportProblem(QStringLiteral("the map needs OpenGL, which the \"%1\" platform does not offer")
                                          .arg(QGuiApplication::platformName()));
        return 1;
    }

    TARNAppDelegate delegate;
    sv::Application application(&delegate);
    application.launch();
    showIntroOnFirstLaunch(delegate);
    SkyvaneEntry::serveRequests(instance, application, request);
    return QApplication::exec();
}
