/*
 * Drives a NavigationController inside a real Window and checks what users of the stack can
 * observe: the order of appearance callbacks, the contents and layout of the bar, and when screens
 * and their widgets are destroyed. Before each test, init() builds a fresh window holding one
 * screen called "root", and cleanup() destroys it. Screens come from make() and write to one
 * shared log, which tests clear just before the step they examine and then compare as a whole
 * list. Because pushes and pops may slide, a test calls settle() before it looks at the result.
 */
#include "RecordingViewController.h"

#include <Platform/UI/Appearance.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/TruncatingLabel.h>
#include <Platform/UI/Window.h>

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>

using namespace sv;

// Adds no behaviour. With Q_OBJECT it has its own meta-object, so qobject_cast can tell it from a
// plain NavigationBar.
class TallBar : public NavigationBar {
    Q_OBJECT
public:
    using NavigationBar::NavigationBar;
};

class TestNavigation : public QObject {
    Q_OBJECT

private:
    // Every screen from make() gets the address of this list and adds entries such as
    // "second.didAppear". It is declared before the window so that it is destroyed after it.
    QStringList log;
    std::unique_ptr<Window> window;
    // Set anew by init() and not deleted by any test. It must not be used once cleanup() has run.
    NavigationController* navigation = nullptr;

    // The name serves both as the prefix of log entries and as the objectName that tests compare.
    // A pushed screen is left to its controller, while one that is never pushed has to be deleted
    // by the test.
    RecordingViewController* make(const QString& name) { return new RecordingViewController(name, &log); }

    // Runs the event loop until the slide ends, and returns at once if none is running. On a
    // timeout the macro records a failure and by default leaves only this helper, so the calling
    // test carries on.
    void settle(NavigationController* nav) { QTRY_VERIFY(!nav->isTransitioning()); }

    // `widget`'s frame in `bar`'s coordinates.
    static QRect rectIn(QWidget* bar, QWidget* widget) { return { widget->mapTo(bar, QPoint(0, 0)), widget->size() }; }

private slots:
    // Qt Test calls this before each test function and again for each data row, so rows do not
    // inherit each other's stack.
    void init()
    {
        log.clear();
        window = std::make_unique<Window>();
        window->resize(1024, 768);
        navigation = new NavigationController(make(QStringLiteral("root")));
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // Showing the window makes the root screen appear. Dropping what that logged lets a test
        // compare the log with its own steps alone.
        log.clear();
    }

    void cleanup() { window.reset(); }

    void viewIsLoadedOnFirstUseOnly()
    {
        auto* screen = make(QStringLiteral("lazy"));
        QCOMPARE(screen->isViewLoaded(), false);
        // Still zero after the query above, so asking whether the view is loaded must not load it.
        QCOMPARE(screen->loadCount, 0);
        screen->loadViewIfNeeded();
        screen->loadViewIfNeeded();
        QCOMPARE(screen->loadCount, 1);
        delete screen;
    }

    // Both rows expect the same callback order: animation may change the timing but not the
    // sequence.
    void pushAndPopRunAppearanceCallbacksInOrder_data()
    {
        QTest::addColumn<bool>("animated");
        QTest::newRow("still") << false;
        QTest::newRow("sliding") << true;
    }

    void pushAndPopRunAppearanceCallbacksInOrder()
    {
        QFETCH(bool, animated);
        navigation->pushViewController(make(QStringLiteral("second")), animated);
        settle(navigation);
        QCOMPARE(
            log, (QStringList { "root.willDisappear", "second.willAppear", "root.didDisappear", "second.didAppear" }));
        QCOMPARE(navigation->topViewController()->objectName(), QStringLiteral("second"));

        log.clear();
        // Taken before the pop, since afterwards the screen is no longer on the stack. QPointer
        // turns null when the object dies, which makes its destruction observable.
        QPointer<ViewController> second = navigation->topViewController();
        navigation->popViewControllerAnimated(animated);
        settle(navigation);
        QCOMPARE(
            log, (QStringList { "second.willDisappear", "root.willAppear", "second.didDisappear", "root.didAppear" }));
        QCOMPARE(navigation->viewControllers().size(), 1);
        // The popped screen may be deleted only on a later turn of the event loop, hence the
        // retrying check.
        QTRY_VERIFY(second.isNull());
    }

    // With root, second and third on the stack, two screens are popped but only third and root log
    // anything. The second was already covered, so it gets no callbacks.
    void popToRootSkipsTheScreensBetween()
    {
        navigation->pushViewController(make(QStringLiteral("second")), false);
        navigation->pushViewController(make(QStringLiteral("third")), false);
        log.clear();
        const auto popped = navigation->popToRootViewControllerAnimated(true);
        QCOMPARE(popped.size(), 2);
        settle(navigation);
        QCOMPARE(
            log, (QStringList { "third.willDisappear", "root.willAppear", "third.didDisappear", "root.didAppear" }));
        QCOMPARE(navigation->topViewController()->objectName(), QStringLiteral("root"));
    }

