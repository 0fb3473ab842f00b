#include <MenuAndAccount/TARNAlertCreateViewController.h>

#include <MenuAndAccount/TARNAlertKinds.h>
#include <MenuAndAccount/TARNTokenButton.h>

#include <Application/TARNAlert.h>
#include <Application/TARNCoreDataManager.h>
#include <MapRenderer/TARNGLMapViewProtocols.h>
#include <Platform/Device/AnalyticsLog.h>
#include <Platform/Http/HTTPRequestOperationManager.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Map/MapView.h>
#include <Platform/Store/ManagedObjectContext.h>
#include <Platform/UI/ActivityViewController.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/Presentation.h>
#include <Platform/UI/SegmentedControl.h>
#include <TARNUI/UIKitExtensions.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcAlertEditor, "skyvane.menuandaccount.alerteditor")

namespace {

constexpr double kSpanFactor = 0.999;
// Between the page's edges and its rows.
constexpr int kEditorMargin = 12;

bool sameBounds(const TARNAlertCreateViewController::Bounds& a, const std::array<double, 4>& b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

TARNAlertCreateViewController::Bounds boundsOf(const TARNAlert& alert)
{
    return { alert.alertMaxLat().toDouble(), alert.alertMinLat().toDouble(), alert.alertMaxLon().toDouble(),
        alert.alertMinLon().toDouble() };
}

TARNMapViewController* mainMap()
{
    auto* container = dynamic_cast<TARNMapContainerViewController*>(TARNGLMapViewHost::shared());
    return container ? container->mapVC() : nullptr;
}

} // namespace

TARNAlertCreateViewController::TARNAlertCreateViewController(QObject* parent)
    : TARNBaseViewController(parent)
    , m_suggestionManager(std::make_unique<sv::HTTPRequestOperationManager>())
{
    setObjectName(QStringLiteral("TARNAlertCreateViewController"));
    setTitle(sv::localizedString("Add Alert"));
    m_autocompleteBar = new TARNAutocompleteBarView;
    m_autocompleteBar->setDelegate(this);
}

TARNAlertCreateViewController::TARNAlertCreateViewController(const QString& placeHolderText, int index, QObject* parent)
    : TARNAlertCreateViewController(parent)
{
    m_passedString = placeHolderText;
    m_passedInt = index;
}

TARNAlertCreateViewController::~TARNAlertCreateViewController()
{
    m_suggestionManager->cancelAllOperations();
    if (m_autocompleteBar && !m_autocompleteBar->parent())
        delete m_autocompleteBar;
}

QList<TARNCategoryItem> TARNAlertCreateViewController::categories()
{
    return { { sv::localizedString("Airline"), sv::localizedString("Airline / Flight number") },
        { sv::localizedString("Type"), sv::localizedString("Aircraft Type") },
        { sv::localizedString("Reg"), sv::localizedString("Registration") },
        { sv::localizedString("Squawk"), sv::localizedString("Squawk") },
        { sv::localizedString("Hex"), sv::localizedString("Hex") } };
}

QString TARNAlertCreateViewController::placeholderForKind(qint64 kind)
{
    switch (kind) {
    case TARNAlertKind::kAirlineOrFlight:
        return sv::localizedString("Enter part or full airline code");
    case TARNAlertKind::kAircraftType:
        return sv::localizedString("Enter part or full aircraft type");
    case TARNAlertKind::kRegistration:
        return sv::localizedString("Enter full aircraft registration");
    case TARNAlertKind::kSquawk:
        return sv::localizedString("Enter part or full squawk");
    case TARNAlertKind::kHexCode:
        return sv::localizedString("Enter full aircraft hex code");
    default:
        return {};
    }
}

void TARNAlertCreateViewController::loadView()
{
    QWidget* page = makeWhitePage();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(8);

    m_valueRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_valueRow->setContentsMargins(kEditorMargin, 0, kEditorMargin, 0);
    m_valueRow->setSpacing(8);
    m_alertTextField = new sv::TextField;
    m_alertTextField->setObjectName(QStringLiteral("alertTextField"));
    m_alertTextField->setBorderStyle(sv::TextField::BorderStyle::RoundedRect);
    m_alertTextField->setClearButtonMode(sv::TextField::ViewMode::WhileEditing);
    m_alertTextField->setAutocapitalizationType(sv::TextField::Autocapitalization::AllCharacters);
    m_alertTextField->setFixedHeight(40);
    m_alertTextField->setDelegate(this);
    m_categoryInputView = new TARNCategoryInputView;
    m_categoryInputView->setFixedHeight(40);
    m_categoryInputView->setDelegate(this);
    m_valueRow->addWidget(m_alertTextField, 1);
    m_valueRow->addWidget(m_categoryInputView);
    layout->addLayout(m_valueRow);
    // Under the field, where a phone shows it above its keyboard.
    layout->addWidget(m_autocompleteBar);

    m_mapSegmentedControl
        = new sv::SegmentedControl({ sv::localizedString("Anywhere"), sv::localizedString("Location") });
    m_mapSegmentedControl->setObjectName(QStringLiteral("mapSegmentedControl"));
    m_mapSegmentedControl->setSelectedSegmentIndex(0);
    auto* segmentRow = new QHBoxLayout;
    segmentRow->setContentsMargins(kEditorMargin, 4, kEditorMargin, 4);
    segmentRow->addWidget(m_mapSegmentedControl);
    layout->addLayout(segmentRow);

    if (sv::MapView::canCreate()) {
        m_mapView = new sv::MapView;
        m_mapView->setObjectName(QStringLiteral("alertMapView"));
        m_mapView->hide();
        layout->addWidget(m_mapView, 1);
    }
    // The rows keep to the top: the room under them is the map's while it is shown, this
    // stretch's while it is not.
    layout->addStretch(0);
    setView(page);
}

void TARNAlertCreateViewController::viewWillLayoutSubviews()
{
    TARNBaseViewController::viewWillLayoutSubviews();
    arrangeValueRow();
}

void TARNAlertCreateViewController::arrangeValueRow()
{
    if (!m_valueRow)
        return;
    // The field beside the drop-down where both fit, with the longest placeholder whole and
    // the drop-down wide enough for any category; else (a popover on a tablet) the drop-down
    // over the field, and the field the page's whole width.
    int fieldWidth = 0;
    for (int index = 0; index < categories().size(); ++index)
        fieldWidth = std::max(fieldWidth,
            m_alertTextField->widthToShow(placeholderForKind(TARNAlertKind::alertTypeForCategoryIndex(index))));
    const int room = view()->width() - 2 * kEditorMargin;
    const bool beside = fieldWidth + m_valueRow->spacing() + m_categoryInputView->widestWidth() <= room;
    m_valueRow->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::BottomToTop);
    m_valueRow->setAlignment(m_categoryInputView, beside ? Qt::Alignment() : Qt::AlignLeft);
}

