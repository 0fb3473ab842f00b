// The alert list, the alert editor with its drop-down and suggestion bar, and the share
// sheet's "Add Alert", over a real store file and an alert server on 127.0.0.1.

#include "MenuTestSupport.h"
#include "WaitFor.h"

#include <Application/TARNAlert.h>
#include <Application/TARNBookmark.h>
#include <Application/TARNCoreDataManager.h>
#include <MenuAndAccount/PlaneAlertActivity.h>
#include <MenuAndAccount/TARNAlertCreateViewController.h>
#include <MenuAndAccount/TARNAlertKinds.h>
#include <MenuAndAccount/TARNAlertManager.h>
#include <MenuAndAccount/TARNAlertViewController.h>
#include <MenuAndAccount/TARNAutocompleteBarView.h>
#include <MenuAndAccount/TARNCategoryInputView.h>
#include <MenuAndAccount/TARNTokenButton.h>
#include <Platform/Device/AnalyticsLog.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Http/HTTPRequestOperationManager.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Store/ManagedObjectContext.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/SegmentedControl.h>
#include <Platform/UI/TableView.h>
#include <Platform/UI/TextField.h>
#include <Platform/UI/ViewAnimation.h>
#include <Platform/UI/Window.h>

#include <QFontMetricsF>
#include <QHttpServer>
#include <QHttpServerResponder>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kSync = QStringLiteral("/APNS/sync_user_alerts.php");
// Repeating the two characters 32 times gives a token of 64 characters. init() stores it again
// before each test, so a test doesn't depend on what an earlier one left in the alert manager.
const QString kToken = QStringLiteral("5a").repeated(32);
} // namespace

// Each test drives the real screens in a window of its own, by clicks and keys or by calling the
// editor and list directly, and then checks both what the screen shows and what the store holds.
// The store, the notification center, the service addresses and the main test server are shared by
// the whole run, so init() empties the store and a test that redirects an address sets it back.
// Screens are reached through m_navigation, which init() replaces along with the window.
class TestAlertScreens : public QObject {
    Q_OBJECT

private:
    // The order of these members matters when the object is destroyed: they go in reverse, so the
    // window goes first, then the server, and the directory with the store file last.
    QTemporaryDir m_data;
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<sv::Window> m_window;
    sv::NavigationController* m_navigation = nullptr;

    static sv::ManagedObjectContext& context() { return *TARNCoreDataManager::sharedInstance().managedObjectContext(); }

    // Inserts an alert and saves it at once, so that a screen opened afterwards finds it in the
    // store. The bounds come as maximum latitude, minimum latitude, maximum longitude, minimum
    // longitude; {52, 50, 2, -2} is the area from 50 to 52 north and from 2 west to 2 east. An
    // empty name is replaced by the value, so storeAlert(kind, "7700") is named "7700".
    std::shared_ptr<TARNAlert> storeAlert(qint64 kind, const QString& value, const QString& name = {},
        TARNAlertCreateViewController::Bounds bounds = TARNAlertKind::kAnywhereBounds)
    {
        auto alert = context().insertNewObject<TARNAlert>();
        alert->setAlertType(kind);
        alert->setAlertValue(value);
        alert->setAlertName(name.isEmpty() ? value : name);
        alert->setAlertMaxLat(bounds[0]);
        alert->setAlertMinLat(bounds[1]);
        alert->setAlertMaxLon(bounds[2]);
        alert->setAlertMinLon(bounds[3]);
        // saveContext() answers with an error when it fails, so a true result here means that
        // nothing was saved, and the caller gets null.
        if (TARNCoreDataManager::sharedInstance().saveContext())
            return nullptr;
        return alert;
    }

    // Resets the shared context before fetching, so that the result shows what was really saved
    // and not what the context still holds in memory. Because of this, take what you need from an
    // alert, such as its uuid, before calling it, and check hasChanges() first where pending
    // changes matter.
    std::vector<std::shared_ptr<TARNAlert>> storedAlerts()
    {
        context().reset();
        return context().fetch<TARNAlert>({});
    }

    // Polls until a screen of the wanted type is on top, with its view loaded and visible, and
    // returns it. After a timeout it returns what the last poll found, which is null when a
    // different kind of screen is on top.
    template <typename Screen> Screen* waitForTop()
    {
        Screen* screen = nullptr;
        QTest::qWaitFor([&] {
            screen = qobject_cast<Screen*>(topScreen(m_navigation));
            return screen && screen->isViewLoaded() && screen->view()->isVisible();
        });
        return screen;
    }

    TARNAlertCreateViewController* pushEditor(std::shared_ptr<TARNAlert> existing = {})
    {
        auto* editor = new TARNAlertCreateViewController;
        // The alert is handed over before the push, so that it is already there when the editor's
        // view loads. An empty pointer opens the editor for a new alert.
        editor->setExistingAlert(std::move(existing));
        m_navigation->pushViewController(editor, false);
        return waitForTop<TARNAlertCreateViewController>();
    }

    // Opens the drop-down's picker as the user does, with a click; null if it did not come.
    sv::AlertController* openCategoryPicker(TARNAlertCreateViewController* editor)
    {
        QTest::mouseClick(editor->categoryInputView(), Qt::LeftButton);
        return QTest::qWaitFor([&] { return shownAlert(m_navigation) != nullptr; }) ? shownAlert(m_navigation)
                                                                                    : nullptr;
    }

    // Chooses a category in the drop-down's picker by its long title, and waits for the picker
    // to go.
    [[nodiscard]] bool chooseCategory(TARNAlertCreateViewController* editor, const QString& longTitle)
    {
        // The conditions run in order and stop at the first failure, so a picker that never came
        // gives false without further waiting. Waiting for the picker to go lets a test choose
        // twice in a row without taking the old picker for the new one.
        sv::AlertController* picker = openCategoryPicker(editor);
        return picker && chooseAlertAction(picker, longTitle)
            && QTest::qWaitFor([&] { return !shownAlert(m_navigation); });
    }