    void pushWhileTheStackIsStillAppearingMovesTheAppearanceToTheNewTop()
    {
        // As when a presented stack is used before its fade-in has ended.
        auto* presented = new NavigationController(make(QStringLiteral("list")));
        presented->loadViewIfNeeded();
        // Opens the appearance by hand and leaves it open, so the push below arrives while "list"
        // has had willAppear but not didAppear.
        presented->beginAppearanceTransition(true, true);
        presented->pushViewController(make(QStringLiteral("editor")), false);
        presented->endAppearanceTransition();
        // "list" never gets didAppear, and it finishes disappearing before "editor" starts to
        // appear. An ordinary push interleaves the two screens instead.
        QCOMPARE(log,
            (QStringList { "list.willAppear", "list.willDisappear", "list.didDisappear", "editor.willAppear",
                "editor.didAppear" }));
        log.clear();
        presented->popViewControllerAnimated(false);
        QCOMPARE(
            log, (QStringList { "editor.willDisappear", "list.willAppear", "editor.didDisappear", "list.didAppear" }));
        // This stack was never given to the window, so the test deletes it.
        delete presented;
    }

    void pushDuringSlideWaitsForTheSlide()
    {
        navigation->pushViewController(make(QStringLiteral("second")), true);
        navigation->pushViewController(make(QStringLiteral("third")), true);
        settle(navigation);
        // The first settle() may return between the two slides, before the waiting push has begun.
        // Waiting for three screens makes sure it has, and the next settle() then covers the
        // second slide.
        QTRY_COMPARE(navigation->viewControllers().size(), 3);
        settle(navigation);
        QCOMPARE(navigation->topViewController()->objectName(), QStringLiteral("third"));
        QCOMPARE(log.last(), QStringLiteral("third.didAppear"));
    }

    void barShowsTitleBackButtonAndItems()
    {
        NavigationBar* bar = navigation->navigationBar();
        QCOMPARE(bar->displayedTitle(), QStringLiteral("root"));
        QVERIFY(!bar->backButton());
        auto* next = make(QStringLiteral("second"));
        auto* done = new BarButtonItem(QStringLiteral("Done"), BarButtonItem::Style::Done, {}, next);
        next->navigationItem()->setRightBarButtonItem(done);
        navigation->pushViewController(next, false);
        QCOMPARE(bar->displayedTitle(), QStringLiteral("second"));
        QVERIFY(bar->backButton());
        QVERIFY(done->widget()->isVisible());
        QVERIFY(bar->isAncestorOf(done->widget()));

        // A left item takes the back button's place.
        auto* close = new BarButtonItem(QStringLiteral("Close"), BarButtonItem::Style::Plain, {}, next);
        // Set while the screen is already showing, so the bar has to follow item changes without
        // another push.
        next->navigationItem()->setLeftBarButtonItem(close);
        QVERIFY(!bar->backButton());
        QVERIFY(close->widget()->isVisible());

        // The click must leave the stack alone: the back button below still needs "second" on top
        // to go from two screens to one.
        QTest::mouseClick(close->widget(), Qt::LeftButton);
        next->navigationItem()->setLeftBarButtonItem(nullptr);
        QVERIFY(bar->backButton());
        QTest::mouseClick(bar->backButton(), Qt::LeftButton);
        settle(navigation);
        QCOMPARE(navigation->viewControllers().size(), 1);
    }

    // The bar only borrows a screen's title view: when another screen takes the bar, the view goes
    // back under the screen's own view, and it goes when the screen does.
    void aTitleViewReturnsToItsScreenAndGoesWithIt()
    {
        NavigationBar* bar = navigation->navigationBar();
        auto* next = make(QStringLiteral("second"));
        // Made as a child of the screen's view, the same parent it is expected to return to once
        // the bar lets go of it.
        QPointer<QLabel> title = new QLabel(QStringLiteral("BA123"), next->view());
        next->navigationItem()->setTitleView(title);
        navigation->pushViewController(next, false);
        settle(navigation);
        QVERIFY(bar->isAncestorOf(title));
        QVERIFY(title->isVisible());

        navigation->pushViewController(make(QStringLiteral("third")), false);
        settle(navigation);
        QCOMPARE(title->parentWidget(), next->view());
        QVERIFY(!title->isVisible());

        navigation->popToRootViewControllerAnimated(false);
        settle(navigation);
        QTRY_VERIFY(title.isNull());
    }