void TARNAlertCreateViewController::viewDidLoad()
{
    TARNBaseViewController::viewDidLoad();
    m_dismissAfterSave = false;
    m_categoryInputView->setCategories(categories());
    m_alertTextField->setPlaceholder(sv::localizedString("Enter part or full squawk"));
    m_mapSegmentedControl->addTarget(
        this, sv::ControlEvent::ValueChanged, [this](sv::Control*) { mapSegmentChange(); });

    if (m_mapView) {
        TARNMapViewController* map = mainMap();
        m_mapView->setVisibleMapRect(map ? map->visibleMapRect() : sv::MapRect {});
    }
    if (m_existingAlert) {
        m_categoryInputView->setSelectedIndex(
            TARNAlertKind::categoryIndexForAlertType(m_existingAlert->alertType().toLongLong()));
        m_alertTextField->setText(m_existingAlert->alertValue());
        if (isLocationSpecific(*m_existingAlert)) {
            m_mapSegmentedControl->setSelectedSegmentIndex(1);
            mapSegmentChange();
            setMapBoundsWithAlert(*m_existingAlert);
        }
    }
    navigationItem()->setRightBarButtonItem(new sv::BarButtonItem(
        sv::localizedString("Save"), sv::BarButtonItem::Style::Done, [this] { donePress(); }, this));

    sv::NavigationController* navigation = navigationController();
    m_rootScreen = !navigation || navigation->viewControllers().size() < 2;
    if (m_rootScreen) {
        navigationItem()->setLeftBarButtonItem(new sv::BarButtonItem(
            sv::localizedString("Close"), sv::BarButtonItem::Style::Plain, [this] { close(); }, this));
        m_dismissAfterSave = true;
        m_alertTextField->setText(m_passedString);
        m_categoryInputView->setSelectedIndex(m_passedInt);
    }
    m_valueCategory = m_categoryInputView->selectedIndex();
    updateTextboxPlaceholderText();
    arrangeValueRow();
    sv::AnalyticsLog::shared().logEvent(QStringLiteral("select_content"),
        { { QStringLiteral("content_type"), QStringLiteral("alert_screen") },
            { QStringLiteral("item_id"), QStringLiteral("create_alert") } });
}

