#include "SkyvaneOptions.h"
#include "SkyvaneStartup.h"
#include "TARNAppDelegate.h"

#include <Platform/Map/MapView.h>
#include <Platform/UI/Application.h>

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

    QSurfaceFormat::setDefaultFormat(sv::MapView::defaultSurfaceFormat());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skyvane"));
    QApplication::setOrganizationName(QStringLiteral("Tarnwick"));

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
    return QApplication::exec();
}
