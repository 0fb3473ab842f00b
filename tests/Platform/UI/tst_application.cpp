#include <Platform/UI/Application.h>
#include <Platform/UI/TextField.h>
#include <Platform/UI/Window.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QPushButton>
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

// An application whose window is on show, not yet launched.
struct ShownApplication {
    RecordingDelegate delegate;
    Application application { &delegate };
    QWidget window;

    ShownApplication()
    {
        application.watchWindow(&window);
        window.show();
    }
    // Launches once the window is on screen and forgets the launch's calls.
    bool launch()
    {
        if (!QTest::qWaitForWindowActive(&window) || !application.launch())
            return false;
        delegate.calls.clear();
        return true;
    }
};

// The user clicks into another program's window.
bool giveTheKeyboardTo(QWidget& other)
{
    other.show();
    other.activateWindow();
    return QTest::qWaitForWindowActive(&other);
}
} // namespace

class TestApplication : public QObject {
    Q_OBJECT

private slots:
    void windowEventsDriveTheDelegate()
    {
        ShownApplication shown;
        QCOMPARE(Application::shared(), &shown.application);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        QVERIFY(shown.application.launch({ { QStringLiteral("key"), QStringLiteral("value") } }));
        QCOMPARE(shown.delegate.calls, (QStringList { "launch:value", "active" }));
        QCOMPARE(shown.application.applicationState(), Application::State::Active);

        shown.delegate.calls.clear();
        sendWindowState(&shown.window, Qt::WindowMinimized);
        QCOMPARE(shown.application.applicationState(), Application::State::Background);
        sendWindowState(&shown.window, Qt::WindowNoState);
        QCOMPARE(shown.delegate.calls, (QStringList { "resign", "background", "foreground", "active" }));
        QCOMPARE(shown.application.applicationState(), Application::State::Active);

        shown.delegate.calls.clear();
        shown.window.hide();
        QCOMPARE(shown.application.applicationState(), Application::State::Background);
        shown.window.show();
        QTRY_COMPARE(shown.application.applicationState(), Application::State::Active);
        QCOMPARE(shown.delegate.calls, (QStringList { "resign", "background", "foreground", "active" }));

        shown.delegate.calls.clear();
        shown.application.simulateMemoryWarning();
        QCOMPARE(shown.delegate.calls, QStringList { "memory" });
    }

    // A live map is watched beside other windows: the keyboard going elsewhere is no reason to
    // stop it, nor its return a reason to start anew.
    void aShownWindowWithoutFocusStaysActive()
    {
        ShownApplication shown;
        QVERIFY(shown.launch());
        QWidget other;
        QVERIFY(giveTheKeyboardTo(other));
        QVERIFY(!shown.window.isActiveWindow());
        QVERIFY(giveTheKeyboardTo(shown.window));
        QCOMPARE(shown.application.applicationState(), Application::State::Active);
        QCOMPARE(shown.delegate.calls, QStringList());
    }

    void aWindowComingForwardHandsNoFieldTheKeyboard()
    {
        Window window;
        window.resize(300, 200);
        auto* field = new TextField(&window);
        field->setGeometry(10, 10, 200, 30);
        int began = 0;
        QObject context;
        field->addTarget(&context, ControlEvent::EditingDidBegin, [&](Control*) { ++began; });
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // What held the keyboard is gone (a closed screen): nothing holds it now.
        auto* holder = new QPushButton(&window);
        holder->show();
        holder->setFocus();
        QVERIFY(holder->hasFocus());
        delete holder;
        QVERIFY(!window.focusWidget());
        began = 0;
        QWidget other;
        QVERIFY(giveTheKeyboardTo(other));
        QVERIFY(giveTheKeyboardTo(window));
        QVERIFY(!field->isEditing());
        QCOMPARE(began, 0);
    }

    void aLockedScreenSendsTheApplicationToTheBackground_data()
    {
        QTest::addColumn<QString>("service");
        QTest::newRow("freedesktop") << QStringLiteral("org.freedesktop.ScreenSaver");
        QTest::newRow("GNOME") << QStringLiteral("org.gnome.ScreenSaver");
    }

    void aLockedScreenSendsTheApplicationToTheBackground()
    {
        QFETCH(QString, service);
        ShownApplication shown;
        QVERIFY(shown.launch());
        // The desktop's screen saver, as another program on the session bus.
        QDBusConnection desktop = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("desktop"));
        QVERIFY2(desktop.isConnected(), "no D-Bus session: run the tests under scripts/headless.sh");
        const QString path = QLatin1Char('/') + QString(service).replace(QLatin1Char('.'), QLatin1Char('/'));
        const auto announce = [&](bool locked) {
            QDBusMessage signal = QDBusMessage::createSignal(path, service, QStringLiteral("ActiveChanged"));
            signal << locked;
            QVERIFY(desktop.send(signal));
        };
        announce(true);
        QTRY_COMPARE(shown.application.applicationState(), Application::State::Background);
        QCOMPARE(shown.delegate.calls, (QStringList { "resign", "background" }));
        announce(false);
        QTRY_COMPARE(shown.application.applicationState(), Application::State::Active);
        QCOMPARE(shown.delegate.calls, (QStringList { "resign", "background", "foreground", "active" }));
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
    }

    void controlQQuitsThroughWillTerminate()
    {
        ShownApplication shown;
        QVERIFY(shown.launch());
        QTest::keyClick(&shown.window, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(shown.delegate.calls, (QStringList { "resign", "terminate" }));
        // Quitting again terminates nothing twice.
        shown.application.quit();
        QCOMPARE(shown.delegate.calls, (QStringList { "resign", "terminate" }));
    }
};

QTEST_MAIN(TestApplication)
#include "tst_application.moc"