void TARNAlertCreateViewController::viewDidAppear(bool animated)
{
    TARNBaseViewController::viewDidAppear(animated);
    m_alertTextField->becomeFirstResponder();
}

qint64 TARNAlertCreateViewController::selectedAlertType() const
{
    const qint64 selected = TARNAlertKind::alertTypeForCategoryIndex(m_categoryInputView->selectedIndex());
    // An alert of kind 1 opens under the airline category; left there, it keeps its kind. Its
    // value gone with a change of kind, what is typed under the airline again is of kind 5.
    if (m_existingAlert && m_existingAlert->alertType().toLongLong() == TARNAlertKind::kLegacy
        && selected == TARNAlertKind::kAirlineOrFlight && !m_kindChanged)
        return TARNAlertKind::kLegacy;
    return selected;
}

void TARNAlertCreateViewController::updateTextboxPlaceholderText()
{
    const QString placeholder
        = placeholderForKind(TARNAlertKind::alertTypeForCategoryIndex(m_categoryInputView->selectedIndex()));
    if (!placeholder.isEmpty())
        m_alertTextField->setPlaceholder(placeholder);
}

void TARNAlertCreateViewController::categoryInputViewDidSelectOption(TARNCategoryInputView&, int index)
{
    updateTextboxPlaceholderText();
    // What the user types next is the value for the kind just chosen, even where Return had put
    // the keyboard away.
    m_alertTextField->becomeFirstResponder();
    if (index == m_valueCategory)
        return;
    // The value and its suggestions were for the kind that was chosen before: "RYR" is no
    // squawk. An answer still on its way for them is dropped as well.
    m_valueCategory = index;
    m_kindChanged = true;
    m_alertTextField->setText({});
    fetchAutocompleteSuggestionsForValueAndType({}, 0);
}

void TARNAlertCreateViewController::presentCategoryPicker(TARNCategoryInputView& view, sv::ViewController* picker)
{
    presentViewController(picker, true);
    if (sv::PopoverPresentationController* popover = picker->popoverPresentationController()) {
        popover->setSourceView(&view);
        popover->setSourceRect(view.rect());
    }
}

void TARNAlertCreateViewController::mapSegmentChange()
{
    if (!m_mapView)
        return;
    const bool location = m_mapSegmentedControl->selectedSegmentIndex() == 1;
    m_mapView->setVisible(location);
    m_mapView->setShowsUserLocation(location);
}

bool TARNAlertCreateViewController::textFieldShouldChangeCharactersInRangeReplacementString(
    sv::TextField& field, int start, int length, const QString& replacement)
{
    QString text = field.text();
    text.replace(start, length, replacement);
    if (start == 0 && length == 0 && text.isEmpty())
        return false;
    if (!text.isEmpty())
        fetchAutocompleteSuggestionsForValueAndType(
            text, TARNAlertKind::alertTypeForCategoryIndex(m_categoryInputView->selectedIndex()));
    else
        fetchAutocompleteSuggestionsForValueAndType({}, 0);
    return true;
}

bool TARNAlertCreateViewController::textFieldShouldClear(sv::TextField&)
{
    fetchAutocompleteSuggestionsForValueAndType({}, 0);
    return true;
}

bool TARNAlertCreateViewController::textFieldShouldReturn(sv::TextField& field)
{
    field.resignFirstResponder();
    return true;
}

void TARNAlertCreateViewController::fetchAutocompleteSuggestionsForValueAndType(const QString& value, qint64 kind)
{
    // Every keystroke asks again; only the latest question's answer is shown.
    const quint64 ticket = ++m_suggestionTicket;
    if (value.isEmpty()) {
        m_autocompleteBar->showSuggestions({});
        return;
    }
    QPointer<TARNAlertCreateViewController> weakSelf(this);
    m_suggestionManager->GET(
        sv::ServiceConfiguration::shared().appAPIBaseURL() + QStringLiteral("APPAPIv3/alertAutocomplete.php"),
        { { QStringLiteral("text"), value }, { QStringLiteral("type"), kind } },
        [weakSelf, ticket](const std::shared_ptr<sv::HTTPRequestOperation>&, const QVariant& reply) {
            if (!weakSelf || ticket != weakSelf->m_suggestionTicket)
                return;
            QList<TARNTokenButton*> tokens;
            for (const QVariant& entry : reply.toList()) {
                const QVariantMap suggestion = entry.toMap();
                tokens.append(
                    new TARNTokenButton({ { QStringLiteral("title"), suggestion.value(QStringLiteral("title")) },
                        { QStringLiteral("representedObject"), suggestion.value(QStringLiteral("data")) } }));
            }
            weakSelf->m_autocompleteBar->showSuggestions(tokens);
        },
        {});
}

