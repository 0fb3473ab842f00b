#pragma once

#include <MenuAndAccount/TARNAutocompleteBarView.h>
#include <MenuAndAccount/TARNCategoryInputView.h>

#include <Platform/Http/HttpError.h>
#include <Platform/Map/MapGeometry.h>
#include <Platform/Store/StoreTypes.h>
#include <Platform/UI/ActivityViewController.h>
#include <Platform/UI/TextField.h>
#include <TARNUI/TARNBaseViewController.h>

#include <QPointer>

#include <array>
#include <memory>
#include <optional>

class QBoxLayout;
class TARNAlert;

namespace sv {
class HTTPRequestOperationManager;
class MapView;
class SegmentedControl;
} // namespace sv

// Creates or edits one flight alert: the kind of value (a drop-down of five categories), the
// value (with the server's suggestions under the field) and where it applies ("Anywhere" or the
// area on a small map). It checks the value against its kind, asks for a name and saves the
// alert through a context of its own, so that leaving without saving touches nothing else.
class TARNAlertCreateViewController : public TARNBaseViewController,
                                      public TARNCategoryInputViewDelegate,
                                      public TARNAutocompleteDelegate,
                                      protected sv::TextFieldDelegate {
    Q_OBJECT
public:
    using Bounds = std::array<double, 4>; // max latitude, min latitude, max longitude, min longitude

    explicit TARNAlertCreateViewController(QObject* parent = nullptr);
    // Opened for a value, as the root of its own stack (the share sheet's "Add Alert").
    TARNAlertCreateViewController(const QString& placeHolderText, int index, QObject* parent = nullptr);
    ~TARNAlertCreateViewController() override;

    [[nodiscard]] TARNAutocompleteBarView* autocompleteBar() const { return m_autocompleteBar; }
    // For tests: the questions for suggestions, whose answers arrive on the main queue.
    [[nodiscard]] sv::HTTPRequestOperationManager& suggestionManager() const { return *m_suggestionManager; }
    [[nodiscard]] TARNCategoryInputView* categoryInputView() const { return m_categoryInputView; }
    [[nodiscard]] sv::TextField* alertTextField() const { return m_alertTextField; }
    [[nodiscard]] sv::SegmentedControl* mapSegmentedControl() const { return m_mapSegmentedControl; }
    // Null where no map can be drawn (no GL).
    [[nodiscard]] sv::MapView* mapView() const { return m_mapView; }

    // The alert to edit, from the main context; none for a new one.
    [[nodiscard]] std::shared_ptr<TARNAlert> existingAlert() const { return m_existingAlert; }
    void setExistingAlert(std::shared_ptr<TARNAlert> alert) { m_existingAlert = std::move(alert); }
    [[nodiscard]] sv::Activity* activity() const { return m_activity; }
    void setActivity(sv::Activity* activity) { m_activity = activity; }
    [[nodiscard]] QString passedString() const { return m_passedString; }
    [[nodiscard]] int passedInt() const { return m_passedInt; }
    [[nodiscard]] bool dismissAfterSave() const { return m_dismissAfterSave; }

    [[nodiscard]] static QList<TARNCategoryItem> categories();
    // The value field's placeholder for a kind; empty for a kind without one.
    [[nodiscard]] static QString placeholderForKind(qint64 kind);
    [[nodiscard]] static bool isLocationSpecific(const TARNAlert& alert);
    // The map region of stored bounds, kept within the map: latitudes within ±90, longitudes
    // within ±180 and spans that fit. Nothing for bounds that are not numbers.
    [[nodiscard]] static std::optional<sv::CoordinateRegion> regionForBounds(const Bounds& bounds);

    // The kind the alert is saved as: the selected category's, except that an alert of kind 1
    // left under its category keeps its kind.
    [[nodiscard]] qint64 selectedAlertType() const;
    [[nodiscard]] bool alertIsValid(std::optional<sv::Error>* error = nullptr);
    void saveAlert();
    // Writes and saves; false (and the screen stays, saying why) when the store refused.
    bool saveAlertWithName(const QString& name);
    [[nodiscard]] Bounds currentMapBounds() const;
    void setMapBoundsWithAlert(const TARNAlert& alert);
    void fetchAutocompleteSuggestionsForValueAndType(const QString& value, qint64 kind);
    void updateTextboxPlaceholderText();

    void donePress();
    void close();
    void mapSegmentChange();

    void categoryInputViewDidSelectOption(TARNCategoryInputView& view, int index) override;
    void presentCategoryPicker(TARNCategoryInputView& view, sv::ViewController* picker) override;
    void autocompleteBarDidSelectSuggestion(TARNAutocompleteBarView& bar, TARNTokenButton& suggestion) override;

signals:
    // After a save reached the store.
    void alertSaved();

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    bool textFieldShouldChangeCharactersInRangeReplacementString(
        sv::TextField& field, int start, int length, const QString& replacement) override;
    bool textFieldShouldClear(sv::TextField& field) override;
    bool textFieldShouldReturn(sv::TextField& field) override;

private:
    void finish(bool saved);
    void arrangeValueRow();
    void showSaveError(const QString& description);

    // Owned until the page takes it; the page deletes it with itself.
    QPointer<TARNAutocompleteBarView> m_autocompleteBar;
    QPointer<TARNCategoryInputView> m_categoryInputView;
    QPointer<sv::TextField> m_alertTextField;
    // Children of the screen's view, which lives as long as the screen.
    QBoxLayout* m_valueRow = nullptr;
    sv::SegmentedControl* m_mapSegmentedControl = nullptr;
    sv::MapView* m_mapView = nullptr;
    std::shared_ptr<TARNAlert> m_existingAlert;
    QPointer<sv::Activity> m_activity;
    QString m_passedString;
    int m_passedInt = 0;
    bool m_rootScreen = false;
    bool m_dismissAfterSave = false;
    std::unique_ptr<sv::HTTPRequestOperationManager> m_suggestionManager;
    // Replies to anything but the latest request are dropped.
    quint64 m_suggestionTicket = 0;
    // The category whose value the field holds; another chosen in the drop-down empties it.
    int m_valueCategory = 0;
    bool m_kindChanged = false;
};
