#include <Platform/UI/Application.h>

#include <QTest>
#include <QWidget>
#include <QWindowStateChangeEvent>

using namespace sv;

namespace {
class RecordingDelegate : public ApplicationDelegate {
public:
    QStringList calls;
    bool didFinishLaunchingWithOptions(const QVariantMap& options) override
    {
        calls << QStringLiteral("launch:%1").arg(options.value(QStringLiteral("key")).toString());
        return true;
    }
    void applicationDidBecomeActive() override { calls << QStringLiteral("active"); }
    void applicationWillResignActive() override { calls << QStringLiteral("resign"); }
    void applicationWillEnterForeground() override { calls << QStringLiteral("foreground"); }
    void applicationDidEnterBackground() override { calls << QStringLiteral("background"); }
    void applicationWillTerminate() override { calls << QStringLiteral("terminate"); }
    void applicationDidReceiveMemoryWarning() override { calls << QStringLiteral("memory"); }
};

void sendWindowState(QWidget* window, Qt::WindowStates state)
{
    const Qt::WindowStates old = window->windowState();
    window->setWindowState(state);
    QWindowStateChangeEvent event(old);
    QCoreApplication::sendEvent(window, &event);
}
} // namespace

class TestApplication : public QObject {
    Q_OBJECT

private slots:
    void windowEventsDriveTheDelegate()
    {
        RecordingDelegate delegate;
        Application application(&delegate);
        QCOMPARE(Application::shared(), &application);
        QWidget window;
        application.watchWindow(&window);

        QVERIFY(application.launch({ { QStringLiteral("key"), QStringLiteral("value") } }));
        QCOMPARE(delegate.calls, (QStringList { "launch:value", "active" }));
        QCOMPARE(application.applicationState(), Application::State::Active);

        delegate.calls.clear();
        QEvent deactivate(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(&window, &deactivate);
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&window, &activate);
        // A repeated activation is not a second becoming active.
        QCoreApplication::sendEvent(&window, &activate);
        QCOMPARE(delegate.calls, (QStringList { "resign", "active" }));

        delegate.calls.clear();
        sendWindowState(&window, Qt::WindowMinimized);
        QCOMPARE(application.applicationState(), Application::State::Background);
        sendWindowState(&window, Qt::WindowNoState);
        QCoreApplication::sendEvent(&window, &activate);
        QCOMPARE(delegate.calls, (QStringList { "resign", "background", "foreground", "active" }));

        delegate.calls.clear();
        application.simulateMemoryWarning();
        QCOMPARE(delegate.calls, QStringList { "memory" });
    }

    void controlQQuitsThroughWillTerminate()
    {
        RecordingDelegate delegate;
        Application application(&delegate);
        QWidget window;
        application.watchWindow(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(application.launch());
        delegate.calls.clear();

        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(delegate.calls, (QStringList { "resign", "terminate" }));
        // Quitting again terminates nothing twice.
        application.quit();
        QCOMPARE(delegate.calls, (QStringList { "resign", "terminate" }));
    }
};

QTEST_MAIN(TestApplication)
#include "tst_application.moc"
