#pragma once

// Finding and working the screens of the running application as the user sees them.

#include "WaitFor.h"
#include "WaitForScreens.h"

#include <MenuAndAccount/TARNAlertCreateViewController.h>
#include <MenuAndAccount/TARNAlertViewController.h>
#include <MenuAndAccount/TARNAuthMenuView.h>
#include <MenuAndAccount/TARNMenuViewController.h>
#include <MenuAndAccount/TARNSettingsViewController.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/CollectionView.h>
#include <Platform/UI/CollectionViewCell.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/SegmentedControl.h>
#include <Platform/UI/TableView.h>
#include <Platform/UI/TableViewCell.h>
#include <Platform/UI/TextField.h>
#include <Platform/UI/ViewController.h>
#include <TARNUI/TARNSettingsCells.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailViewController.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>

// What `controller` or a screen inside it presents, if anything (a screen in a stack may
// present by itself).
inline sv::ViewController* presentedWithin(sv::ViewController* controller)
{
    if (!controller)
        return nullptr;
    if (controller->presentedViewController())
        return controller->presentedViewController();
    for (sv::ViewController* child : controller->childViewControllers())
        if (sv::ViewController* presented = presentedWithin(child))
            return presented;
    return nullptr;
}

// The screen the user looks at: the top of the stack shown on top of every presentation.
inline sv::ViewController* frontScreen(sv::ViewController* root)
{
    sv::ViewController* top = root;
    while (sv::ViewController* presented = presentedWithin(top))
        top = presented;
    if (auto* navigation = qobject_cast<sv::NavigationController*>(top))
        return navigation->topViewController();
    return top;
}

template <typename Screen> Screen* shownScreen(sv::ViewController* root)
{
    auto* screen = qobject_cast<Screen*>(frontScreen(root));
    return screen && screen->isViewLoaded() && screen->view()->isVisible() ? screen : nullptr;
}

// Whether `widget` is on screen in the window's own picture with something drawn in it: text
// leaves pixels well darker than the light rows and bars it sits on.
inline bool drawnOnScreen(QWidget* widget, const QImage& windowPicture)
{
    if (!widget || !widget->isVisible() || widget->visibleRegion().isEmpty())
        return false;
    QWidget* top = widget->window();
    const QRect area = QRect(widget->mapTo(top, QPoint(0, 0)), widget->size()).intersected(top->rect());
    const qreal scale = windowPicture.devicePixelRatio();
    int dark = 0;
    for (int y = int(area.top() * scale); y < int((area.bottom() + 1) * scale); ++y)
        for (int x = int(area.left() * scale); x < int((area.right() + 1) * scale); ++x)
            dark += qGray(windowPicture.pixel(x, y)) < 110 ? 1 : 0;
    return dark >= 8;
}

// Types into a field as the user does.
inline void typeInto(sv::TextField* field, const QString& text)
{
    field->lineEdit()->setFocus();
    field->lineEdit()->selectAll();
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(field->lineEdit(), text);
}

// Clicks the alert's button with that title, where it is drawn.
inline bool clickAlertButton(sv::AlertController* alert, const QString& title)
{
    if (!alert || !alert->isViewLoaded())
        return false;
    for (QAbstractButton* button : alert->view()->findChildren<QAbstractButton*>()) {
        if (button->text() == title && button->isVisible()) {
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

// Dismisses whatever is presented over `root`, top first.
inline void closeEverything(sv::ViewController* root)
{
    for (int guard = 0; guard < 8; ++guard) {
        sv::ViewController* presented = presentedWithin(root);
        if (!presented)
            return;
        sv::ViewController* presenter = presented->presentingViewController();
        QVERIFY(presenter);
        presenter->dismissViewController(false);
        WAITFOR_VERIFY(presentedWithin(root) != presented);
    }
}

// Opens the menu with the map screen's menu button, over the bare map.
inline TARNMenuViewController* openMenu(TARNMapContainerViewController* container, sv::ViewController* root)
{
    // An alert the application shows of itself (a notification arriving while the window is
    // active) can come up just as the button is clicked and take the click: then again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        closeEverything(root);
        QWidget* button = container->menuBarButtonItem()->widget();
        if (!button || !QTest::qWaitFor([&] { return button->isVisible(); }, waitfor::kTimeout))
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        TARNMenuViewController* menu = nullptr;
        if (QTest::qWaitFor([&] { return (menu = shownScreen<TARNMenuViewController>(root)) != nullptr; }, 10000))
            return menu;
    }
    return nullptr;
}

// Clicks the menu's row with that title, as the user does.
inline bool clickMenuRow(TARNMenuViewController* menu, TARNMenuViewController::Item item)
{
    for (int section = 0; section < 2; ++section) {
        const int row = int(menu->itemsInSection(section).indexOf(item));
        if (row < 0)
            continue;
        const sv::IndexPath path(section, row);
        menu->tableView()->scrollToRowAtIndexPath(path, sv::TableView::ScrollPosition::Middle, false);
        sv::TableViewCell* cell = nullptr;
        if (!QTest::qWaitFor(
                [&] { return (cell = menu->tableView()->cellForRowAtIndexPath(path)) && cell->isVisible(); }))
            return false;
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(40, cell->height() / 2));
        return true;
    }
    return false;
}

// Clicks the segment where it is drawn, as the user does; whether it is then the chosen one.
inline bool clickSegment(sv::SegmentedControl* control, int segment)
{
    if (!control || !control->isVisible())
        return false;
    const int segments = control->numberOfSegments();
    QTest::mouseClick(control, Qt::LeftButton, {},
        QPoint(control->width() * (2 * segment + 1) / (2 * segments), control->height() / 2));
    return control->selectedSegmentIndex() == segment;
}

// Clicks "Offline Map" (0) or "Vector" (1) in the settings' first row, as the user does.
inline bool clickMapProviderSegment(TARNSettingsViewController* settings, int segment)
{
    sv::TableView* table = settings->tableView();
    table->scrollToRowAtIndexPath(sv::IndexPath(0, 0), sv::TableView::ScrollPosition::Top, false);
    TARNSettingsSegmentedCell* cell = nullptr;
    if (!QTest::qWaitFor([&] {
            cell = qobject_cast<TARNSettingsSegmentedCell*>(table->cellForRowAtIndexPath(sv::IndexPath(0, 0)));
            return cell && cell->isVisible();
        })
        || !waitfor::windowAtRest(qobject_cast<const sv::Window*>(cell->window())))
        return false;
    return clickSegment(cell->cellSegmentedControl(), segment);
}

// Scrolls the row into view and clicks it; the cell clicked.
inline sv::TableViewCell* clickRow(sv::TableView* table, const sv::IndexPath& path)
{
    table->scrollToRowAtIndexPath(path, sv::TableView::ScrollPosition::Middle, false);
    sv::TableViewCell* cell = nullptr;
    if (!QTest::qWaitFor([&] { return (cell = table->cellForRowAtIndexPath(path)) && cell->isVisible(); }))
        return nullptr;
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(40, cell->height() / 2));
    return cell;
}