    // Answers the name prompt that "Save" showed, as the user does with "OK", and waits until
    // the editor has gone back.
    void saveWithName(TARNAlertCreateViewController* editor, const QString& name)
    {
        // The QTRY and QCOMPARE macros return from the function they stand in, which is why this
        // helper returns void. A failure here is recorded and ends the helper, but control goes
        // back to the calling test.
        QTRY_VERIFY(shownAlert(m_navigation));
        sv::AlertController* prompt = shownAlert(m_navigation);
        QCOMPARE(prompt->alertTitle(), QStringLiteral("Save"));
        prompt->textFields().first()->setText(name);
        QVERIFY(chooseAlertAction(prompt, "OK"));
        QTRY_VERIFY(!m_navigation->viewControllers().contains(editor));
        QVERIFY(!shownAlert(m_navigation));
    }

private slots:
    void initTestCase()
    {
        // The storage root is moved to the temporary directory before anything else, so that the
        // store file is created there and not among the user's own data.
        sv::ApplicationPaths::setRootForTesting(m_data.path());
        m_server = std::make_unique<TestServer>();
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(m_server->base() + QLatin1Char('/')));
        // Synchronising gets an empty list, so the server adds no alerts to those a test has
        // stored itself.
        m_server->on(kSync, TestReply { 200, R"({"alerts": []})" });
        // The answer repeats the text asked for, which lets a test tell which request a suggestion
        // belongs to. For "EZ" the titles are "EZ one" and "EZ two" with the values "EZ-1" and
        // "EZ-2"; the single arg() call replaces every %1.
        m_server->on("/APPAPIv3/alertAutocomplete.php", [](const QHttpServerRequest& request) {
            const QString text = request.query().queryItemValue("text");
            return TestReply { 200,
                QStringLiteral(R"([{"title": "%1 one", "data": "%1-1"}, {"title": "%1 two", "data": "%1-2"}])")
                    .arg(text)
                    .toUtf8() };
        });
    }

    // The store file lasts for the whole run, so the alerts of the previous test are deleted and
    // the deletion saved before a new window is built. The navigation starts on a plain view
    // controller, which gives a pushed screen something to go back to. The wait for exposure is
    // needed because later checks ask whether views are visible.
    void init()
    {
        for (const auto& alert : storedAlerts())
            context().deleteObject(alert);
        QVERIFY(!TARNCoreDataManager::sharedInstance().saveContext());
        TARNAlertManager::sharedInstance().setStoredDeviceToken(kToken);
        m_window = std::make_unique<sv::Window>();
        m_window->resize(900, 800);
        m_navigation = new sv::NavigationController(new sv::ViewController);
        m_window->setRootViewController(m_navigation);
        m_window->makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup() { m_window.reset(); }

    // The drop-down ---------------------------------------------------------------------------

    void theDropDownShowsTheChosenCategoryAndMeasuresItsTitle()
    {
        TARNCategoryInputView view(TARNAlertCreateViewController::categories());
        // The first category is selected from the start, without a call to setSelectedIndex().
        QCOMPARE(view.cachedTitle(), QStringLiteral("Airline"));
        view.setSelectedIndex(4);
        QCOMPARE(view.cachedTitle(), QStringLiteral("Hex"));
        TARNCategoryInputView empty;
        // With no categories there is no title to measure, so the width is just the fixed parts,
        // 16 + 9 + 16 = 41, and the arrow. The check further down adds the measured width of "Hex"
        // to the same 41 and allows 1.5 for rounding.
        QCOMPARE(empty.intrinsicContentSize().width(), 16 + 9 + 16 + empty.dropdownArrow().width());
        const double title = QFontMetricsF(view.titleFont()).horizontalAdvance(QStringLiteral("Hex"));
        QVERIFY(std::abs(view.intrinsicContentSize().width() - (title + 41 + view.dropdownArrow().width())) <= 1.5);
    }

    // Tab from the value field to the drop-down frames it; a click anywhere takes the frame away.
    void theDropDownShowsTheFocusFrameOnlyWhileTheKeyboardMovesTheFocus()
    {
        TARNAlertCreateViewController* editor = pushEditor();
        // Keyboard focus is given to widgets in the active window, so hasFocus() could stay false
        // without this wait.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QLineEdit* field = editor->alertTextField()->lineEdit();
        TARNCategoryInputView* view = editor->categoryInputView();
        QTRY_VERIFY(field->hasFocus());
        // Taken while the value field has the focus, this picture is the reference for the
        // drop-down without a frame. Both later pictures are compared with it.
        const QImage unfocused = view->grab().toImage();
        QTest::keyClick(field, Qt::Key_Tab);
        QTRY_VERIFY(view->hasFocus());
        QVERIFY(view->grab().toImage() != unfocused);
        // The point lies 4 pixels in from the lower left corner of the editor's view, away from
        // the field and the drop-down. The drop-down keeps the focus after the click and yet looks
        // as it did without it, so the frame depends on how the focus was moved and not on
        // hasFocus() alone.
        QTest::mouseClick(editor->view(), Qt::LeftButton, {}, editor->view()->rect().bottomLeft() + QPoint(4, -4));
        QVERIFY(view->hasFocus());
        QCOMPARE(view->grab().toImage(), unfocused);
    }

    void thePickerOffersTheLongTitlesAndCancelChangesNothing()
    {
        TARNAlertCreateViewController* editor = pushEditor();
        TARNCategoryInputView* view = editor->categoryInputView();
        sv::AlertController* picker = openCategoryPicker(editor);
        QVERIFY(picker);
        QStringList titles;
        for (const auto& action : picker->actions())
            titles.append(action.title);
        // The order is checked as well as the wording, because the position of a title is the
        // index that selectedIndex() reports: "Squawk" is the fourth entry and so gives 3 further
        // down. "Cancel" comes after the categories and has no index.
        QCOMPARE(titles,
            QStringList({ "Airline / Flight number", "Aircraft Type", "Registration", "Squawk", "Hex", "Cancel" }));
        QVERIFY(chooseAlertAction(picker, "Cancel"));
        QTRY_VERIFY(!shownAlert(m_navigation));
        QCOMPARE(view->selectedIndex(), 0);
        QCOMPARE(editor->alertTextField()->placeholder(), QStringLiteral("Enter part or full airline code"));

        picker = openCategoryPicker(editor);
        QVERIFY(picker);
        QVERIFY(chooseAlertAction(picker, "Squawk"));
        QTRY_COMPARE(view->selectedIndex(), 3);
        QCOMPARE(view->cachedTitle(), QStringLiteral("Squawk"));
        QCOMPARE(editor->alertTextField()->placeholder(), QStringLiteral("Enter part or full squawk"));
    }

    // The suggestion bar -------------------------------------------------------------------

    void suggestionsLineUpInOneRowAndNoneShowThePlaceholder()
    {
        TARNAutocompleteBarView bar;
        bar.resize(320, TARNAutocompleteBarView::kHeight);
        QList<TARNTokenButton*> tokens;
        QList<int> widths;
        for (const char* title : { "EZY", "BAW123", "Ryanair (RYR)" }) {
            auto* token = new TARNTokenButton({ { "title", title }, { "representedObject", title } });
            // A token is as wide as its title, rounded up to a whole pixel, plus 20 for padding.
            // The same sum with no title gives the 20 expected at the end of the test.
            widths.append(int(std::ceil(QFontMetricsF(token->titleFont()).horizontalAdvance(title))) + 20);
            tokens.append(token);
        }
        bar.showSuggestions(tokens);
        QCOMPARE(sv::alpha(bar.placeholderLabel()), 0.0);
        // The row starts at 4 and leaves 5 after each token, the last one included. Widths of 40,
        // 60 and 90 would put the tokens at 4, 49 and 114 and make the content 209 wide.
        int x = 4;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(tokens.at(i)->x(), x);
            QCOMPARE(tokens.at(i)->width(), widths.at(i));
            QCOMPARE(tokens.at(i)->y(), (TARNAutocompleteBarView::kHeight - TARNTokenButton::kHeight) / 2);
            x += widths.at(i) + 5;
        }
        QCOMPARE(bar.scrollView()->contentSize().width(), double(x));
        bar.showSuggestions({});
        QCOMPARE(sv::alpha(bar.placeholderLabel()), 1.0);
        QCOMPARE(bar.placeholderLabel()->text(), QStringLiteral("Type for suggestions"));
        QCOMPARE(TARNTokenButton::widthWithInfo({}), 20);
    }

    // The editor ---------------------------------------------------------------------------

    void valuesAreTrimmedAndDoubtedByTheirKind_data()
    {
        // The category is the index in the drop-down: 0 airline, 1 type, 2 registration, 3 squawk,
        // 4 hex. An empty message means that no error is expected, which is not the same as being
        // valid, as the row with nothing typed shows.
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("message");
        QTest::newRow("squawk with blanks") << 3 << " 7700 " << true << "";
        // Squawk digits run from 0 to 7, so the 8 makes this value doubtful. Length is not the
        // test: "770" in the next row has one digit fewer than a full code and passes as part of
        // one.
        QTest::newRow("squawk 7800")
            << 3 << "7800" << false
            << "'7800' may be an invalid squawk value. If you setup an alert with this value it may not trigger!";
        QTest::newRow("part of a squawk") << 3 << "770" << true << "";
        QTest::newRow("hex in lower case") << 4 << "4ca1b2" << true << "";
        // A hex value has to be complete: five characters are doubted, while the six of the row
        // before pass, in lower case too.
        QTest::newRow("hex of five")
            << 4 << "4CA1B" << false
            << "'4CA1B' may be an invalid hex value. If you set up an alert with this value it may not trigger!";
        QTest::newRow("registration") << 2 << "G-ABCD" << true << "";
        QTest::newRow("registration with a blank")
            << 2 << "G ABCD" << false
            << "'G ABCD' may be an invalid reg value. If you set up an alert with this value it may not trigger!";
        // Two blanks are trimmed to an empty text, which is invalid without an error of its own,
        // so the prompt that follows has an empty message.
        QTest::newRow("nothing typed") << 0 << "  " << false << "";
        QTest::newRow("any type") << 1 << "a3" << true << "";
    }
    void valuesAreTrimmedAndDoubtedByTheirKind()
    {
        QFETCH(int, category);
        QFETCH(QString, typed);
        QFETCH(bool, valid);
        QFETCH(QString, message);
        TARNAlertCreateViewController* editor = pushEditor();
        editor->categoryInputView()->setSelectedIndex(category);
        editor->alertTextField()->setText(typed);
        std::optional<sv::Error> error;
        QCOMPARE(editor->alertIsValid(&error), valid);
        // alertIsValid() writes the trimmed text back into the field, so " 7700 " has become
        // "7700" by now. The comparison has to come after that call.
        QCOMPARE(editor->alertTextField()->text(), typed.trimmed());
        QCOMPARE(error ? error->localizedDescription : QString(), message);
        // A doubtful value is not refused outright: "Done" asks first, and the last action of the
        // prompt still lets the user save it.
        if (!valid) {
            editor->donePress();
            QTRY_VERIFY(shownAlert(m_navigation));
            QCOMPARE(shownAlert(m_navigation)->alertTitle(), QStringLiteral("Potentially invalid alert"));
            QCOMPARE(shownAlert(m_navigation)->message(), message);
            QCOMPARE(shownAlert(m_navigation)->actions().back().title, QStringLiteral("Save anyway"));
        }
    }

    void aNewAlertIsSavedAnywhereWithItsNameAndTheEditorGoesBack()
    {
        TARNAlertCreateViewController* editor = pushEditor();
        QCOMPARE(editor->alertTextField()->placeholder(), QStringLiteral("Enter part or full airline code"));
        editor->categoryInputView()->setSelectedIndex(3);
        // The editor's callback is called directly here, in place of a choice in the picker, and
        // the placeholder is checked after it. The value is set afterwards because a change of
        // category empties the field.
        editor->categoryInputViewDidSelectOption(*editor->categoryInputView(), 3);
        QCOMPARE(editor->alertTextField()->placeholder(), QStringLiteral("Enter part or full squawk"));
        editor->alertTextField()->setText(QStringLiteral(" 7700 "));
        editor->donePress();
        QTRY_VERIFY(shownAlert(m_navigation));
        // The name prompt starts with the trimmed value as its suggestion, which saveWithName()
        // then replaces.
        QCOMPARE(shownAlert(m_navigation)->textFields().first()->text(), QStringLiteral("7700"));
        saveWithName(editor, QStringLiteral("Emergencies"));
        const auto alerts = storedAlerts();
        QCOMPARE(alerts.size(), std::size_t(1));
        QCOMPARE(alerts.front()->alertName(), QStringLiteral("Emergencies"));
        QCOMPARE(alerts.front()->alertValue(), QStringLiteral("7700"));
        // The stored kind is a number of its own and not the index in the drop-down: index 3 is
        // saved as kSquawk.
        QCOMPARE(alerts.front()->alertType().toLongLong(), TARNAlertKind::kSquawk);
        // An alert that applies anywhere is stored with limits of 180 and -180 for latitude as
        // well as longitude, although latitudes end at 90.
        QCOMPARE(alerts.front()->alertMaxLat().toDouble(), 180.0);
        QCOMPARE(alerts.front()->alertMinLat().toDouble(), -180.0);
        QCOMPARE(alerts.front()->alertMaxLon().toDouble(), 180.0);
        QCOMPARE(alerts.front()->alertMinLon().toDouble(), -180.0);
        // A new alert has no id until the server gives it one, so the value must be unset and not
        // 0.
        QVERIFY(!alerts.front()->alertID().isValid());
    }

    void anExistingAlertOpensWithItsKindAndAKindOneAlertKeepsItsKind_data()
    {
        QTest::addColumn<qint64>("kind");
        QTest::addColumn<QString>("shortTitle");
        QTest::newRow("squawk") << TARNAlertKind::kSquawk << "Squawk";
        // Kind 1 has no entry of its own in the drop-down and appears under the airline category.
        // Saving must still write back kind 1 and not the kind that category stands for.
        QTest::newRow("kind 1") << TARNAlertKind::kLegacy << "Airline";
        QTest::newRow("hex") << TARNAlertKind::kHexCode << "Hex";
    }
    void anExistingAlertOpensWithItsKindAndAKindOneAlertKeepsItsKind()
    {
        QFETCH(qint64, kind);
        QFETCH(QString, shortTitle);
        // The same value serves all rows, though "BAW" is neither a squawk nor a hex code. That
        // works because doubtful values are questioned by donePress(), while saveAlertWithName()
        // saves what the field holds.
        auto alert = storeAlert(kind, QStringLiteral("BAW"), QStringLiteral("Mine"));
        TARNAlertCreateViewController* editor = pushEditor(alert);
        QCOMPARE(editor->categoryInputView()->cachedTitle(), shortTitle);
        QCOMPARE(editor->alertTextField()->text(), QStringLiteral("BAW"));
        QVERIFY(editor->saveAlertWithName(QStringLiteral("Mine")));
        const auto alerts = storedAlerts();
        // One alert in the store shows that saving changed the existing object and did not insert
        // a second one.
        QCOMPARE(alerts.size(), std::size_t(1));
        QCOMPARE(alerts.front()->alertType().toLongLong(), kind);
    }

    void leavingWithoutSavingLeavesOtherScreensChangesAlone()
    {
        // The unsaved bookmark stands for work that another screen has pending in the shared
        // context. An editor that rolled the context back on leaving would throw it away, and
        // hasChanges() would turn false below.
        auto bookmark = context().insertNewObject<TARNBookmark>();
        QVERIFY(bookmark);
        QVERIFY(context().hasChanges());
        TARNAlertCreateViewController* editor = pushEditor();
        editor->alertTextField()->setText(QStringLiteral("EZY"));
        m_navigation->popViewControllerAnimated(false);
        QTRY_VERIFY(!qobject_cast<TARNAlertCreateViewController*>(topScreen(m_navigation)));
        QVERIFY2(context().hasChanges(), "the main context's pending bookmark survived");
        // Removes the pending bookmark so that it can't be saved by a later test. The check after
        // it reads the store afresh, so it would find an alert that the editor had saved on its
        // way out.
        context().rollback();
        QVERIFY(storedAlerts().empty());
    }

    void aSaveTheStoreRefusesIsShownAndTheEditorStays()
    {
        TARNAlertCreateViewController* editor = pushEditor();
        editor->alertTextField()->setText(QStringLiteral("BAW"));
        {
            // Inserts into the alert table fail for as long as this object lives. The inner block
            // ends its life right after the attempt, so the later save in this test can succeed.
            FailingWrites failing(TARNCoreDataManager::sharedInstance().persistentStoreURL(), "ZTARNALERT", "INSERT");
            QVERIFY(!editor->saveAlertWithName(QStringLiteral("Refused")));
        }
        QTRY_VERIFY(shownAlert(m_navigation));
        QCOMPARE(shownAlert(m_navigation)->alertTitle(), QStringLiteral("Error"));
        QCOMPARE(shownAlert(m_navigation)->presentingViewController(), editor);
        QCOMPARE(m_navigation->topViewController(), editor);
        // The refused alert must not stay behind in the context, or the next successful save would
        // store it too and the final count would be 2. This has to be checked before
        // storedAlerts(), whose reset would hide it.
        QVERIFY(!context().hasChanges());
        chooseAlertAction(shownAlert(m_navigation), "OK");
        QTRY_VERIFY(!shownAlert(m_navigation));
        QCOMPARE(m_navigation->topViewController(), editor);
        QVERIFY(storedAlerts().empty());
        // Once the store takes writes again the same screen saves.
        QVERIFY(editor->saveAlertWithName(QStringLiteral("Accepted")));
        QCOMPARE(storedAlerts().size(), std::size_t(1));
    }

    void storedAreasAreKeptOnTheMap_data()
    {
        QTest::addColumn<QList<double>>("bounds");
        QTest::addColumn<QList<double>>("region"); // centre lat, centre lon, span lat, span lon
        // The bounds are in the order storeAlert() uses. The centre is the middle of the area and
        // the span is 0.999 of its extent: 52 to 50 gives the centre 51 and the span 2 × 0.999 =
        // 1.998.
        QTest::newRow("an ordinary area") << QList<double> { 52, 50, 2, -2 } << QList<double> { 51, 0, 1.998, 3.996 };
        // Latitudes are limited to 90 before the centre is taken, so 120 to 60 becomes 90 to 60,
        // with the centre 75 and the span 30 × 0.999 = 29.97. Without the limit the centre would
        // be 90.
        QTest::newRow("beyond the poles") << QList<double> { 120, 60, 10, 0 } << QList<double> { 75, 5, 29.97, 9.99 };
        // Here 400 is limited to 180, which leaves 170 to 180, the centre 175 and the span 9.99.
        QTest::newRow("longitudes beyond the map")
            << QList<double> { 10, 0, 400, 170 } << QList<double> { 5, 175, 9.99, 9.99 };
    }
    void storedAreasAreKeptOnTheMap()
    {
        QFETCH(QList<double>, bounds);
        QFETCH(QList<double>, region);
        const auto shown
            = TARNAlertCreateViewController::regionForBounds({ bounds[0], bounds[1], bounds[2], bounds[3] });
        QVERIFY(shown);
        QCOMPARE(shown->center.latitude, region[0]);
        QCOMPARE(shown->center.longitude, region[1]);
        QVERIFY(std::abs(shown->span.latitudeDelta - region[2]) < 1e-9);
        QVERIFY(std::abs(shown->span.longitudeDelta - region[3]) < 1e-9);
        // A bound that is not a number gives no region at all, so callers have to test the result
        // before using it.
        QVERIFY(!TARNAlertCreateViewController::regionForBounds({ std::nan(""), 0, 0, 0 }));
    }

    void typingAsksForSuggestionsAndClearingClearsThem()
    {
        TARNAlertCreateViewController* editor = pushEditor();
        editor->categoryInputView()->setSelectedIndex(0);
        QLineEdit* edit = editor->alertTextField()->lineEdit();
        edit->setFocus();
        // Backspace in an empty field must leave it empty and do no harm.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(editor->alertTextField()->text(), QString());
        QTest::keyClicks(edit, QStringLiteral("EZ"));
        QTRY_COMPARE(editor->autocompleteBar()->suggestions().size(), 2);
        QCOMPARE(editor->autocompleteBar()->suggestions().first()->currentTitle(), QStringLiteral("EZ one"));
        const auto sent = requestsTo(*m_server, "/APPAPIv3/alertAutocomplete.php");
        // The request carries the alert kind and not the index: category 0 asks for type 5.
        QCOMPARE(sent.back().query.queryItemValue("type"), QStringLiteral("5"));
        // A chosen suggestion fills the field with its value.
        QTest::mouseClick(editor->autocompleteBar()->suggestions().first(), Qt::LeftButton);
        // The field takes the suggestion's "data" and not its title, so "EZ one" fills in "EZ-1".
        QCOMPARE(editor->alertTextField()->text(), QStringLiteral("EZ-1"));
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTRY_VERIFY(editor->autocompleteBar()->suggestions().isEmpty());
        QCOMPARE(sv::alpha(editor->autocompleteBar()->placeholderLabel()), 1.0);
    }

    void anOlderAnswerArrivingLastIsDropped()
    {
        // A server that holds its answer to "A" until "AB" has been answered.
        QHttpServer server;
        // Moving a responder in here keeps its request open until the test writes the answer. The
        // list is declared after the server, so it is destroyed before it.
        std::vector<QHttpServerResponder> held;
        server.setMissingHandler([&held](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            const QString text = request.query().queryItemValue("text");
            if (text == QLatin1String("A")) {
                held.push_back(std::move(responder));
                return;
            }
            responder.write(QByteArray(R"([{"title": "newer", "data": "AB1"}])"), "application/json");
        });
        // Port 0 lets the system choose a free port, and the call returns the one it chose.
        const quint16 port = server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(!sv::ServiceConfiguration::shared().setURL(
            sv::ServiceConfiguration::Host::AppAPI, QStringLiteral("http://127.0.0.1:%1/").arg(port)));
        TARNAlertCreateViewController* editor = pushEditor();
        editor->fetchAutocompleteSuggestionsForValueAndType(QStringLiteral("A"), 5);
        // Waiting until the server holds the first request makes sure that "A" really went out
        // before "AB" is asked for.
        QTRY_COMPARE(held.size(), std::size_t(1));
        editor->fetchAutocompleteSuggestionsForValueAndType(QStringLiteral("AB"), 5);
        QTRY_COMPARE(editor->autocompleteBar()->suggestions().size(), 1);
        // The late answer has two suggestions where the newer one has one, so both the count and
        // the title would show it if it were taken.
        held.front().write(QByteArray(R"([{"title": "older", "data": "A1"}, {"title": "older 2", "data": "A2"}])"),
            "application/json");
        // The late reply must have been handled before the bar is checked. Otherwise the checks
        // would pass simply because it had not arrived yet.
        QVERIFY(waitfor::repliesTakenUp(*editor->suggestionManager().operationQueue()));
        QCOMPARE(editor->autocompleteBar()->suggestions().size(), 1);
        QCOMPARE(editor->autocompleteBar()->suggestions().first()->currentTitle(), QStringLiteral("newer"));
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(m_server->base() + QLatin1Char('/')));
    }

    // A value and its suggestions belong to their kind: another kind chosen in the drop-down
    // empties the field and takes the suggestions away, and an answer for the old value that
    // comes after is not shown. The same kind chosen again keeps them.
    void aChangeOfKindClearsTheValueAndItsSuggestions_data()
    {
        // "from" and "to" are the long titles of the picker. The last row chooses the same
        // category twice and is the one case in which the value and its suggestions must stay.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("airline to squawk") << "Airline / Flight number"
                                           << "RYR"
                                           << "Squawk"
                                           << "Enter part or full squawk" << true;
        QTest::newRow("squawk to hex") << "Squawk"
                                       << "7700"
                                       << "Hex"
                                       << "Enter full aircraft hex code" << true;
        QTest::newRow("registration to type") << "Registration"
                                              << "G-AB"
                                              << "Aircraft Type"
                                              << "Enter part or full aircraft type" << true;
        QTest::newRow("airline chosen again") << "Airline / Flight number"
                                              << "RYR"
                                              << "Airline / Flight number"
                                              << "Enter part or full airline code" << false;
    }
    void aChangeOfKindClearsTheValueAndItsSuggestions()
    {
        QFETCH(QString, from);
        QFETCH(QString, typed);
        QFETCH(QString, to);
        QFETCH(QString, placeholder);
        QFETCH(bool, cleared);
        // Suggestions for the value but its last letter come at once; the answer for the whole
        // value is held until the kind has changed.
        QHttpServer server;
        std::vector<QHttpServerResponder> held;
        server.setMissingHandler([&](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            const QString text = request.query().queryItemValue("text");
            if (text == typed) {
                held.push_back(std::move(responder));
                return;
            }
            responder.write(
                QStringLiteral(R"([{"title": "%1 one", "data": "%1-1"}])").arg(text).toUtf8(), "application/json");
        });
        const quint16 port = server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(!sv::ServiceConfiguration::shared().setURL(
            sv::ServiceConfiguration::Host::AppAPI, QStringLiteral("http://127.0.0.1:%1/").arg(port)));
        // The guard restores the shared service address even when a failed check returns from the
        // test early, so later tests don't talk to a server that is gone.
        const auto restoreService = qScopeGuard(
            [this] { (void)sv::ServiceConfiguration::shared().setServiceURL(m_server->base() + QLatin1Char('/')); });

        TARNAlertCreateViewController* editor = pushEditor();
        TARNAutocompleteBarView* bar = editor->autocompleteBar();
        QVERIFY(chooseCategory(editor, from));
        QLineEdit* edit = editor->alertTextField()->lineEdit();
        edit->setFocus();
        // For "RYR" this types "RY", whose suggestions fill the bar; the last "R" then sends the
        // request that the server holds. The bar is therefore not empty when the category changes,
        // and there is something to clear.
        QTest::keyClicks(edit, typed.chopped(1));
        QTRY_VERIFY(!bar->suggestions().isEmpty());
        QTest::keyClicks(edit, typed.right(1));
        // The request for the whole value has to reach the server before the category changes, or
        // there would be no late answer to test with.
        QTRY_COMPARE(held.size(), std::size_t(1));

        QVERIFY(chooseCategory(editor, to));
        QCOMPARE(editor->alertTextField()->placeholder(), placeholder);
        held.front().write(
            QStringLiteral(R"([{"title": "%1 late", "data": "%1-2"}])").arg(typed).toUtf8(), "application/json");
        QVERIFY(waitfor::repliesTakenUp(*editor->suggestionManager().operationQueue()));
        if (cleared) {
            QCOMPARE(editor->alertTextField()->text(), QString());
            QVERIFY(bar->suggestions().isEmpty());
            QCOMPARE(sv::alpha(bar->placeholderLabel()), 1.0);
        } else {
            // With the category unchanged the late answer is still wanted: it replaces the earlier
            // suggestion, so the bar shows "RYR late" alone.
            QCOMPARE(editor->alertTextField()->text(), typed);
            QCOMPARE(bar->suggestions().size(), 1);
            QCOMPARE(bar->suggestions().first()->currentTitle(), typed + QStringLiteral(" late"));
        }
    }

    // An alert of kind 1 keeps its kind only with its value: given another kind, it is saved
    // as a new value of that kind, and under the airline category again as kind 5.
    void aKindOneAlertGivenAnotherKindIsSavedAsTheKindChosen()
    {
        auto alert = storeAlert(TARNAlertKind::kLegacy, QStringLiteral("BAW"), QStringLiteral("Mine"));
        TARNAlertCreateViewController* editor = pushEditor(alert);
        // The way through "Squawk" and back ends at the index the editor opened with, so comparing
        // indexes would see no change. The editor has to remember that the kind was changed in
        // between. The new value is set last because the first change empties the field.
        QVERIFY(chooseCategory(editor, QStringLiteral("Squawk")));
        QVERIFY(chooseCategory(editor, QStringLiteral("Airline / Flight number")));
        editor->alertTextField()->setText(QStringLiteral("EZY"));
        QVERIFY(editor->saveAlertWithName(QStringLiteral("Mine")));
        const auto alerts = storedAlerts();
        QCOMPARE(alerts.size(), std::size_t(1));
        QCOMPARE(alerts.front()->alertValue(), QStringLiteral("EZY"));
        QCOMPARE(alerts.front()->alertType().toLongLong(), TARNAlertKind::kAirlineOrFlight);
    }

    // The share sheet's activity -------------------------------------------------------------

    void addAlertOpensTheEditorOnTheHexAndCompletesOnlyWhenSaved_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("closed") << false;
        QTest::newRow("saved") << true;
    }
    void addAlertOpensTheEditorOnTheHexAndCompletesOnlyWhenSaved()
    {
        QFETCH(bool, save);
        PlaneAlertActivity activity(QStringLiteral("4CA1B2"));
        QCOMPARE(activity.activityType(), QStringLiteral("com.tarnwick.addalert.activity"));
        QCOMPARE(activity.activityTitle(), QStringLiteral("Add Alert"));
        QVERIFY(!activity.activityImage().isNull());
        QVERIFY(activity.canPerformWithActivityItems({}));
        // The spy is connected before the editor is presented, so a finish signal can't be missed.
        QSignalSpy finished(&activity, &sv::Activity::finished);
        m_navigation->presentViewController(activity.activityViewController(), false);
        TARNAlertCreateViewController* editor = nullptr;
        QTRY_VERIFY(
            (editor = qobject_cast<TARNAlertCreateViewController*>(topScreen(m_navigation))) && editor->isViewLoaded());
        QCOMPARE(editor->alertTextField()->text(), QStringLiteral("4CA1B2"));
        QCOMPARE(editor->categoryInputView()->cachedTitle(), QStringLiteral("Hex"));
        QCOMPARE(editor->navigationItem()->leftBarButtonItem()->title(), QStringLiteral("Close"));
        if (save)
            QVERIFY(editor->saveAlertWithName(QStringLiteral("That one")));
        else
            editor->navigationItem()->leftBarButtonItem()->trigger();
        // The activity finishes exactly once in both cases. Its argument tells them apart: true
        // after a save, false after "Close".
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toBool(), save);
        QTRY_VERIFY(!m_navigation->presentedViewController());
        QCOMPARE(storedAlerts().size(), std::size_t(save ? 1 : 0));
    }

    // The list ------------------------------------------------------------------------------

    void theListShowsFiveSectionsOnceThereIsAnAlertAndSynchronisesOnAppearing()
    {
        auto* list = new TARNAlertViewController;
        // The server counts requests over the whole run, so the test looks at the increase and not
        // at the total.
        const int syncs = m_server->hits(kSync);
        m_navigation->pushViewController(list, false);
        QTRY_VERIFY(list->isViewLoaded() && list->view()->isVisible());
        QCOMPARE(list->tableView()->numberOfSections(), 0);
        QTRY_COMPARE(m_server->hits(kSync), syncs + 1);

        // This alert goes straight to the store without telling the list, which is why the refresh
        // below is called by hand.
        storeAlert(TARNAlertKind::kSquawk, "7700");
        list->refreshTableData();
        QCOMPARE(list->tableView()->numberOfSections(), 5);
        // Sections don't follow the order of the drop-down: squawks have index 3 there but section
        // 0 here. The other tests find airlines in section 2, registrations in 3 and hex codes in
        // 4.
        QCOMPARE(list->tableView()->numberOfRowsInSection(0), 1);
        for (int section = 1; section < 5; ++section)
            QCOMPARE(list->tableView()->numberOfRowsInSection(section), 0);
    }

    void alertsOfEveryKindAreListedSoThatTheyCanBeDeleted()
    {
        storeAlert(TARNAlertKind::kLegacy, "BAW", "old kind");
        // Kind 9 belongs to none of the five regular sections. An alert like this brings in the
        // section for other kinds as a sixth, and deleting it takes that section away again, as
        // the last check shows.
        storeAlert(9, "X", "future kind");
        auto* list = new TARNAlertViewController;
        m_navigation->pushViewController(list, false);
        QTRY_VERIFY(list->isViewLoaded() && list->view()->isVisible());
        QCOMPARE(list->tableView()->numberOfSections(), 6);
        // The alert of kind 1 is listed together with the airlines, as it is in the editor.
        QCOMPARE(list->alertsInSection(2).size(), std::size_t(1));
        QCOMPARE(list->alertsInSection(TARNAlertViewController::kOtherKindsSection).size(), std::size_t(1));
        QVERIFY(list->deleteAlertAtIndexPath(sv::IndexPath(TARNAlertViewController::kOtherKindsSection, 0)));
        QCOMPARE(storedAlerts().size(), std::size_t(1));
        QCOMPARE(list->tableView()->numberOfSections(), 5);
    }

    void deletingSavesFirstAndAskesTheServerByUuidWhenThereIsNoId()
    {
        auto alert = storeAlert(TARNAlertKind::kAirlineOrFlight, "EZY");
        // The uuid is copied now, because the alert is deleted later in the test and the requests
        // must still be matched against it.
        const QString uuid = alert->alertuuid();
        auto* list = new TARNAlertViewController;
        m_navigation->pushViewController(list, false);
        QTRY_VERIFY(list->isViewLoaded() && list->view()->isVisible());
        // Earlier tests' requests may still arrive: only this alert's count.
        const auto deletesAsked = [&] {
            int asked = 0;
            for (const TestRequest& request : requestsTo(*m_server, kSync)) {
                const FormFields fields = multipartFields(request);
                asked += fieldValue(fields, "alertMode") == "1" && fieldValue(fields, "alertUUID") == uuid ? 1 : 0;
            }
            return asked;
        };
        {
            // Deletes from the alert table fail inside this block. The row and the stored alert
            // must both survive, and the server must not be asked, or the alert would be gone
            // there while the user still has it here.
            FailingWrites failing(TARNCoreDataManager::sharedInstance().persistentStoreURL(), "ZTARNALERT", "DELETE");
            QVERIFY(!list->deleteAlertAtIndexPath(sv::IndexPath(2, 0)));
            QTRY_VERIFY(shownAlert(m_navigation));
            QCOMPARE(shownAlert(m_navigation)->alertTitle(), QStringLiteral("Error"));
            QCOMPARE(list->tableView()->numberOfRowsInSection(2), 1);
            QCOMPARE(storedAlerts().size(), std::size_t(1));
            // A request sent would have been answered by then.
            QVERIFY(waitfor::repliesTakenUp(*TARNAlertManager::sharedInstance().requestManager().operationQueue()));
            QCOMPARE(deletesAsked(), 0);
            chooseAlertAction(shownAlert(m_navigation), "OK");
            QTRY_VERIFY(!shownAlert(m_navigation));
        }
        QVERIFY(list->deleteAlertAtIndexPath(sv::IndexPath(2, 0)));
        QVERIFY(storedAlerts().empty());
        QCOMPARE(list->tableView()->numberOfSections(), 0);
        // The lambda is called inside the macro's condition, so each poll goes through the
        // received requests again until the matching one has arrived.
        QTRY_VERIFY([&] {
            for (const TestRequest& request : requestsTo(*m_server, kSync)) {
                const FormFields fields = multipartFields(request);
                // An alert the server never numbered goes as the id 0 with its uuid.
                if (fieldValue(fields, "alertMode") == "1" && fieldValue(fields, "alertUUID") == uuid
                    && fieldValue(fields, "alertID") == "0")
                    return true;
            }
            return false;
        }());
    }

    void aMergeRedrawsTheListOnlyWhileItIsShown()
    {
        auto* list = new TARNAlertViewController;
        m_navigation->pushViewController(list, false);
        QTRY_VERIFY(list->isViewLoaded() && list->view()->isVisible());
        storeAlert(TARNAlertKind::kHexCode, "4CA1B2");
        // Posted by hand in place of a finished synchronisation. The list was opened on an empty
        // store, so five sections can come only from a redraw after this notification.
        sv::NotificationCenter::defaultCenter().postNotificationName(TARNAlertManager::kAlertsSyncNotification);
        QTRY_COMPARE(list->tableView()->numberOfSections(), 5);

        m_navigation->pushViewController(new sv::ViewController, false);
        QTRY_VERIFY(!list->view()->isVisible());
        storeAlert(TARNAlertKind::kHexCode, "4CA1B3");
        sv::NotificationCenter::defaultCenter().postNotificationName(TARNAlertManager::kAlertsSyncNotification);
        // Work queued by the notification has run by now, so an unchanged list means that it was
        // not redrawn and not just that it is too early to tell.
        QVERIFY(waitfor::mainQueueDrained());
        // The store holds two hex alerts at this point. The list still has the one it read while
        // it was shown.
        QCOMPARE(list->alertsInSection(4).size(), std::size_t(1));
    }

    void theListAndTheEditorAreLoggedAsAlertScreens()
    {
        // Events of earlier tests are dropped, because the loop below checks every recorded event
        // and the final comparison allows exactly two, in the order in which the screens were
        // opened.
        sv::AnalyticsLog::shared().clearRecordedEvents();
        auto* list = new TARNAlertViewController;
        m_navigation->pushViewController(list, false);
        QTRY_VERIFY(list->isViewLoaded() && list->view()->isVisible());
        QVERIFY(pushEditor());
        QStringList logged;
        for (const sv::AnalyticsLog::Event& event : sv::AnalyticsLog::shared().events()) {
            QCOMPARE(event.name, QStringLiteral("select_content"));
            QCOMPARE(event.parameters.value(QStringLiteral("content_type")).toString(), QStringLiteral("alert_screen"));
            logged.append(event.parameters.value(QStringLiteral("item_id")).toString());
        }
        QCOMPARE(logged, QStringList({ QStringLiteral("alert_list"), QStringLiteral("create_alert") }));
    }

    void aRowOpensTheEditorOnItsAlert()
    {
        storeAlert(TARNAlertKind::kRegistration, "G-ABCD", "Club plane");
        auto* list = new TARNAlertViewController;
        m_navigation->pushViewController(list, false);
        QTRY_VERIFY(list->isViewLoaded() && list->view()->isVisible());
        sv::TableViewCell* cell = nullptr;
        // The cell may not exist until the table has been laid out, so the lookup is repeated
        // until it gives one.
        QTRY_VERIFY((cell = list->tableView()->cellForRowAtIndexPath(sv::IndexPath(3, 0))));
        QCOMPARE(cell->textLabel()->text(), QStringLiteral("Club plane"));
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(30, 15));
        TARNAlertCreateViewController* editor = waitForTop<TARNAlertCreateViewController>();
        QVERIFY(editor);
        QCOMPARE(editor->categoryInputView()->cachedTitle(), QStringLiteral("Reg"));
        QCOMPARE(editor->alertTextField()->text(), QStringLiteral("G-ABCD"));
        // The alert was stored with the default bounds that cover everywhere, and for these the
        // map control opens on its first segment.
        QCOMPARE(editor->mapSegmentedControl()->selectedSegmentIndex(), 0);
    }
};

// The macro supplies main(), which creates the application and runs the private slots in order,
// those with a matching "_data" slot once per row. The .moc file below is included because a class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestAlertScreens)
#include "tst_alertscreens.moc"