void TARNAlertCreateViewController::autocompleteBarDidSelectSuggestion(
    TARNAutocompleteBarView&, TARNTokenButton& suggestion)
{
    m_alertTextField->setText(suggestion.representedObject().toString());
    m_alertTextField->resignFirstResponder();
}

bool TARNAlertCreateViewController::alertIsValid(std::optional<sv::Error>* error)
{
    if (error)
        error->reset();
    const QString value = m_alertTextField->text().trimmed();
    m_alertTextField->setText(value);
    if (value.isEmpty())
        return false;
    const qint64 kind = TARNAlertKind::alertTypeForCategoryIndex(m_categoryInputView->selectedIndex());
    if (!TARNAlertKind::pattern(kind) || TARNAlertKind::valueMatchesKind(value, kind))
        return true;
    if (error)
        *error = sv::Error { QString(), 0, TARNAlertKind::doubtMessage(value, kind), {} };
    return false;
}

void TARNAlertCreateViewController::donePress()
{
    std::optional<sv::Error> error;
    if (alertIsValid(&error)) {
        saveAlert();
        return;
    }
    auto* doubt = new sv::AlertController(sv::localizedString("Potentially invalid alert"),
        error ? error->localizedDescription : QString(), sv::AlertController::Style::Alert);
    doubt->setObjectName(QStringLiteral("invalidAlertDoubt"));
    QPointer<TARNAlertCreateViewController> weakSelf(this);
    doubt->addAction({ sv::localizedString("Cancel"), sv::AlertController::ActionStyle::Cancel, {} });
    doubt->addAction({ sv::localizedString("Save anyway"), sv::AlertController::ActionStyle::Default, [weakSelf] {
                          if (weakSelf)
                              weakSelf->saveAlert();
                      } });
    presentViewController(doubt, true);
}

void TARNAlertCreateViewController::saveAlert()
{
    auto* prompt = new sv::AlertController(sv::localizedString("Save"),
        sv::localizedString("Please set a name for this alert"), sv::AlertController::Style::Alert);
    prompt->setObjectName(QStringLiteral("alertNamePrompt"));
    const QString name = m_existingAlert ? m_existingAlert->alertName() : m_alertTextField->text();
    prompt->addTextFieldWithConfigurationHandler([name](sv::TextField& field) {
        field.setText(name);
        field.setAutocapitalizationType(sv::TextField::Autocapitalization::Words);
    });
    QPointer<TARNAlertCreateViewController> weakSelf(this);
    QPointer<sv::AlertController> weakPrompt(prompt);
    prompt->addAction({ sv::localizedString("Cancel"), sv::AlertController::ActionStyle::Cancel, {} });
    prompt->addAction({ sv::localizedString("OK"), sv::AlertController::ActionStyle::Default, [weakSelf, weakPrompt] {
                           if (!weakSelf || !weakPrompt || weakPrompt->textFields().isEmpty())
                               return;
                           const QString chosen = weakPrompt->textFields().first()->text();
                           // The prompt is on its way out; the outcome shows once it has gone.
                           QMetaObject::invokeMethod(
                               weakSelf.data(),
                               [weakSelf, chosen] {
                                   if (weakSelf)
                                       weakSelf->saveAlertWithName(chosen);
                               },
                               Qt::QueuedConnection);
                       } });
    presentViewController(prompt, true);
}

