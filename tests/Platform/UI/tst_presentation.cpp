#include "RecordingViewController.h"
#include "WaitForScreens.h"

#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/Presentation.h>
#include <Platform/UI/TextField.h>
#include <Platform/UI/Window.h>

#include <QApplication>
#include <QLineEdit>

#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

using namespace sv;

namespace {
class RecordingPopoverDelegate : public PopoverPresentationControllerDelegate {
public:
    QStringList calls;
    ViewController* viewControllerForAdaptivePresentationStyle(
        PopoverPresentationController&, ModalPresentationStyle) override
    {
        calls << QStringLiteral("adapt");
        return nullptr;
    }
    void prepareForPopoverPresentation(PopoverPresentationController&) override { calls << QStringLiteral("prepare"); }
};

// A pane docked at the window's right edge over the full screen, two buttons in it; clicks
// beside it reach the screen under it, or stop at its clear view.
class PaneScreen : public ViewController {
public:
    explicit PaneScreen(bool passes)
        : m_passes(passes)
    {
        setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    }
    bool passesClicksThrough() const override { return m_passes; }
    QWidget* pane = nullptr;

protected:
    void viewDidLoad() override
    {
        pane = new QWidget(view());
        pane->setObjectName(QStringLiteral("pane"));
        pane->setGeometry(649, 0, 375, 768);
        for (const char* title : { "Share", "Close" }) {
            auto* button = new QPushButton(QString::fromLatin1(title), pane);
            button->setFocusPolicy(Qt::StrongFocus);
            button->move(20, title[0] == 'S' ? 20 : 60);
        }
    }

private:
    bool m_passes;
};

// A form: a button, then two text fields. It may give the second the keyboard as it builds
// itself.
class FormScreen : public ViewController {
public:
    explicit FormScreen(bool choosesSecond)
        : m_choosesSecond(choosesSecond)
    {
    }
    TextField* first = nullptr;
    TextField* second = nullptr;

protected:
    void viewDidLoad() override
    {
        auto* button = new QPushButton(QStringLiteral("Help"), view());
        button->setFocusPolicy(Qt::StrongFocus);
        first = new TextField(view());
        first->setGeometry(20, 60, 200, 30);
        second = new TextField(view());
        second->setGeometry(20, 100, 200, 30);
        if (m_choosesSecond)
            second->becomeFirstResponder();
    }

private:
    bool m_choosesSecond;
};

} // namespace

class TestPresentation : public QObject {
    Q_OBJECT

private:
    QStringList log;
    std::unique_ptr<Window> window;
    RecordingViewController* root = nullptr;

    void makeWindow(QSize size)
    {
        window = std::make_unique<Window>();
        window->resize(size);
        root = new RecordingViewController(QStringLiteral("root"), &log);
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        log.clear();
    }

    // As the keyboard types: to the window, which hands the keys to the view holding it.
    void typeIntoWindow(const QByteArray& text)
    {
        for (const char letter : text) {
            QVERIFY(waitfor::windowActive(window.get()));
            QTest::keyClick(window->windowHandle(), letter);
        }
    }

    // A view over the whole of the root's screen that takes the keyboard, as the map does; shown
    // by the caller.
    QWidget* rootMap()
    {
        auto* map = new QWidget(root->view());
        map->setObjectName(QStringLiteral("map"));
        map->setFocusPolicy(Qt::WheelFocus);
        map->setGeometry(root->view()->rect());
        return map;
    }

    // A text field of the root's screen, under whatever is presented.
    TextField* rootField(const QRect& frame)
    {
        auto* field = new TextField(root->view());
        field->setGeometry(frame);
        field->show();
        return field;
    }

    // A field of the root's screen that holds the keyboard, as the user left it; null if it
    // never took it.
    TextField* rootFieldHoldingTheKeyboard()
    {
        TextField* field = rootField(QRect(20, 20, 200, 30));
        if (!QTest::qWaitForWindowActive(window.get()))
            return nullptr;
        field->becomeFirstResponder();
        return QTest::qWaitFor([field] { return field->isEditing(); }) ? field : nullptr;
    }

    // Presents the card over the root's screen, pointing at `source` where it is a popover, and
    // waits until its layer is on show; null if it never was.
    PresentationHost* presentPointingAt(ViewController* card, QWidget* source, bool animated)
    {
        root->presentViewController(card, animated);
        if (PopoverPresentationController* popover = card->popoverPresentationController()) {
            popover->setSourceView(source);
            popover->setSourceRect(source->rect());
        }
        PresentationHost* host = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] { return (host = PresentationHost::hostFor(card)) && host->card() && host->card()->isVisible(); });
        return shown ? host : nullptr;
    }

