// Filters as a user meets them, against the reference service at a fixed instant: a filter
// for one airline made from the filter search narrows the map to that airline's aircraft (as
// the service's own live list has them), an altitude band narrows it further, switching the
// filter off brings every aircraft back, the map's filter button counts the active filters,
// and the filter is still there, and still applied, after the application starts again; in a
// narrow window, whose bar has no filter button, the menu's Filters row counts them instead.

#include "AppHarness.h"

#include <Application/TARNCoreDataManager.h>
#include <Application/TARNFilter.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <MenuAndAccount/TARNMenuViewController.h>
#include <Platform/Store/ManagedObjectContext.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/SearchBar.h>
#include <Platform/UI/TableView.h>
#include <Platform/UI/TableViewCell.h>
#include <Platform/UI/TextField.h>
#include <Platform/UI/TruncatingLabel.h>
#include <Platform/UI/Window.h>
#include <TARNUI/MapLabelView.h>
#include <TARNUI/TARNCheckCellSubtitle.h>
#include <TARNUI/ToggleButton.h>
#include <ViewControllers/FilterView/FilterCreateViewController.h>
#include <ViewControllers/FilterView/FilterRangeSlider.h>
#include <ViewControllers/FilterView/FilterSearchViewController.h>
#include <ViewControllers/FilterView/FilterViewController.h>
#include <ViewControllers/FilterView/TARNFilterDataManager.h>
#include <ViewControllers/FilterView/TARNFilterRangeSliderCell.h>
#include <ViewControllers/ListView/AirportListViewController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <cmath>
#include <set>

namespace {

constexpr int kTimeout = 60000;
// A fixed instant of the simulation: every poll of the run answers the same aircraft.
constexpr qint64 kServiceTime = 1765650000;

// One aircraft as the service's live list gives it.
struct ServiceAircraft {
    QString fltno;
    QString callsign;
    double altitude = 0;
    double speed = 0;
};

std::pair<qint64, qint64> labelCounts(const MapLabelView* label)
{
    static const QRegularExpression counts(QStringLiteral("^([0-9,]+) of ([0-9,]+) visible"));
    const QRegularExpressionMatch match = counts.match(label->text());
    if (!match.hasMatch())
        return { -1, -1 };
    return { match.captured(1).remove(QLatin1Char(',')).toLongLong(),
        match.captured(2).remove(QLatin1Char(',')).toLongLong() };
}

// The limits a stored fraction stands for, as the filter compares them (single precision, six
// decimals).
double limit(double fraction, double scale)
{
    return QString::number(double(float(fraction) * float(scale)), 'f', 6).toDouble();
}

} // namespace

class TestFiltersEndToEnd : public QObject {
    Q_OBJECT

private:
    ReferenceServiceProcess service;
    // The application's folders, kept across its restart.
    QTemporaryDir dataDirectory;
    QString serviceURL;
    std::unique_ptr<AppHarness> app;
    std::vector<ServiceAircraft> fleet;
    QString airline;
    QString filterName = QStringLiteral("My airline");
    qint64 everyAircraft = 0;
    qint64 airlineAircraft = 0;
    qint64 bandAircraft = 0;

    TARNMapContainerViewController* container() const { return app->delegate->mapContainerVC(); }
    qint64 mapTotal() const { return labelCounts(container()->mapLabelView()).second; }