bool TARNAlertCreateViewController::saveAlertWithName(const QString& name)
{
    TARNCoreDataManager& store = TARNCoreDataManager::sharedInstance();
    sv::ManagedObjectContext* main = store.managedObjectContext();
    if (!main) {
        finish(false);
        return false;
    }
    const qint64 kind = selectedAlertType();
    const Bounds bounds = currentMapBounds();
    const QString value = m_alertTextField->text();
    std::optional<sv::ObjectID> existingID;
    if (m_existingAlert)
        existingID = m_existingAlert->objectID();
    // A context of the editor's own: whatever happens here, other screens' changes in the main
    // context are neither saved nor thrown away.
    std::unique_ptr<sv::ManagedObjectContext> context = store.newChildContext();
    std::optional<sv::StoreError> error;
    context->performAndWait([&] {
        std::shared_ptr<TARNAlert> alert;
        if (existingID)
            alert = std::dynamic_pointer_cast<TARNAlert>(context->objectWithID(*existingID));
        if (!alert)
            alert = context->insertNewObject<TARNAlert>();
        if (!alert) {
            error = sv::StoreError { QStringLiteral("The alert could not be made") };
            return;
        }
        alert->setAlertName(name);
        alert->setAlertValue(value);
        alert->setAlertType(kind);
        alert->setAlertMaxLat(bounds[0]);
        alert->setAlertMinLat(bounds[1]);
        alert->setAlertMaxLon(bounds[2]);
        alert->setAlertMinLon(bounds[3]);
        error = context->save();
    });
    if (!error) {
        error = store.saveContext();
        // What the child handed over and the file refused must not linger to be saved later.
        if (error)
            main->rollback();
    }
    if (error) {
        qCWarning(lcAlertEditor) << "Whoops, couldn't save:" << error->message;
        showSaveError(error->message);
        return false;
    }
    emit alertSaved();
    finish(true);
    return true;
}

void TARNAlertCreateViewController::showSaveError(const QString& description)
{
    auto* failure = new sv::AlertController(sv::localizedString("Error"),
        sv::stringWithFormat(sv::localizedString("The alert could not be saved: %@"), { description }),
        sv::AlertController::Style::Alert);
    failure->setObjectName(QStringLiteral("alertSaveError"));
    failure->addAction({ sv::localizedString("OK"), sv::AlertController::ActionStyle::Cancel, {} });
    presentViewController(failure, true);
}

void TARNAlertCreateViewController::finish(bool saved)
{
    if (m_dismissAfterSave) {
        if (m_activity)
            m_activity->activityDidFinish(saved);
        dismissViewController(true);
    } else if (sv::NavigationController* navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

void TARNAlertCreateViewController::close()
{
    // Closing without saving adds no alert: the activity did not complete.
    if (m_activity)
        m_activity->activityDidFinish(false);
    dismissViewController(true);
}

TARNAlertCreateViewController::Bounds TARNAlertCreateViewController::currentMapBounds() const
{
    if (m_mapSegmentedControl->selectedSegmentIndex() != 1)
        return TARNAlertKind::kAnywhereBounds;
    if (!m_mapView)
        return { 0, 0, 0, 0 };
    // The edges of the map on screen (the region's centre lies north of their midpoint).
    const sv::MapRect rect = m_mapView->visibleMapRect();
    const sv::CoordinateRegion region = m_mapView->region();
    return { sv::coordinateForMapPoint({ rect.midX(), rect.minY() }).latitude,
        sv::coordinateForMapPoint({ rect.midX(), rect.maxY() }).latitude,
        region.center.longitude + region.span.longitudeDelta / 2,
        region.center.longitude - region.span.longitudeDelta / 2 };
}

bool TARNAlertCreateViewController::isLocationSpecific(const TARNAlert& alert)
{
    return !sameBounds(boundsOf(alert), TARNAlertKind::kAnywhereBounds);
}

std::optional<sv::CoordinateRegion> TARNAlertCreateViewController::regionForBounds(const Bounds& bounds)
{
    for (double value : bounds) {
        if (!std::isfinite(value))
            return std::nullopt;
    }
    const double maxLat = std::clamp(bounds[0], -90.0, 90.0);
    const double minLat = std::clamp(bounds[1], -90.0, 90.0);
    const double maxLon = std::clamp(bounds[2], -180.0, 180.0);
    const double minLon = std::clamp(bounds[3], -180.0, 180.0);
    sv::CoordinateRegion region;
    region.center.latitude = maxLat - (maxLat - minLat) / 2;
    region.center.longitude = maxLon - (maxLon - minLon) / 2;
    region.span.latitudeDelta = std::clamp(std::abs(maxLat - minLat) * kSpanFactor, 0.0, 180.0);
    region.span.longitudeDelta = std::clamp(std::abs(maxLon - minLon) * kSpanFactor, 0.0, 360.0);
    return region;
}

void TARNAlertCreateViewController::setMapBoundsWithAlert(const TARNAlert& alert)
{
    if (!m_mapView)
        return;
    const std::optional<sv::CoordinateRegion> region = regionForBounds(boundsOf(alert));
    if (!region) {
        qCInfo(lcAlertEditor) << "An alert's stored area is not a place on the map";
        return;
    }
    m_mapView->setRegion(*region, true);
}
