#include <TARNUI/TARNBaseViewController.h>
#include <TARNUI/TARNNavigationController.h>

#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/UI/Window.h>

#include <QTest>

using namespace sv;

class TestBaseScreens : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Window> window;
    TARNNavigationController* navigation = nullptr;

    void pushThree()
    {
        navigation->pushViewController(new TARNBaseViewController, false);
        navigation->pushViewController(new TARNBaseViewController, false);
        QCOMPARE(navigation->viewControllers().size(), 3);
    }

private slots:
    void init()
    {
        window = std::make_unique<Window>();
        window->resize(1024, 768);
        navigation = new TARNNavigationController(new TARNBaseViewController);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
    }

    void cleanup() { window.reset(); }

    void popToRootOnAStackOfOneRunsTheBlockAtOnce()
    {
        int runs = 0;
        navigation->popToRootViewControllerAnimated(true, [&] { ++runs; });
        QCOMPARE(runs, 1);
        QVERIFY(!navigation->popToRootCompletionBlock());
        navigation->popToRootViewControllerAnimated(true, {});
    }

    void popToRootRunsTheBlockOnceWhenTheRootIsShown_data()
    {
        QTest::addColumn<bool>("animated");
        QTest::newRow("still") << false;
        QTest::newRow("sliding") << true;
    }

    void popToRootRunsTheBlockOnceWhenTheRootIsShown()
    {
        QFETCH(bool, animated);
        pushThree();
        ViewController* root = navigation->viewControllers().first();
        int runs = 0;
        bool rootOnTopWhenRun = false;
        navigation->popToRootViewControllerAnimated(animated, [&] {
            ++runs;
            rootOnTopWhenRun = navigation->topViewController() == root && root->view()->isVisible();
        });
        QTRY_COMPARE(runs, 1);
        QVERIFY(rootOnTopWhenRun);
        QVERIFY(!navigation->popToRootCompletionBlock());
        // Showing the root again later runs nothing more.
        navigation->pushViewController(new TARNBaseViewController, false);
        navigation->popViewControllerAnimated(false);
        QCOMPARE(runs, 1);
    }

    void aSecondCallReplacesTheWaitingBlock()
    {
        pushThree();
        int first = 0;
        int second = 0;
        navigation->popToRootViewControllerAnimated(true, [&] { ++first; });
        navigation->popToRootViewControllerAnimated(true, [&] { ++second; });
        QTRY_COMPARE(second, 1);
        QCOMPARE(first, 0);
    }

    void aBaseScreenIsVisibleAndObservesOnlyWhileOnScreen()
    {
        class KeyboardScreen : public TARNBaseViewController {
        public:
            int shown = 0;
            void keyboardWasShown(const Notification&) override { ++shown; }
        };
        auto* screen = new KeyboardScreen;
        QCOMPARE(screen->preferredContentSize(), QSize(0, 600));
        QVERIFY(!screen->visible());
        navigation->pushViewController(screen, false);
        QVERIFY(screen->visible());
        NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("UIKeyboardDidShowNotification"));
        QCOMPARE(screen->shown, 1);

        navigation->pushViewController(new TARNBaseViewController, false);
        QVERIFY(!screen->visible());
        NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("UIKeyboardDidShowNotification"));
        QCOMPARE(screen->shown, 1);
    }

    void closeDismissesThePresentedScreen()
    {
        auto* screen = new TARNBaseViewController;
        auto* wrapper = new TARNNavigationController(screen);
        wrapper->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
        bool shown = false;
        navigation->presentViewController(wrapper, false, [&] { shown = true; });
        QTRY_VERIFY(shown);
        screen->closePress();
        QTRY_VERIFY(!navigation->presentedViewController());
    }
};

QTEST_MAIN(TestBaseScreens)
#include "tst_basescreens.moc"