private slots:
    void cleanup()
    {
        window.reset();
        log.clear();
    }

    void traitsFollowTheWindowSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("forced"); // -1 none, 0 phone, 1 tablet
        QTest::addColumn<UserInterfaceIdiom>("idiom");
        QTest::addColumn<SizeClass>("horizontal");
        QTest::addColumn<SizeClass>("vertical");
        QTest::newRow("desktop window plays a tablet")
            << QSize(1280, 800) << -1 << UserInterfaceIdiom::Pad << SizeClass::Regular << SizeClass::Regular;
        QTest::newRow("narrow window plays a phone")
            << QSize(400, 800) << -1 << UserInterfaceIdiom::Phone << SizeClass::Compact << SizeClass::Regular;
        QTest::newRow("forced phone, portrait")
            << QSize(600, 900) << 0 << UserInterfaceIdiom::Phone << SizeClass::Compact << SizeClass::Regular;
        QTest::newRow("forced phone, landscape")
            << QSize(900, 420) << 0 << UserInterfaceIdiom::Phone << SizeClass::Compact << SizeClass::Compact;
        QTest::newRow("forced tablet, wide")
            << QSize(1024, 768) << 1 << UserInterfaceIdiom::Pad << SizeClass::Regular << SizeClass::Regular;
    }

    void traitsFollowTheWindowSize()
    {
        QFETCH(QSize, size);
        QFETCH(int, forced);
        QFETCH(UserInterfaceIdiom, idiom);
        QFETCH(SizeClass, horizontal);
        QFETCH(SizeClass, vertical);
        const std::optional<UserInterfaceIdiom> force = forced < 0
            ? std::nullopt
            : std::optional(forced == 0 ? UserInterfaceIdiom::Phone : UserInterfaceIdiom::Pad);
        const TraitCollection traits = Window::traitsForSize(size, force);
        QCOMPARE(traits.idiom, idiom);
        QCOMPARE(traits.horizontalSizeClass, horizontal);
        QCOMPARE(traits.verticalSizeClass, vertical);
    }

    void popoverOnRegularWindowPointsAtItsAnchor()
    {
        makeWindow(QSize(1024, 768));
        RecordingPopoverDelegate delegate;
        auto* screen = new RecordingViewController(QStringLiteral("menu"), &log);
        screen->setPreferredContentSize(QSize(0, 400));
        auto* nav = new NavigationController(screen);
        nav->setModalPresentationStyle(ModalPresentationStyle::Popover);
        bool completed = false;
        root->presentViewController(nav, true, [&] { completed = true; });
        const QRect anchor(100, 20, 30, 30);
        nav->popoverPresentationController()->setSourceView(root->view());
        nav->popoverPresentationController()->setSourceRect(anchor);
        nav->popoverPresentationController()->setDelegate(&delegate);
        QTRY_VERIFY(completed);
        QCOMPARE(delegate.calls, QStringList { "prepare" });
        PresentationHost* host = PresentationHost::hostFor(nav);
        QVERIFY(host);
        QCOMPARE(host->placement(), PresentationHost::Placement::Popover);
        const QRect card = host->card()->geometry();
        QVERIFY2(card.top() > anchor.bottom(), "the popover opens below its anchor");
        QVERIFY(card.left() <= anchor.center().x() && card.right() >= anchor.center().x());
        QCOMPARE(card.height(), 400 + NavigationBar::kHeight);
        // A popover leaves the screen under it on show.
        QCOMPARE(log, (QStringList { "menu.willAppear", "menu.didAppear" }));

        // A click outside the card closes it.
        QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(900, 700));
        QTRY_VERIFY(!root->presentedViewController());
    }

    void popoverOnCompactWindowFillsTheWindow()
    {
        makeWindow(QSize(390, 800));
        RecordingPopoverDelegate delegate;
        auto* nav = new NavigationController(new RecordingViewController(QStringLiteral("menu"), &log));
        nav->setModalPresentationStyle(ModalPresentationStyle::Popover);
        bool completed = false;
        root->presentViewController(nav, false, [&] { completed = true; });
        nav->popoverPresentationController()->setSourceView(root->view());
        nav->popoverPresentationController()->setDelegate(&delegate);
        QTRY_VERIFY(completed);
        QCOMPARE(delegate.calls, QStringList { "adapt" });
        PresentationHost* host = PresentationHost::hostFor(nav);
        QCOMPARE(host->placement(), PresentationHost::Placement::FullScreen);
        QCOMPARE(host->card()->geometry(), window->rect());
        // Full screen hides the presenter.
        QCOMPARE(log, (QStringList { "root.willDisappear", "menu.willAppear", "root.didDisappear", "menu.didAppear" }));
    }

    void dismissRunsCallbacksAndCompletionInOrder()
    {
        makeWindow(QSize(1024, 768));
        auto* sheet = new RecordingViewController(QStringLiteral("sheet"), &log);
        sheet->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
        root->presentViewController(sheet, true, [&] { log << QStringLiteral("presented"); });
        QTRY_VERIFY(log.contains(QStringLiteral("presented")));
        QCOMPARE(root->presentedViewController(), sheet);
        QCOMPARE(sheet->presentingViewController(), root);
        log.clear();
        QPointer<ViewController> guard(sheet);
        sheet->dismissViewController(true, [&] { log << QStringLiteral("dismissed"); });
        QTRY_VERIFY(log.contains(QStringLiteral("dismissed")));
        QCOMPARE(log,
            (QStringList {
                "sheet.willDisappear", "root.willAppear", "sheet.didDisappear", "root.didAppear", "dismissed" }));
        QVERIFY(!root->presentedViewController());
        QTRY_VERIFY(guard.isNull());
    }

    // What waits on a screen's arrival (a test, before it clicks) hears of it from the window:
    // moving from the request until the completion, while a stack in it pushes, and while it goes.
    void theWindowIsInTransitionUntilItsScreensComeToRest()
    {
        makeWindow(QSize(1024, 768));
        QVERIFY(!window->isInTransition());
        auto* nav = new NavigationController(new RecordingViewController(QStringLiteral("first"), &log));
        nav->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
        bool presented = false;
        root->presentViewController(nav, true, [&] { presented = true; });
        QVERIFY(window->isInTransition()); // its transition begins on the next turn
        QTRY_VERIFY(presented || !window->isInTransition());
        QVERIFY(presented);
        QVERIFY(!window->isInTransition());

        nav->pushViewController(new RecordingViewController(QStringLiteral("second"), &log), true);
        QVERIFY(window->isInTransition());
        QTRY_VERIFY(!window->isInTransition());
        QCOMPARE(nav->topViewController()->appearanceState(), ViewController::AppearanceState::Appeared);

        bool dismissed = false;
        nav->dismissViewController(true, [&] { dismissed = true; });
        QVERIFY(window->isInTransition());
        QTRY_VERIFY(dismissed || !window->isInTransition());
        QVERIFY(dismissed);
        QVERIFY(!window->isInTransition());
    }

    void formSheetIsCentredOnRegularAndFullOnCompact_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<PresentationHost::Placement>("placement");
        QTest::newRow("regular") << QSize(1024, 768) << PresentationHost::Placement::Sheet;
        QTest::newRow("compact") << QSize(390, 800) << PresentationHost::Placement::FullScreen;
    }

    void formSheetIsCentredOnRegularAndFullOnCompact()
    {
        QFETCH(QSize, size);
        QFETCH(PresentationHost::Placement, placement);
        makeWindow(size);
        auto* sheet = new RecordingViewController(QStringLiteral("sheet"), &log);
        sheet->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
        bool done = false;
        root->presentViewController(sheet, false, [&] { done = true; });
        QTRY_VERIFY(done);
        PresentationHost* host = PresentationHost::hostFor(sheet);
        QCOMPARE(host->placement(), placement);
        QCOMPARE(host->card()->geometry().center(), window->rect().center());
    }

    void overCurrentContextCoversTheWindowAndKeepsThePresenterOnScreen()
    {
        makeWindow(QSize(1024, 768));
        auto* card = new RecordingViewController(QStringLiteral("card"), &log);
        card->setModalPresentationStyle(ModalPresentationStyle::OverCurrentContext);
        bool done = false;
        root->presentViewController(card, false, [&] { done = true; });
        QTRY_VERIFY(done);
        PresentationHost* host = PresentationHost::hostFor(card);
        QCOMPARE(host->placement(), PresentationHost::Placement::OverContext);
        QCOMPARE(host->card()->geometry(), window->rect());
        // Where the card is clear the screen under it shows: it stays appeared.
        QVERIFY(!host->card()->autoFillBackground());
        QCOMPARE(root->appearanceState(), ViewController::AppearanceState::Appeared);
        QVERIFY(root->view()->isVisible());
        QVERIFY(!log.contains(QStringLiteral("root.willDisappear")));
    }

    void secondPresentationWhilePresentingIsRefused()
    {
        makeWindow(QSize(1024, 768));
        auto* first = new RecordingViewController(QStringLiteral("first"), &log);
        root->presentViewController(first, false);
        QPointer<ViewController> second = new RecordingViewController(QStringLiteral("second"), &log);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("already presenting")));
        root->presentViewController(second, false);
        QCOMPARE(root->presentedViewController(), first);
        QTRY_VERIFY(second.isNull());
    }

    void alertActionRunsItsHandlerAfterTheAlertHasGone()
    {
        makeWindow(QSize(1024, 768));
        auto* alert
            = new AlertController(QStringLiteral("Message"), QStringLiteral("Text"), AlertController::Style::Alert);
        bool handled = false;
        bool goneWhenHandled = false;
        alert->addAction({ QStringLiteral("View"), AlertController::ActionStyle::Default, [&] {
                              handled = true;
                              goneWhenHandled = root->presentedViewController() == nullptr;
                          } });
        alert->addAction({ QStringLiteral("Cancel"), AlertController::ActionStyle::Cancel, {} });
        root->presentViewController(alert, true);
        auto* view = alert->view()->findChild<QPushButton*>(QStringLiteral("alertAction:View"));
        QVERIFY(view);
        QTRY_VERIFY(view->isVisible());
        QCOMPARE(PresentationHost::hostFor(alert)->placement(), PresentationHost::Placement::Card);
        QTest::mouseClick(view, Qt::LeftButton);
        QTRY_VERIFY(handled);
        QVERIFY(goneWhenHandled);
    }

    // The clicked button of a screen that goes held the keyboard; it stays with the window, where
    // it used to go on along the focus chain into the field under the screen, which then began
    // editing of itself.
    void aScreenThatGoesLeavesTheKeyboardWithTheWindow()
    {
        makeWindow(QSize(1024, 768));
        auto* field = new TextField(root->view());
        field->setGeometry(20, 20, 200, 30);
        field->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto* alert
            = new AlertController(QStringLiteral("Message"), QStringLiteral("Text"), AlertController::Style::Alert);
        bool handled = false;
        alert->addAction({ QStringLiteral("View"), AlertController::ActionStyle::Default, [&] { handled = true; } });
        root->presentViewController(alert, true);
        auto* view = alert->view()->findChild<QPushButton*>(QStringLiteral("alertAction:View"));
        QVERIFY(view);
        QTRY_VERIFY(view->isVisible());
        QTest::mouseClick(view, Qt::LeftButton);
        QCOMPARE(waitfor::keyboardHolder(window.get()), view);
        QTRY_VERIFY(handled);
        QTRY_VERIFY(!root->presentedViewController());
        QVERIFY(!field->isEditing());
        QCOMPARE(waitfor::keyboardHolder(window.get()), window.get());
    }

    // A card that goes gives the keyboard back to the view that held it as the card came: what
    // is typed right after a choice goes on there, where it used to go nowhere until the user
    // clicked into the field again. A choice that gives the keyboard elsewhere has its way; a
    // view hidden or disabled meanwhile, or left in use beside the popover (a field there may
    // act on taking the keyboard), does not take it, and it stays with the window.
    void aCardThatGoesGivesTheKeyboardBack_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("sheet"); // a sheet of actions, else an alert
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("lands"); // "field", "other" or "window"
        const QSize wide(1024, 768);
        const QSize narrow(400, 800);
        const auto row = [](const char* name, QSize size, bool sheet, const char* choice, const char* meanwhile,
                             const char* lands) {
            QTest::newRow(name) << size << sheet << QString::fromLatin1(choice) << QString::fromLatin1(meanwhile)
                                << QString::fromLatin1(lands);
        };
        row("alert", wide, false, "Squawk", "", "field");
        row("sheet of actions as a popover", wide, true, "Squawk", "", "field");
        row("sheet of actions as a popover, Cancel", wide, true, "Cancel", "", "field");
        row("sheet of actions as a card", narrow, true, "Squawk", "", "field");
        row("sheet of actions as a card, Cancel", narrow, true, "Cancel", "", "field");
        row("the choice gives it to another field", wide, true, "Squawk", "the choice takes the other field", "other");
        row("the field hidden meanwhile", wide, false, "Squawk", "hidden", "window");
        row("the field disabled meanwhile", narrow, true, "Cancel", "disabled", "window");
        row("the field left in use beside the popover", wide, true, "Squawk", "passed through", "window");
    }

    void aCardThatGoesGivesTheKeyboardBack()
    {
        QFETCH(QSize, size);
        QFETCH(bool, sheet);
        QFETCH(QString, choice);
        QFETCH(QString, meanwhile);
        QFETCH(QString, lands);
        makeWindow(size);
        TextField* field = rootField(QRect(20, 20, 200, 30));
        TextField* other = rootField(QRect(20, 60, 200, 30));
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        field->becomeFirstResponder();
        QTRY_VERIFY(field->isEditing());

        auto* card = new AlertController(
            QString(), QString(), sheet ? AlertController::Style::ActionSheet : AlertController::Style::Alert);
        bool handled = false;
        card->addAction({ QStringLiteral("Squawk"), AlertController::ActionStyle::Default, [&] {
                             handled = true;
                             if (meanwhile == QLatin1String("the choice takes the other field"))
                                 other->becomeFirstResponder();
                         } });
        card->addAction({ QStringLiteral("Cancel"), AlertController::ActionStyle::Cancel, [&] { handled = true; } });
        root->presentViewController(card, true);
        if (PopoverPresentationController* popover = card->popoverPresentationController()) {
            popover->setSourceView(field);
            popover->setSourceRect(field->rect());
            if (meanwhile == QLatin1String("passed through"))
                popover->setPassthroughViews({ field });
        }
        QTRY_COMPARE(card->appearanceState(), ViewController::AppearanceState::Appeared);
        QCOMPARE(PresentationHost::hostFor(card)->placement(),
            sheet && size == QSize(1024, 768) ? PresentationHost::Placement::Popover
                                              : PresentationHost::Placement::Card);
        if (meanwhile == QLatin1String("hidden"))
            field->hide();
        else if (meanwhile == QLatin1String("disabled"))
            field->setEnabled(false);
        auto* button = card->view()->findChild<QPushButton*>(QStringLiteral("alertAction:") + choice);
        QVERIFY(button);
        QVERIFY(waitfor::windowActive(window.get()));
        QTest::mouseClick(
            window->windowHandle(), Qt::LeftButton, {}, button->mapTo(window.get(), button->rect().center()));
        QTRY_VERIFY(handled && !root->presentedViewController());

        // Typed right after the card has gone.
        for (const char letter : QByteArray("Gulls")) {
            QVERIFY(waitfor::windowActive(window.get()));
            QTest::keyClick(window->windowHandle(), letter);
        }
        QCOMPARE(field->text(), lands == QLatin1String("field") ? QStringLiteral("Gulls") : QString());
        QCOMPARE(other->text(), lands == QLatin1String("other") ? QStringLiteral("Gulls") : QString());
        QWidget* holder = waitfor::keyboardHolder(window.get());
        if (lands == QLatin1String("window"))
            QCOMPARE(holder, window.get());
        else
            QCOMPARE(holder, (lands == QLatin1String("field") ? field : other)->lineEdit());
    }

    // An alert or a sheet of actions owns the keyboard while it stands: nothing typed reaches
    // the field it covers, Tab reaches its buttons, Return takes the button chosen (or an alert's
    // only action, its OK, and waits for a choice among several), Escape its Cancel. The field
    // took the letters, as it did under the sheet that picks the kind of an alert's value on a
    // phone. Once the card has gone, the field takes what is typed again.
    void aCardOwnsTheKeyboardWhileItStands_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("sheet"); // a sheet of actions, else an alert
        QTest::addColumn<bool>("onlyOk"); // an alert of one action, else "Squawk" and Cancel
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("chosen");
        const QSize wide(1024, 768);
        const QSize narrow(400, 800);
        const QList<int> tabReturn { Qt::Key_Tab, Qt::Key_Return };
        const QList<int> escape { Qt::Key_Escape };
        QTest::newRow("alert, Tab and Return") << wide << false << false << tabReturn << "Squawk";
        QTest::newRow("alert, Tab twice and Return, narrow")
            << narrow << false << false << QList<int> { Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return } << "Cancel";
        QTest::newRow("alert, Escape, narrow") << narrow << false << false << escape << "Cancel";
        QTest::newRow("alert, Return before a choice, then Escape")
            << wide << false << false << QList<int> { Qt::Key_Return, Qt::Key_Escape } << "Cancel";
        QTest::newRow("alert of one action, Return") << wide << false << true << QList<int> { Qt::Key_Return } << "Ok";
        QTest::newRow("alert of one action, Enter, narrow")
            << narrow << false << true << QList<int> { Qt::Key_Enter } << "Ok";
        QTest::newRow("sheet of actions as a popover, Tab and Return")
            << wide << true << false << tabReturn << "Squawk";
        QTest::newRow("sheet of actions as a popover, Escape") << wide << true << false << escape << "Cancel";
        QTest::newRow("sheet of actions as a card, Tab and Return") << narrow << true << false << tabReturn << "Squawk";
        QTest::newRow("sheet of actions as a card, Escape") << narrow << true << false << escape << "Cancel";
    }

    void aCardOwnsTheKeyboardWhileItStands()
    {
        QFETCH(QSize, size);
        QFETCH(bool, sheet);
        QFETCH(bool, onlyOk);
        QFETCH(QList<int>, keys);
        QFETCH(QString, chosen);
        makeWindow(size);
        TextField* field = rootFieldHoldingTheKeyboard();
        QVERIFY(field);
        typeIntoWindow("KLM");
        QCOMPARE(field->text(), QStringLiteral("KLM"));

        auto* card = new AlertController(QStringLiteral("Delete this alert?"), QString(),
            sheet ? AlertController::Style::ActionSheet : AlertController::Style::Alert);
        QString handled;
        const auto record = [&handled](const QString& title) { return [&handled, title] { handled = title; }; };
        if (onlyOk) {
            card->addAction({ QStringLiteral("Ok"), AlertController::ActionStyle::Default, record("Ok") });
        } else {
            card->addAction({ QStringLiteral("Squawk"), AlertController::ActionStyle::Default, record("Squawk") });
            card->addAction({ QStringLiteral("Cancel"), AlertController::ActionStyle::Cancel, record("Cancel") });
        }
        QVERIFY(presentPointingAt(card, field, true));
        // As it comes, and once it stands.
        typeIntoWindow("Z");
        QTRY_COMPARE(card->appearanceState(), ViewController::AppearanceState::Appeared);
        typeIntoWindow("Z");
        QCOMPARE(field->text(), QStringLiteral("KLM"));
        QVERIFY(!field->isEditing());

        const QList<QPushButton*> buttons = card->view()->findChildren<QPushButton*>();
        for (const int key : keys) {
            QVERIFY(waitfor::windowActive(window.get()));
            QTest::keyClick(window->windowHandle(), Qt::Key(key));
            if (key == Qt::Key_Tab) {
                QWidget* holder = waitfor::keyboardHolder(window.get());
                QVERIFY2(buttons.contains(holder), "Tab did not reach the card's buttons");
            } else if (key != keys.last()) {
                QVERIFY(!card->hasAnswered());
            }
        }
        QTRY_COMPARE(handled, chosen);
        QTRY_VERIFY(!root->presentedViewController());
        typeIntoWindow("Z");
        QCOMPARE(field->text(), QStringLiteral("KLMZ"));
    }

    // A screen that leaves the field that held the keyboard in use keeps its keys going there:
    // the search field over a popover of its results, which passes the field through, goes on
    // refining the search; the map beside a pane that passes clicks through keeps its keys.
    void aScreenThatLeavesTheFieldInUseLeavesItTheKeyboard_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::newRow("popover passing the field through") << QStringLiteral("popover");
        QTest::newRow("pane passing clicks through") << QStringLiteral("pane");
    }

    void aScreenThatLeavesTheFieldInUseLeavesItTheKeyboard()
    {
        QFETCH(QString, screen);
        makeWindow(QSize(1024, 768));
        TextField* field = rootFieldHoldingTheKeyboard();
        QVERIFY(field);
        ViewController* shown = nullptr;
        if (screen == QLatin1String("pane")) {
            shown = new PaneScreen(true);
        } else {
            shown = new ViewController;
            auto* button = new QPushButton(QStringLiteral("First"), shown->view());
            button->setFocusPolicy(Qt::StrongFocus);
            shown->setModalPresentationStyle(ModalPresentationStyle::Popover);
        }
        root->presentViewController(shown, true);
        if (screen == QLatin1String("popover"))
            shown->popoverPresentationController()->setPassthroughViews({ field });
        QTRY_COMPARE(shown->appearanceState(), ViewController::AppearanceState::Appeared);
        typeIntoWindow("BA");
        QCOMPARE(field->text(), QStringLiteral("BA"));
        QVERIFY(field->isEditing());
        QCOMPARE(root->presentedViewController(), shown);
    }

    // What is typed as the alert shows lands in its field, without a click into it first; over
    // a screen whose own field held the keyboard too.
    void anAlertWithAFieldTakesTheKeyboardAsItShows_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("animated");
        QTest::newRow("wide") << QSize(1024, 768) << true;
        QTest::newRow("narrow") << QSize(400, 800) << true;
        QTest::newRow("wide, at once") << QSize(1024, 768) << false;
    }

    void anAlertWithAFieldTakesTheKeyboardAsItShows()
    {
        QFETCH(QSize, size);
        QFETCH(bool, animated);
        makeWindow(size);
        auto* underneath = new TextField(root->view());
        underneath->setGeometry(20, 20, 200, 30);
        underneath->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        underneath->becomeFirstResponder();
        QTRY_VERIFY(underneath->isEditing());
        auto* alert = new AlertController(QStringLiteral("Filter name"), QString(), AlertController::Style::Alert);
        alert->addTextFieldWithConfigurationHandler();
        alert->addAction({ QStringLiteral("Cancel"), AlertController::ActionStyle::Cancel, {} });
        alert->addAction({ QStringLiteral("Save"), AlertController::ActionStyle::Default, {} });
        root->presentViewController(alert, animated);
        QLineEdit* field = alert->textFields().first()->lineEdit();
        QTRY_VERIFY(field->isVisible());
        // As the keyboard types: to the window, which hands the keys to the view holding it.
        for (const char letter : QByteArray("Gulls")) {
            QVERIFY(waitfor::windowActive(window.get()));
            QTest::keyClick(window->windowHandle(), letter);
        }
        QCOMPARE(field->text(), QStringLiteral("Gulls"));
        QCOMPARE(underneath->text(), QString());
        QTRY_COMPARE(alert->appearanceState(), ViewController::AppearanceState::Appeared);
        QCOMPARE(waitfor::keyboardHolder(window.get()), field);
    }

    // Tab and Shift+Tab go round the views of the screen in front, never to the screens under it,
    // whose field held the keyboard before (a field there may act on taking it).
    void tabKeepsToTheScreenInFront_data()
    {
        QTest::addColumn<ModalPresentationStyle>("style");
        QTest::newRow("popover") << ModalPresentationStyle::Popover;
        QTest::newRow("sheet") << ModalPresentationStyle::FormSheet;
    }

    void tabKeepsToTheScreenInFront()
    {
        QFETCH(ModalPresentationStyle, style);
        makeWindow(QSize(1024, 768));
        auto* behind = new TextField(root->view());
        behind->setGeometry(20, 20, 200, 30);
        auto* screen = new ViewController;
        for (const char* title : { "First", "Second" }) {
            auto* button = new QPushButton(QString::fromLatin1(title), screen->view());
            button->setFocusPolicy(Qt::StrongFocus);
            button->move(20, title[0] == 'F' ? 20 : 60);
        }
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        behind->becomeFirstResponder();
        QTRY_VERIFY(behind->isEditing());
        screen->setModalPresentationStyle(style);
        bool shown = false;
        root->presentViewController(screen, false, [&] { shown = true; });
        QTRY_VERIFY(shown);
        // Last in the window's order of views, after the screen in front.
        auto* after = new TextField(root->view());
        after->setGeometry(20, 60, 200, 30);
        after->show();
        for (const Qt::KeyboardModifiers modifiers :
            { Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier) }) {
            QSet<QWidget*> visited;
            for (int press = 0; press < 5; ++press) {
                QVERIFY(waitfor::windowActive(window.get()));
                QTest::keyClick(window->windowHandle(), Qt::Key_Tab, modifiers);
                QWidget* holder = waitfor::keyboardHolder(window.get());
                QVERIFY2(holder && screen->view()->isAncestorOf(holder),
                    qPrintable(holder ? holder->metaObject()->className() : QStringLiteral("nobody")));
                visited.insert(holder);
            }
            QCOMPARE(visited.size(), 2);
        }
        QVERIFY(!after->isEditing());
        QCOMPARE(root->presentedViewController(), screen);
    }

    // Beside a pane that leaves the screen under it in use, Tab and Shift+Tab reach that screen's
    // views as a click does: the map beside the pane, never a view the pane covers. A screen over
    // the full screen that keeps its clicks keeps the keyboard too.
    void tabReachesTheScreenBesideAPaneThatPassesClicksThrough_data()
    {
        QTest::addColumn<bool>("passes");
        QTest::newRow("passes clicks through") << true;
        QTest::newRow("keeps its clicks") << false;
    }

    void tabReachesTheScreenBesideAPaneThatPassesClicksThrough()
    {
        QFETCH(bool, passes);
        makeWindow(QSize(1024, 768));
        QWidget* map = rootMap();
        auto* covered = new QPushButton(QStringLiteral("Under the pane"), map);
        covered->setFocusPolicy(Qt::StrongFocus);
        covered->setGeometry(900, 300, 100, 30);
        map->show();
        auto* screen = new PaneScreen(passes);
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        bool shown = false;
        root->presentViewController(screen, false, [&] { shown = true; });
        QTRY_VERIFY(shown);
        const QList<QPushButton*> paneButtons = screen->pane->findChildren<QPushButton*>();
        QCOMPARE(paneButtons.size(), 2);
        for (const Qt::KeyboardModifiers modifiers :
            { Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier) }) {
            paneButtons.first()->setFocus(Qt::OtherFocusReason);
            QSet<QWidget*> visited;
            for (int press = 0; press < 6; ++press) {
                QVERIFY(waitfor::windowActive(window.get()));
                QTest::keyClick(window->windowHandle(), Qt::Key_Tab, modifiers);
                QWidget* holder = waitfor::keyboardHolder(window.get());
                QVERIFY(holder);
                QVERIFY2(holder != covered, "the keyboard reached a view under the pane");
                visited.insert(holder);
            }
            QCOMPARE(visited.contains(map), passes);
            QCOMPARE(visited.size(), passes ? 3 : 2);
        }
        QCOMPARE(root->presentedViewController(), screen);
    }

    // A view of the screen in front that goes while it holds the keyboard leaves it where the
    // user was: shown again at once, as a row of a list that builds its rows anew, it keeps it;
    // hidden for good or disabled, it hands it to the view after it, here the map beside the
    // pane. The keyboard went back to the pane's first view, and Tab never got past a list
    // whose rows were built anew between the presses.
    void aViewThatGoesWithTheKeyboardLeavesItInPlace_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("lands"); // the view that holds the keyboard then
        QTest::newRow("hidden and shown again at once") << "hidden and shown"
                                                        << "help";
        QTest::newRow("hidden") << "hidden"
                                << "map";
        QTest::newRow("disabled") << "disabled"
                                  << "map";
        // As a list's row built anew may come back, while the user is in another application.
        QTest::newRow("hidden, shown again disabled, another window in front") << "shown disabled behind"
                                                                               << "map";
    }

    void aViewThatGoesWithTheKeyboardLeavesItInPlace()
    {
        QFETCH(QString, how);
        QFETCH(QString, lands);
        makeWindow(QSize(1024, 768));
        rootMap()->show();
        auto* screen = new PaneScreen(true);
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        bool shown = false;
        root->presentViewController(screen, false, [&] { shown = true; });
        QTRY_VERIFY(shown);
        // A row of the pane's list, after the pane's buttons in the window's order.
        auto* row = new QWidget(screen->pane);
        row->setGeometry(0, 100, 375, 44);
        auto* help = new QPushButton(QStringLiteral("Help"), row);
        help->setObjectName(QStringLiteral("help"));
        help->setFocusPolicy(Qt::StrongFocus);
        row->show();
        help->setFocus(Qt::TabFocusReason);
        QCOMPARE(waitfor::keyboardHolder(window.get()), help);
        QWidget other;
        if (how == QLatin1String("shown disabled behind")) {
            other.show();
            QVERIFY(waitfor::windowActive(&other));
            row->hide();
            help->setEnabled(false);
            row->show();
        } else if (how == QLatin1String("disabled")) {
            help->setEnabled(false);
        } else {
            row->hide();
            if (how == QLatin1String("hidden and shown"))
                row->show();
        }
        QVERIFY(waitfor::mainQueueDrained());
        QWidget* holder = waitfor::keyboardHolder(window.get());
        QVERIFY(holder);
        QCOMPARE(holder->objectName(), lands);
        QCOMPARE(root->presentedViewController(), screen);
    }

    // A screen that comes on show takes the keyboard at once, while it still slides or fades in:
    // in the field it gave the keyboard as it built itself, or else in its first text field. A
    // screen pushed behind an alert takes nothing: the alert stays in front.
    void aScreenTakesTheKeyboardInItsFieldAsItShows_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("choosesSecond");
        QTest::addColumn<QString>("lands"); // "first", "second" or "" for neither field
        QTest::newRow("pushed") << "push" << false << "first";
        QTest::newRow("pushed, its field chosen") << "push" << true << "second";
        QTest::newRow("presented as a sheet") << "sheet" << false << "first";
        QTest::newRow("presented over the full screen, its field chosen") << "full screen" << true << "second";
        QTest::newRow("pushed behind an alert") << "push behind an alert" << false << "";
    }

    void aScreenTakesTheKeyboardInItsFieldAsItShows()
    {
        QFETCH(QString, how);
        QFETCH(bool, choosesSecond);
        QFETCH(QString, lands);
        makeWindow(QSize(1024, 768));
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto* form = new FormScreen(choosesSecond);
        const bool pushed = how.startsWith(QLatin1String("push"));
        NavigationController* stack = nullptr;
        if (pushed) {
            stack = new NavigationController(new RecordingViewController(QStringLiteral("list"), &log));
            stack->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
            bool shown = false;
            root->presentViewController(stack, false, [&] { shown = true; });
            QTRY_VERIFY(shown);
            if (how.endsWith(QLatin1String("alert"))) {
                auto* alert = new AlertController(QStringLiteral("Saved"), QString(), AlertController::Style::Alert);
                alert->addAction({ QStringLiteral("Ok"), AlertController::ActionStyle::Cancel, {} });
                bool alertShown = false;
                stack->presentViewController(alert, false, [&] { alertShown = true; });
                QTRY_VERIFY(alertShown);
            }
            stack->pushViewController(form, true);
            QVERIFY(stack->isTransitioning());
        } else {
            form->setModalPresentationStyle(
                how == QLatin1String("sheet") ? ModalPresentationStyle::FormSheet : ModalPresentationStyle::FullScreen);
            root->presentViewController(form, true);
            QTRY_VERIFY(form->isViewLoaded() && form->view()->isVisible());
            QVERIFY(window->isInTransition());
        }
        // As the keyboard types: to the window, which hands the keys to the view holding it.
        for (const char letter : QByteArray("Gulls")) {
            QVERIFY(waitfor::windowActive(window.get()));
            QTest::keyClick(window->windowHandle(), letter);
        }
        QCOMPARE(form->first->text(), lands == QLatin1String("first") ? QStringLiteral("Gulls") : QString());
        QCOMPARE(form->second->text(), lands == QLatin1String("second") ? QStringLiteral("Gulls") : QString());
        QTRY_VERIFY(!window->isInTransition());
        QWidget* holder = waitfor::keyboardHolder(window.get());
        if (lands.isEmpty())
            QVERIFY(!holder || !form->view()->isAncestorOf(holder));
        else
            QCOMPARE(holder, (lands == QLatin1String("first") ? form->first : form->second)->lineEdit());
    }

    // An alert, or any card, follows the window's size as it fades in, and rests where the new
    // size puts it: one resized while it showed (the location's question at launch) stayed
    // centred on the old size.
    void aCardFollowsTheWindowResizedAsItShows_data()
    {
        QTest::addColumn<ModalPresentationStyle>("style");
        QTest::newRow("alert") << ModalPresentationStyle::Alert;
        QTest::newRow("sheet") << ModalPresentationStyle::FormSheet;
    }

    void aCardFollowsTheWindowResizedAsItShows()
    {
        QFETCH(ModalPresentationStyle, style);
        makeWindow(QSize(1024, 768));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        ViewController* screen = nullptr;
        if (style == ModalPresentationStyle::Alert) {
            auto* alert = new AlertController(QStringLiteral("Allow location?"), QStringLiteral("To show you nearby."),
                AlertController::Style::Alert);
            alert->addAction({ QStringLiteral("Allow"), AlertController::ActionStyle::Default, {} });
            screen = alert;
        } else {
            screen = new ViewController;
            screen->setPreferredContentSize(QSize(400, 300));
            screen->setModalPresentationStyle(style);
        }
        root->presentViewController(screen, true);
        PresentationHost* host = nullptr;
        QVariantAnimation* fade = nullptr;
        QTRY_VERIFY((host = PresentationHost::hostFor(screen)) && host->card()
            && (fade = host->findChild<QVariantAnimation*>()));
        // Held half way in while the window changes its size.
        fade->pause();
        window->resize(1200, 900);
        QTRY_COMPARE(host->size(), window->size());
        QCOMPARE(host->card()->geometry().center().x(), window->rect().center().x());
        QVERIFY(host->card()->geometry().center().y() >= window->rect().center().y());
        fade->resume();
        QTRY_COMPARE(screen->appearanceState(), ViewController::AppearanceState::Appeared);
        QCOMPARE(host->card()->geometry().center(), window->rect().center());
    }

    // The field the keyboard came from stays in use beside a popover that passes it through (the
    // search field over its results): Shift+Tab goes back to it and Tab on into the popover. A
    // view passed through that did not hold the keyboard is never reached.
    void tabGoesBackToTheFieldAPopoverLeavesInUse()
    {
        makeWindow(QSize(1024, 768));
        TextField* field = rootField(QRect(20, 20, 200, 30));
        TextField* beside = rootField(QRect(240, 20, 200, 30));
        auto* screen = new ViewController;
        auto* button = new QPushButton(QStringLiteral("First"), screen->view());
        button->setFocusPolicy(Qt::StrongFocus);
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        field->becomeFirstResponder();
        QTRY_VERIFY(field->isEditing());
        screen->setModalPresentationStyle(ModalPresentationStyle::Popover);
        screen->popoverPresentationController()->setPassthroughViews({ field, beside });
        bool shown = false;
        root->presentViewController(screen, false, [&] { shown = true; });
        QTRY_VERIFY(shown);
        QVERIFY(field->isEditing());
        const QList<QWidget*> expected { button, field->lineEdit(), button, field->lineEdit() };
        for (QWidget* next : expected) {
            QVERIFY(waitfor::windowActive(window.get()));
            QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
            QCOMPARE(waitfor::keyboardHolder(window.get()), next);
        }
        QVERIFY(waitfor::windowActive(window.get()));
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(waitfor::keyboardHolder(window.get()), button);
        QVERIFY(waitfor::windowActive(window.get()));
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(waitfor::keyboardHolder(window.get()), field->lineEdit());
        QVERIFY(!beside->isEditing());
        QCOMPARE(root->presentedViewController(), screen);
    }

    void alertTextFieldIsReadByTheActionAndReturnTakesTheFirstAction()
    {
        Window window;
        window.resize(800, 600);
        auto* root = new ViewController;
        window.setRootViewController(root);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* alert
            = new AlertController(QStringLiteral("Enter a Squawk code"), QString(), AlertController::Style::Alert);
        alert->addTextFieldWithConfigurationHandler(
            [](TextField& field) { field.setKeyboardType(TextField::KeyboardType::NumberPad); });
        QString added;
        bool cancelled = false;
        alert->addAction({ QStringLiteral("Cancel"), AlertController::ActionStyle::Cancel, [&] { cancelled = true; } });
        alert->addAction({ QStringLiteral("Add"), AlertController::ActionStyle::Default,
            [&, alert] { added = alert->textFields().first()->text().trimmed(); } });
        QCOMPARE(alert->textFields().size(), 1);
        QCOMPARE(alert->textFields().first()->keyboardType(), TextField::KeyboardType::NumberPad);
        root->presentViewController(alert, false);
        TextField* field = alert->textFields().first();
        QTRY_VERIFY(field->isVisible());
        field->becomeFirstResponder();
        QTest::keyClicks(field->lineEdit(), " 7700 ");
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(added, QStringLiteral("7700"));
        QVERIFY(!cancelled);

        // A sheet takes no text fields; on this wide window it is a popover.
        AlertController sheet(QString(), QString(), AlertController::Style::ActionSheet);
        sheet.addTextFieldWithConfigurationHandler();
        QVERIFY(sheet.textFields().isEmpty());
        QCOMPARE(sheet.modalPresentationStyle(), ModalPresentationStyle::Popover);
    }

    // A sheet of actions leaves what it is about in sight: beside its source as a popover as
    // tall as what it says on a wide window, at the window's foot on a narrow one.
    void aSheetOfActionsLeavesItsSourceInSight_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("popover");
        QTest::newRow("wide window") << QSize(1024, 768) << true;
        QTest::newRow("narrow window") << QSize(400, 800) << false;
    }
    void aSheetOfActionsLeavesItsSourceInSight()
    {
        QFETCH(QSize, size);
        QFETCH(bool, popover);
        makeWindow(size);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto* source = new QWidget(root->view());
        // A row across the middle of the window, where a centred card would lie.
        source->setGeometry(20, size.height() / 2 - 30, size.width() - 40, 60);
        source->show();
        auto* sheet = new AlertController(QStringLiteral("True Airspeed"),
            QStringLiteral("The speed of the aircraft relative to the airmass in which it is flying."),
            AlertController::Style::ActionSheet);
        sheet->addAction({ QStringLiteral("Done"), AlertController::ActionStyle::Cancel, {} });
        PresentationHost* host = presentPointingAt(sheet, source, false);
        QVERIFY(host);
        QCOMPARE(host->placement(), popover ? PresentationHost::Placement::Popover : PresentationHost::Placement::Card);
        const QRect card(host->card()->mapTo(window.get(), QPoint()), host->card()->size());
        const QRect row(source->mapTo(window.get(), QPoint()), source->size());
        QVERIFY2(!card.intersects(row),
            qPrintable(QStringLiteral("card at %1,%2 %3x%4")
                           .arg(card.x())
                           .arg(card.y())
                           .arg(card.width())
                           .arg(card.height())));
        if (popover)
            QVERIFY(card.height() < size.height() / 3);
        else
            QVERIFY(card.bottom() > size.height() * 3 / 4);
    }
};

QTEST_MAIN(TestPresentation)
#include "tst_presentation.moc"