    // The whole live list of the service, read the way any client reads it.
    bool fetchFleet()
    {
        QNetworkAccessManager network;
        QNetworkReply* reply = network.get(
            QNetworkRequest(QUrl(serviceURL + QStringLiteral("APPAPIv5/planeUpdate.php?FAA=1&ts=0&background=0"))));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!finished.wait(kTimeout))
            return false;
        const QJsonObject planes
            = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("planes")).toObject();
        reply->deleteLater();
        std::set<QString> seen;
        for (const QString& flag : planes.keys()) {
            const QJsonObject rows = planes.value(flag).toObject();
            for (const QString& hex : rows.keys()) {
                const QJsonArray row = rows.value(hex).toArray();
                // Rows without a type are no aircraft to the application.
                if (row.size() < 12 || !row.at(0).isString() || !seen.insert(hex).second)
                    continue;
                fleet.push_back(
                    { row.at(11).toString(), row.at(3).toString(), row.at(6).toDouble(), row.at(8).toDouble() });
            }
        }
        return !fleet.empty();
    }

    // The aircraft of the airline (its code in the flight number or callsign) within the
    // ranges every filter the editor makes holds.
    qint64 count(double altitudeLow, double altitudeHigh) const
    {
        const double low = limit(altitudeLow, 60000);
        const double high = limit(altitudeHigh, 60000);
        qint64 n = 0;
        for (const ServiceAircraft& aircraft : fleet) {
            const bool ofAirline = aircraft.fltno.contains(airline, Qt::CaseInsensitive)
                || aircraft.callsign.contains(airline, Qt::CaseInsensitive);
            if (ofAirline && aircraft.altitude >= low && aircraft.altitude <= high && aircraft.speed >= 0
                && aircraft.speed <= 700)
                ++n;
        }
        return n;
    }

    sv::NavigationController* filterScreens() const
    {
        return qobject_cast<sv::NavigationController*>(container()->presentedViewController());
    }

    void openFilterList()
    {
        QWidget* button = container()->filtersBarButtonItem()->customView();
        QVERIFY(button);
        WAITFOR_VERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        WAITFOR_VERIFY(filterScreens() && qobject_cast<FilterViewController*>(filterScreens()->topViewController()));
    }

    template <typename Screen> Screen* top() const
    {
        return filterScreens() ? qobject_cast<Screen*>(filterScreens()->topViewController()) : nullptr;
    }

    void clickRow(sv::TableView* table, const sv::IndexPath& row)
    {
        table->scrollToRowAtIndexPath(row, sv::TableView::ScrollPosition::Middle, false);
        WAITFOR_VERIFY(table->cellForRowAtIndexPath(row));
        QTest::mouseClick(table->cellForRowAtIndexPath(row), Qt::LeftButton);
    }

    // Save, then the name prompt: the name typed as a user would.
    void saveAs(FilterCreateViewController* editor, const QString& name)
    {
        editor->navigationItem()->rightBarButtonItem()->trigger();
        WAITFOR_VERIFY(qobject_cast<sv::AlertController*>(editor->presentedViewController()));
        auto* prompt = qobject_cast<sv::AlertController*>(editor->presentedViewController());
        QLineEdit* field = prompt->textFields().first()->lineEdit();
        field->selectAll();
        // Letters the keyboard has no key for come as the text of a key press, as an input method
        // gives them.
        for (const QChar letter : name) {
            if (letter.unicode() < 0x80)
                QTest::keyClick(field, letter.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(letter), Qt::NoModifier);
        }
        prompt->triggerAction(1);
        WAITFOR_VERIFY(top<FilterViewController>());
    }

    static QString describe(FilterViewController* list)
    {
        if (!list)
            return QStringLiteral("no list");
        QString out;
        QDebug(&out) << list->isViewLoaded() << list->view()->geometry() << list->view()->isVisible()
                     << list->tableView()->isVisible() << list->tableView()->geometry()
                     << list->tableView()->numberOfRowsInSection(0) << list->introductoryView()->isVisible()
                     << list->view()->parentWidget() << int(list->appearanceState())
                     << int(list->navigationController()->appearanceState()) << list->filters().size()
                     << TARNFilterDataManager::sharedInstance()
                            .filtersIncludingInactive(true)
                            .value_or(TARNFilterDataManager::Filters {})
                            .size()
                     << TARNFilterDataManager::sharedInstance()
                            .filtersIncludingInactive(false)
                            .value_or(TARNFilterDataManager::Filters {})
                            .size();
        return out;
    }

    // The list's first row once the list has drawn it.
    static TARNCheckCellSubtitle* firstRow(FilterViewController* list)
    {
        return list && list->tableView()
            ? qobject_cast<TARNCheckCellSubtitle*>(list->tableView()->cellForRowAtIndexPath(sv::IndexPath(0, 0)))
            : nullptr;
    }

    // The badge's own red among the pixels of `image`.
    static bool holdsBadgeColour(const QImage& image)
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 200 && qAbs(c.red() - 253) < 4 && qAbs(c.green() - 99) < 4 && qAbs(c.blue() - 111) < 4)
                    return true;
            }
        return false;
    }

    bool badgeShown() const
    {
        auto* button = qobject_cast<QToolButton*>(container()->filtersBarButtonItem()->customView());
        const QImage icon = button->icon().pixmap(30, 30).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int x = 14; x < icon.width(); ++x) {
            const QColor c = icon.pixelColor(x, icon.height() * 23 / 30);
            if (c.alpha() > 200 && qAbs(c.red() - 253) < 4 && qAbs(c.green() - 99) < 4 && qAbs(c.blue() - 111) < 4)
                return true;
        }
        return false;
    }

    void launch()
    {
        app = std::make_unique<AppHarness>(serviceURL, dataDirectory.path());
        QVERIFY(app->launch());
        QTRY_VERIFY_WITH_TIMEOUT(TARNPlaneDataManager::sharedInstance().hasReceivedFullPoll(), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(mapTotal() > 0, kTimeout);
    }

private slots:
    void initTestCase()
    {
        serviceURL = service.start({ QStringLiteral("--time"), QString::number(kServiceTime),
            QStringLiteral("--aircraft"), QStringLiteral("3000") });
        QVERIFY2(!serviceURL.isEmpty(), "the reference service did not start");
        QVERIFY(fetchFleet());
        // The airline with the most aircraft in the air, by the code its callsigns begin with.
        QMap<QString, int> byCode;
        for (const ServiceAircraft& aircraft : fleet) {
            if (aircraft.callsign.size() > 3 && aircraft.callsign.at(0).isLetter()
                && aircraft.callsign.at(2).isLetter())
                ++byCode[aircraft.callsign.left(3).toUpper()];
        }
        QVERIFY(!byCode.isEmpty());
        airline = byCode.firstKey();
        for (auto it = byCode.cbegin(); it != byCode.cend(); ++it)
            airline = it.value() > byCode.value(airline) ? it.key() : airline;
        launch();
    }

    void cleanupTestCase() { app.reset(); }

    void airlineFromTheSearchNarrowsTheMapToItsAircraft()
    {
        everyAircraft = mapTotal();
        QVERIFY(!badgeShown());
        openFilterList();
        auto* list = top<FilterViewController>();
        WAITFOR_VERIFY(list->introductoryView() && list->introductoryView()->isVisible());
        QVERIFY(app->delegate->window()->grab().save(screenshotPath(QStringLiteral("filters-empty.png"))));

        QTest::mouseClick(list->addButton(), Qt::LeftButton);
        WAITFOR_VERIFY(top<FilterCreateViewController>());
        auto* editor = top<FilterCreateViewController>();
        clickRow(editor->tableView(), sv::IndexPath(1, 0));
        WAITFOR_VERIFY(top<FilterSearchViewController>());
        auto* search = top<FilterSearchViewController>();
        QTest::keyClicks(search->searchBar()->searchTextField()->lineEdit(), airline);
        QTRY_VERIFY_WITH_TIMEOUT(!search->results().empty(), kTimeout);
        int chosen = -1;
        for (size_t i = 0; i < search->results().size(); ++i)
            chosen = chosen < 0 && search->results()[i].value == airline ? int(i) : chosen;
        QVERIFY2(chosen >= 0, qPrintable(airline));
        QVERIFY(app->delegate->window()->grab().save(screenshotPath(QStringLiteral("filters-search.png"))));
        clickRow(search->tableView(), sv::IndexPath(0, chosen));
        WAITFOR_COMPARE(top<FilterCreateViewController>(), editor);
        QCOMPARE(editor->model().section(FilterSections::airlines).filters.size(), 1u);

        saveAs(editor, filterName);
        airlineAircraft = count(0, 1);
        QVERIFY(airlineAircraft > 0 && airlineAircraft < everyAircraft);
        QTRY_COMPARE_WITH_TIMEOUT(mapTotal(), airlineAircraft, kTimeout);
        list = top<FilterViewController>();
        WAITFOR_VERIFY2(firstRow(list), qPrintable(describe(list)));
        TARNCheckCellSubtitle* row = firstRow(list);
        QCOMPARE(row->titleLabel()->text(), filterName);
        QVERIFY(row->toggleButton()->isSelected());
        WAITFOR_COMPARE(row->subtitleLabel()->text(), QStringLiteral("Matches %1 aircraft").arg(airlineAircraft));
        WAITFOR_VERIFY(row->subtitleLabel()->isVisible() && row->subtitleLabel()->height() > 0);
        WAITFOR_VERIFY(badgeShown());
        QVERIFY(app->delegate->window()->grab().save(screenshotPath(QStringLiteral("filters-list.png"))));
    }

    void altitudeBandNarrowsItFurther()
    {
        auto* list = top<FilterViewController>();
        QVERIFY(list);
        clickRow(list->tableView(), sv::IndexPath(0, 0));
        WAITFOR_VERIFY(top<FilterCreateViewController>());
        auto* editor = top<FilterCreateViewController>();
        QCOMPARE(editor->title(), filterName);
        WAITFOR_VERIFY(!filterScreens()->isTransitioning());
        // Drag the upper altitude knob to the middle of its track.
        WAITFOR_VERIFY(
            qobject_cast<TARNFilterRangeSliderCell*>(editor->tableView()->cellForRowAtIndexPath(sv::IndexPath(0, 0))));
        auto* cell
            = qobject_cast<TARNFilterRangeSliderCell*>(editor->tableView()->cellForRowAtIndexPath(sv::IndexPath(0, 0)));
        FilterRangeSlider* slider = cell->slider();
        const QPoint from = slider->maxKnob()->frame().center().toPoint();
        const QPoint to(slider->width() / 2, from.y());
        QTest::mousePress(slider, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 8; ++i)
            QTest::mouseMove(slider, from + (to - from) * i / 8, 10);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, to);
        const RangeFilterValue band = editor->model().range(0);
        QVERIFY2(band.max > 0.3 && band.max < 0.7, qPrintable(QString::number(band.max)));
        auto* rangeText = editor->tableView()
                              ->cellForRowAtIndexPath(sv::IndexPath(0, 0))
                              ->findChild<QLabel*>(QStringLiteral("cellRange"));
        QCOMPARE(rangeText->text(), QStringLiteral("0 to %1ft").arg(qint64(std::trunc(band.max * 60000))));
        QVERIFY(app->delegate->window()->grab().save(screenshotPath(QStringLiteral("filters-editor.png"))));

        saveAs(editor, filterName);
        bandAircraft = count(band.min, band.max);
        QVERIFY(bandAircraft < airlineAircraft);
        QTRY_COMPARE_WITH_TIMEOUT(mapTotal(), bandAircraft, kTimeout);
    }

    void switchedOffEveryAircraftComesBack()
    {
        auto* list = top<FilterViewController>();
        WAITFOR_VERIFY2(firstRow(list), qPrintable(describe(list)));
        TARNCheckCellSubtitle* row = firstRow(list);
        QTest::mouseClick(row->toggleButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(mapTotal(), everyAircraft, kTimeout);
        WAITFOR_VERIFY(!badgeShown());
        QTest::mouseClick(row->toggleButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(mapTotal(), bandAircraft, kTimeout);
        WAITFOR_VERIFY(badgeShown());
    }

    void filterOutlivesARestart()
    {
        container()->dismissPopover();
        app.reset();
        {
            // What is on disk, read by a store of its own.
            TARNCoreDataManager reread(sv::ApplicationPaths::documents());
            const auto filters = reread.managedObjectContext()->fetch<TARNFilter>({});
            QCOMPARE(filters.size(), 1u);
            QCOMPARE(filters.front()->filterName(), filterName);
            QCOMPARE(filters.front()->filterActive(), QVariant(true));
            QCOMPARE(filters.front()->childFilter().size(), 4u);
        }
        launch();
        QTRY_COMPARE_WITH_TIMEOUT(mapTotal(), bandAircraft, kTimeout);
        WAITFOR_VERIFY(badgeShown());
        openFilterList();
        auto* list = top<FilterViewController>();
        WAITFOR_VERIFY2(firstRow(list), qPrintable(describe(list)));
        TARNCheckCellSubtitle* row = firstRow(list);
        QCOMPARE(row->titleLabel()->text(), filterName);
        WAITFOR_COMPARE(row->subtitleLabel()->text(), QStringLiteral("Matches %1 aircraft").arg(bandAircraft));
        QVERIFY(app->delegate->window()->grab().save(screenshotPath(QStringLiteral("filters-after-restart.png"))));
    }

    // The editor's "Add a new airport" row opens the list of the map's airports; an airport
    // typed and clicked there joins the editor's airports.
    void airportFromTheListJoinsTheEditor()
    {
        auto* list = top<FilterViewController>();
        QVERIFY(list);
        QTest::mouseClick(list->addButton(), Qt::LeftButton);
        WAITFOR_VERIFY(top<FilterCreateViewController>());
        auto* editor = top<FilterCreateViewController>();
        WAITFOR_VERIFY(!filterScreens()->isTransitioning());
        const sv::IndexPath addAirport(int(FilterSections::airports), 0);
        QCOMPARE(editor->tableView()->numberOfRowsInSection(addAirport.section), 1);
        clickRow(editor->tableView(), addAirport);
        QCOMPARE(editor->tableView()->cellForRowAtIndexPath(addAirport)->textLabel()->text(),
            QStringLiteral("Add a new airport"));
        WAITFOR_VERIFY(top<AirportListViewController>());
        auto* airports = top<AirportListViewController>();
        WAITFOR_COMPARE(airports->appearanceState(), sv::ViewController::AppearanceState::Appeared);
        QLineEdit* field = airports->searchBar()->searchTextField()->lineEdit();
        WAITFOR_VERIFY(field->isVisible());
        QTest::keyClicks(field, QStringLiteral("LHR"));
        WAITFOR_VERIFY(airports->currentSearchTerm() == QStringLiteral("LHR"));
        std::optional<sv::IndexPath> heathrow;
        for (int s = 0; s < int(airports->sections().size()) && !heathrow; ++s)
            for (int r = 0; r < int(airports->sections()[size_t(s)].size()) && !heathrow; ++r)
                if (airports->sections()[size_t(s)][size_t(r)].iata == QStringLiteral("LHR"))
                    heathrow = sv::IndexPath(s, r);
        QVERIFY(heathrow);
        QVERIFY(app->delegate->window()->grab().save(screenshotPath(QStringLiteral("filters-airport-list.png"))));
        clickRow(airports->tableView(), *heathrow);
        WAITFOR_COMPARE(top<FilterCreateViewController>(), editor);
        QCOMPARE(editor->model().section(FilterSections::airports).filters.size(), 1u);
        // The chosen airport's row, then the add row again.
        QCOMPARE(editor->tableView()->numberOfRowsInSection(addAirport.section), 2);
        // Its name, too long beside the choice of arrivals and departures, ends in an ellipsis.
        WAITFOR_VERIFY(!filterScreens()->isTransitioning());
        sv::TableViewCell* chosen = nullptr;
        WAITFOR_VERIFY((chosen = editor->tableView()->cellForRowAtIndexPath(sv::IndexPath(addAirport.section, 0)))
            && chosen->isVisible() && chosen->accessoryView());
        auto* name = qobject_cast<sv::TruncatingLabel*>(chosen->textLabel());
        QVERIFY(name);
        QVERIFY2(name->text().startsWith(QStringLiteral("London Heathrow")), qPrintable(name->text()));
        WAITFOR_VERIFY2(name->shownText().endsWith(QChar(0x2026)), qPrintable(name->shownText()));
        QVERIFY(name->text().startsWith(name->shownText().chopped(1)));
        QVERIFY(QFontMetrics(name->font()).horizontalAdvance(name->shownText()) <= name->contentsRect().width());
        QVERIFY(app->delegate->window()->grab().save(screenshotPath(QStringLiteral("filters-airport.png"))));
    }

    // A name longer than its row and the editor's title ends in an ellipsis in both, its start
    // kept, instead of losing its last letters (or both ends, centred in the title); a name that
    // looks like markup is its own letters there, never markup, and is cut the same way.
    void aLongFilterNameEndsInAnEllipsis_data()
    {
        QTest::addColumn<QString>("longName");
        QTest::newRow("words") << QStringLiteral("Heathrow arrivals and departures of every airline in the "
                                                 "early morning before the curfew ends and the first waves land");
        QTest::newRow("markup") << QStringLiteral(
            "KLM only 'q' %s \\ \u00fcmlaut <b>x</b> arrivals and departures in the early "
            "morning before the curfew ends");
    }
    void aLongFilterNameEndsInAnEllipsis()
    {
        QFETCH(QString, longName);
        const QString start = longName.left(17);
        auto* list = top<FilterViewController>();
        if (list) {
            QTest::mouseClick(list->addButton(), Qt::LeftButton);
            WAITFOR_VERIFY(top<FilterCreateViewController>());
        }
        auto* editor = top<FilterCreateViewController>();
        QVERIFY(editor);
        WAITFOR_VERIFY(!filterScreens()->isTransitioning());
        saveAs(editor, longName);
        list = top<FilterViewController>();
        QVERIFY(list);
        const auto rowNamed = [&](const QString& name) -> TARNCheckCellSubtitle* {
            for (int r = 0; r < list->tableView()->numberOfRowsInSection(0); ++r)
                if (auto* row = qobject_cast<TARNCheckCellSubtitle*>(
                        list->tableView()->cellForRowAtIndexPath(sv::IndexPath(0, r)));
                    row && row->titleLabel()->text() == name)
                    return row;
            return nullptr;
        };
        TARNCheckCellSubtitle* row = nullptr;
        WAITFOR_VERIFY((row = rowNamed(longName)) && row->isVisible());
        auto* rowTitle = qobject_cast<sv::TruncatingLabel*>(row->titleLabel());
        QVERIFY(rowTitle);
        WAITFOR_VERIFY2(rowTitle->shownText().endsWith(QChar(0x2026)), qPrintable(rowTitle->shownText()));
        QVERIFY(longName.startsWith(rowTitle->shownText().chopped(1)));
        QVERIFY2(rowTitle->shownText().startsWith(start), qPrintable(rowTitle->shownText()));
        QVERIFY(QFontMetrics(rowTitle->font()).horizontalAdvance(rowTitle->shownText())
            <= rowTitle->contentsRect().width());
        WAITFOR_VERIFY(!filterScreens()->isTransitioning());
        QVERIFY(app->delegate->window()->grab().save(
            screenshotPath(QStringLiteral("filters-long-name-%1.png").arg(QTest::currentDataTag()))));

        // Its editor's title.
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        WAITFOR_VERIFY((editor = top<FilterCreateViewController>()));
        WAITFOR_VERIFY(!filterScreens()->isTransitioning());
        QCOMPARE(editor->title(), longName);
        sv::TruncatingLabel* title = filterScreens()->navigationBar()->titleLabel();
        WAITFOR_COMPARE(title->text(), longName);
        QVERIFY2(title->shownText().endsWith(QChar(0x2026)), qPrintable(title->shownText()));
        QVERIFY(longName.startsWith(title->shownText().chopped(1)));
        QVERIFY2(title->shownText().startsWith(start), qPrintable(title->shownText()));
        // And all of what it shows fits between the bar's items.
        QVERIFY(QFontMetrics(title->font()).horizontalAdvance(title->shownText()) <= title->contentsRect().width());
        QVERIFY(app->delegate->window()->grab().save(
            screenshotPath(QStringLiteral("filters-long-title-%1.png").arg(QTest::currentDataTag()))));
        filterScreens()->popViewControllerAnimated(false);
        WAITFOR_COMPARE(top<FilterViewController>(), list);
        if (QTest::currentDataTag() == QLatin1String("markup")) {
            // Switched off again: the tests after this one count the filters that are on.
            WAITFOR_VERIFY((row = rowNamed(longName)) && row->isVisible());
            QTest::mouseClick(row->toggleButton(), Qt::LeftButton);
            WAITFOR_VERIFY(!row->toggleButton()->isSelected());
        }
    }

    // While the list is edited, a row's red control brings up its Delete, which deletes the
    // filter wherever it is clicked, its right half (where a row's move handle lies) too.
    void theWholeDeleteButtonDeletesAFilter()
    {
        auto* list = top<FilterViewController>();
        QVERIFY(list);
        const int before = list->tableView()->numberOfRowsInSection(0);
        QVERIFY(before > 0);
        list->setEditing(true, false);
        const sv::IndexPath last(0, before - 1);
        sv::TableViewCell* row = nullptr;
        WAITFOR_VERIFY((row = list->tableView()->cellForRowAtIndexPath(last)) && !row->editingControlRect().isEmpty());
        QVERIFY(!row->reorderControlRect().isEmpty());
        QTest::mouseClick(row, Qt::LeftButton, {}, row->editingControlRect().center());
        QPushButton* confirm = nullptr;
        WAITFOR_VERIFY(
            (confirm = row->findChild<QPushButton*>(QStringLiteral("swipeAction:Delete"))) && confirm->isVisible());
        // Slid fully open.
        WAITFOR_VERIFY(
            row->swipeOffset() < -60 && confirm->width() > 60 && confirm->geometry().right() == row->width() - 1);
        QVERIFY(app->delegate->window()->grab().save(screenshotPath(QStringLiteral("filters-delete.png"))));
        QWidget* window = app->delegate->window();
        const QPoint at = confirm->mapTo(window, QPoint(confirm->width() * 3 / 4, confirm->height() / 2));
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
        WAITFOR_COMPARE(list->tableView()->numberOfRowsInSection(0), before - 1);
        WAITFOR_COMPARE(int(list->filters().size()), before - 1);
        list->setEditing(false, false);
    }

    // A narrow window's bar leaves the filter button out: the menu's Filters row is then what
    // tells that filters hide aircraft.
    void theMenusFiltersRowCountsTheActiveFiltersInANarrowWindow()
    {
        container()->dismissPopover();
        WAITFOR_VERIFY(!container()->presentedViewController());
        QVERIFY(TARNFilterDataManager::sharedInstance()
                    .filtersIncludingInactive(false)
                    .value_or(TARNFilterDataManager::Filters {})
                    .size()
            == 1);
        sv::Window* window = app->delegate->window();
        const QSize wide = window->size();
        window->resize(390, 844);
        WAITFOR_VERIFY(
            !container()->navigationItem()->leftBarButtonItems().contains(container()->filtersBarButtonItem()));
        QWidget* menuButton = container()->menuBarButtonItem()->widget();
        WAITFOR_VERIFY(menuButton->isVisible());
        QTest::mouseClick(menuButton, Qt::LeftButton);
        const auto menuScreens
            = [this] { return qobject_cast<sv::NavigationController*>(container()->presentedViewController()); };
        TARNMenuViewController* menu = nullptr;
        WAITFOR_VERIFY(menuScreens()
            && (menu = qobject_cast<TARNMenuViewController*>(menuScreens()->topViewController()))
            && menu->isViewLoaded() && menu->view()->isVisible());
        const sv::IndexPath filtersRow(0, int(menu->itemsInSection(0).indexOf(TARNMenuViewController::Item::Filters)));
        QVERIFY(filtersRow.row() >= 0);
        sv::TableViewCell* cell = nullptr;
        WAITFOR_VERIFY((cell = menu->tableView()->cellForRowAtIndexPath(filtersRow)) && cell->isVisible()
            && cell->textLabel()->text() == QStringLiteral("Filters"));
        // What the window shows where the row's picture is.
        QImage shown;
        QTRY_VERIFY_WITH_TIMEOUT(
            holdsBadgeColour(
                shown = window->grab(QRect(cell->imageView()->mapTo(window, QPoint()), cell->imageView()->size()))
                            .toImage()
                            .convertToFormat(QImage::Format_ARGB32)),
            10000);
        QVERIFY(window->grab().save(screenshotPath(QStringLiteral("filters-menu-badge.png"))));
        container()->dismissPopover();
        window->resize(wide);
    }
};

QTEST_MAIN(TestFiltersEndToEnd)
#include "tst_filtersendtoend.moc"