    // A title too long for the centre of the bar moves towards the narrower side, between the
    // items; longer than all that room, it ends there in an ellipsis, its start kept, instead of
    // losing letters at both ends. The same holds for a screen's own title view, also when its
    // text changes while it is shown.
    void aLongTitleMovesBetweenTheItemsThenEndsInAnEllipsis_data()
    {
        QTest::addColumn<bool>("asTitleView");
        // How wide the title's text is: short, wider than the middle of the bar, or wider than
        // all the room between the items.
        QTest::addColumn<QString>("length");
        // Two kinds of title times three lengths gives six rows.
        for (const bool view : { false, true }) {
            const char* what = view ? "title view" : "title";
            QTest::addRow("short %s", what) << view << QStringLiteral("short");
            QTest::addRow("%s past the middle", what) << view << QStringLiteral("past the middle");
            QTest::addRow("%s past the items", what) << view << QStringLiteral("past the items");
        }
    }
    void aLongTitleMovesBetweenTheItemsThenEndsInAnEllipsis()
    {
        QFETCH(bool, asTitleView);
        QFETCH(QString, length);
        window->resize(700, 400);
        NavigationBar* bar = navigation->navigationBar();
        auto* screen = make(QStringLiteral("board"));
        // A narrow item on the left, a wide one on the right.
        auto* close = new BarButtonItem(QStringLiteral("X"), BarButtonItem::Style::Plain, {}, screen);
        auto* wide = new QWidget;
        wide->setFixedWidth(200);
        screen->navigationItem()->setLeftBarButtonItem(close);
        screen->navigationItem()->setRightBarButtonItem(new BarButtonItem(wide, screen));
        TruncatingLabel* label = bar->titleLabel();
        if (asTitleView) {
            label = new TruncatingLabel(screen->view());
            label->setAlignment(Qt::AlignCenter);
            // A placeholder that is replaced once the bar is on screen, so the title view rows
            // exercise a change of text while shown.
            label->setText(QStringLiteral("Departures"));
            screen->navigationItem()->setTitleView(label);
        }
        navigation->pushViewController(screen, false);
        settle(navigation);
        // Measured only after the push has settled, when the bar has placed the items.
        const QRect left = rectIn(bar, close->widget());
        const QRect right = rectIn(bar, wide);
        // Widest centred title that clears both items: the bar less twice the larger margin.
        // QRect::right() is the last pixel inside, hence the + 1. For example, with a 700 wide
        // bar, a left item ending at 49 and a right one starting at 490, the margins are 50 and
        // 210, so middle is 280 and between is 440.
        const int middle = bar->width() - 2 * std::max(left.right() + 1, bar->width() - right.left());
        const int between = right.left() - left.right() - 1;
        // Keeps the three lengths distinct. With 280 and 440 the targets are 60, 360 and 540:
        // within the middle, between the two limits, and beyond both.
        QVERIFY(middle > 100 && between > middle + 100);
        const int target = length == QLatin1String("short") ? 60
            : length == QLatin1String("past the middle")    ? (middle + between) / 2
                                                            : between + 100;
        // Grown word by word and measured in the label's own font, so the length suits whatever
        // font the platform supplies. The last word may overshoot the target.
        QString text;
        while (QFontMetrics(label->font()).horizontalAdvance(text) < target)
            text += QStringLiteral("Airport ");
        if (asTitleView)
            label->setText(text);
        else
            screen->setTitle(text);
        // The label asks its bar for room as the event loop runs.
        QCoreApplication::sendPostedEvents(bar, QEvent::LayoutRequest);
        QVERIFY2(label->geometry().left() > left.right() && label->geometry().right() < right.left(),
            qPrintable(QStringLiteral("%1 lies under the items").arg(label->geometry().left())));
        const int centre = label->geometry().center().x();
        // Checks both directions: a short title must be centred and a longer one must not be. Two
        // values count as the centre because integer rounding depends on whether the label's width
        // is odd or even: 349 or 350 in a 700 wide bar.
        QCOMPARE(centre == bar->width() / 2 || centre == (bar->width() - 1) / 2, length == QLatin1String("short"));
        const QString shown = label->shownText();
        const bool cut = length == QLatin1String("past the items");
        QCOMPARE(shown.endsWith(QChar(0x2026)), cut);
        // chopped(1) removes the ellipsis, which is a single character. What remains must be the
        // beginning of the full text.
        QVERIFY2(text.startsWith(cut ? shown.chopped(1) : shown), qPrintable(shown));
        QVERIFY(QFontMetrics(label->font()).horizontalAdvance(shown) <= label->contentsRect().width());
    }