// Opens or closes the extended live data of an aircraft's detail as the user does, by the row
// under the live values, unless it is so already; whether the list then shows it so, at rest.
inline bool showExtendedLiveData(PlaneDetailViewController& content, bool shown)
{
    sv::CollectionView* list = content.detailCollectionView();
    if (content.sections().showingExtendedLiveData() != shown) {
        const sv::IndexPath expansion(2, list->numberOfItemsInSection(2) - 1);
        // Scrolled only as far as the row needs to be seen, as the user would.
        list->scrollToItemAtIndexPathAtScrollPosition(expansion, sv::CollectionView::ScrollPosition::None, false);
        QCoreApplication::processEvents();
        sv::CollectionViewCell* row = list->cellForItemAtIndexPath(expansion);
        if (!row)
            return false;
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    }
    return QTest::qWaitFor([&] {
        return content.indexOfSection(DetailSections::liveExtended).has_value() == shown && !list->isAnimatingUpdates();
    });
}

// The settings, opened from the menu as the user does.
inline TARNSettingsViewController* openSettings(TARNMapContainerViewController* container, sv::ViewController* root)
{
    TARNMenuViewController* menu = openMenu(container, root);
    if (!menu || !clickMenuRow(menu, TARNMenuViewController::Item::Settings))
        return nullptr;
    TARNSettingsViewController* settings = nullptr;
    if (!QTest::qWaitFor([&] { return (settings = shownScreen<TARNSettingsViewController>(root)) != nullptr; }))
        return nullptr;
    return settings;
}

// The account menu, opened from the settings' "Skyvane Account" row.
inline TARNAuthMenuView* openAccountMenu(TARNMapContainerViewController* container, sv::ViewController* root)
{
    TARNSettingsViewController* settings = openSettings(container, root);
    if (!settings || !clickRow(settings->tableView(), sv::IndexPath(4, 0)))
        return nullptr;
    TARNAuthMenuView* account = nullptr;
    if (!QTest::qWaitFor([&] { return (account = shownScreen<TARNAuthMenuView>(root)) != nullptr; }, 10000))
        return nullptr;
    return account;
}

// The editor of a new alert, opened as the user does: the menu, Alerts, then the list's Add. The
// list it goes back to is handed out through `list`.
inline TARNAlertCreateViewController* openNewAlertEditor(
    TARNMapContainerViewController* container, sv::ViewController* root, TARNAlertViewController** list)
{
    TARNMenuViewController* menu = openMenu(container, root);
    if (!menu || !clickMenuRow(menu, TARNMenuViewController::Item::Alerts))
        return nullptr;
    TARNAlertViewController* alerts = nullptr;
    if (!QTest::qWaitFor([&] { return (alerts = shownScreen<TARNAlertViewController>(root)) != nullptr; }))
        return nullptr;
    sv::BarButtonItem* add = nullptr;
    for (sv::BarButtonItem* item : alerts->navigationItem()->rightBarButtonItems())
        add = item->title() == QStringLiteral("Add") ? item : add;
    if (!add || !add->widget() || !QTest::qWaitFor([&] { return add->widget()->isVisible(); }))
        return nullptr;
    QTest::mouseClick(add->widget(), Qt::LeftButton);
    TARNAlertCreateViewController* editor = nullptr;
    if (!QTest::qWaitFor([&] { return (editor = shownScreen<TARNAlertCreateViewController>(root)) != nullptr; }))
        return nullptr;
    if (list)
        *list = alerts;
    return editor;
}
