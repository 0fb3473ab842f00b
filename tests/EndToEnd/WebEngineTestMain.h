#pragma once

// The start of a test program whose application shows web pages: set up as the application sets
// itself up, for the web engine to run beside the map.

#include <Platform/Map/MapView.h>

#include <QApplication>
#include <QSurfaceFormat>
#include <QTest>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The web engine's own (uninstrumented) code frees some objects with another size than they
// were made with; everything else stays checked.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif

template <typename Test> int runWebEngineTest(int argc, char* argv[])
{
    // As the application does: the web engine shares GL contexts, and runs unsandboxed as root.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The map asks for OpenGL ES contexts, which the web engine's own GPU process cannot make on a
    // desktop GL display (it crashes); its pages are drawn in software instead.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QSurfaceFormat::setDefaultFormat(sv::MapView::defaultSurfaceFormat());
    QApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}