    // A title is a name, never markup: a filter called "<b>x</b>" is titled with those letters.
    void aTitleIsShownAsItsLettersNotAsMarkup()
    {
        navigation->topViewController()->setTitle(QStringLiteral("KLM only <b>x</b>"));
        TruncatingLabel* title = navigation->navigationBar()->titleLabel();
        QCOMPARE(title->shownText(), QStringLiteral("KLM only <b>x</b>"));
        // Read as markup, the tags would vanish and the text would need less room, so the size
        // hint is checked against the full literal string.
        QVERIFY(title->sizeHint().width()
            >= QFontMetrics(title->font()).horizontalAdvance(QStringLiteral("KLM only <b>x</b>")));
    }

    // A control its screen hid stays out of sight whenever the bar shows the screen's items;
    // one the screen shows comes back after another screen had the bar.
    void customViewsTheScreenHidStayHidden()
    {
        NavigationBar* bar = navigation->navigationBar();
        auto* next = make(QStringLiteral("second"));
        auto* unused = new QToolButton;
        unused->setText(QStringLiteral("Share"));
        // Neither button is visible yet, as a new widget without a parent starts out unshown. Only
        // this explicit call marks the first one as hidden by its screen.
        unused->setVisible(false);
        auto* used = new QToolButton;
        used->setText(QStringLiteral("Close"));
        auto* unusedItem = new BarButtonItem(unused, next);
        auto* usedItem = new BarButtonItem(used, next);
        next->navigationItem()->setRightBarButtonItems({ unusedItem, usedItem });
        navigation->pushViewController(next, false);
        settle(navigation);
        QVERIFY(bar->isAncestorOf(used) && used->isVisible());
        QVERIFY(!unused->isVisible());

        navigation->pushViewController(make(QStringLiteral("third")), false);
        settle(navigation);
        QVERIFY(!used->isVisible() && !unused->isVisible());
        // Both buttons were out of sight while "third" had the bar. On return the bar must tell
        // the one it put away itself from the one the screen had hidden.
        navigation->popViewControllerAnimated(false);
        settle(navigation);
        QVERIFY(used->isVisible());
        QVERIFY(!unused->isVisible());

        // Shown by its screen, it joins the bar at the next change of items.
        unused->setVisible(true);
        next->navigationItem()->setRightBarButtonItems({ unusedItem, usedItem });
        QVERIFY(unused->isVisible() && bar->isAncestorOf(unused));
    }

    void hiddenBarGivesTheWholeViewToTheScreen()
    {
        ViewController* root = navigation->topViewController();
        QCOMPARE(root->view()->geometry().top(), NavigationBar::kHeight);
        navigation->setNavigationBarHidden(true, false);
        QVERIFY(navigation->isNavigationBarHidden());
        QVERIFY(!navigation->navigationBar()->isVisible());
        // Hiding without animation takes effect at once, so it is checked directly. The animated
        // return below needs retrying checks.
        QCOMPARE(root->view()->geometry(), navigation->view()->rect());
        navigation->setNavigationBarHidden(false, true);
        QTRY_VERIFY(navigation->navigationBar()->isVisible());
        // The bar can be visible while still sliding in, so its final position is awaited
        // separately.
        QTRY_COMPARE(navigation->navigationBar()->pos(), QPoint(0, 0));
    }

    void barLookScopedToItsContainerWinsOverTheGeneralOne()
    {
        Appearance& appearance = Appearance::shared();
        QImage picture(8, 8, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::red);
        appearance.navigationBar().backgroundImage = picture;
        appearance.navigationBar().tintColor = QColor(Qt::blue);
        // A null image is still a set value. It means no picture for this scope, unlike an empty
        // optional, which falls back to the general look.
        appearance.navigationBar(QStringLiteral("RootNavigation")).backgroundImage = QImage();
        const Appearance::Bar general = appearance.resolvedNavigationBar(QStringLiteral("OtherNavigation"));
        const Appearance::Bar scoped = appearance.resolvedNavigationBar(QStringLiteral("RootNavigation"));
        QCOMPARE(general.backgroundImage, picture);
        QVERIFY(scoped.backgroundImage && scoped.backgroundImage->isNull());
        // What the scope leaves unset comes from the general look.
        QCOMPARE(scoped.tintColor, std::optional<QColor>(QColor(Qt::blue)));
        // The appearance object is shared by the whole process, so the picture and tint would
        // otherwise carry over into later tests.
        appearance.reset();
        QVERIFY(!appearance.resolvedNavigationBar({}).backgroundImage);
    }

    void barOfTheScreensOwnClass()
    {
        // The controller gets its bar from the function passed here, which receives the parent
        // widget for it. The stack never enters the window, so the test deletes it.
        auto* custom = new NavigationController(
            make(QStringLiteral("solo")), [](QWidget* parent) { return new TallBar(parent); });
        QVERIFY(qobject_cast<TallBar*>(custom->navigationBar()));
        delete custom;
    }
};

// Supplies main() and runs the private slots as tests. The .moc include below is needed because
// classes with Q_OBJECT are defined in this source file rather than in a header.
QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
