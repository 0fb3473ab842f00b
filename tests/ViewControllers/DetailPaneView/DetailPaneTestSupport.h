/*
 * Lets a test see what the detail pane does to its content without building a real screen.
 * `registerRecordingContent()` gives the pane two functions for a kind of marker: one builds a
 * `RecordingContent`, the other offers an existing one the next marker and reports whether it was
 * taken. The content then logs the pane's calls in order, and the tests read the logs directly.
 */
#pragma once

// Pieces shared by the detail pane's tests: a content controller that records what the pane
// tells it, and markers to present.

#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <Platform/Foundation/MediaTime.h>
#include <Platform/UI/ViewController.h>
#include <ViewControllers/DetailPaneView/DetailPresentationView.h>
#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace panetest {

// `sv::ViewController` must stay the first base, as Qt's meta-object system needs the QObject side
// first. The logs are not cleared here; a test interested in one phase clears them or remembers
// their size.
class RecordingContent : public sv::ViewController, public DetailPresentationView {
    Q_OBJECT
public:
    explicit RecordingContent(TARNAnnotationPtr annotation)
        : annotation(std::move(annotation))
    {
        setTitle(QStringLiteral("Recording"));
    }

    bool interactionEnabled() const override { return interaction; }
    // Logged even when the value does not change, so a test can find a brief enabling that the
    // final flag no longer shows.
    void setInteractionEnabled(bool enabled) override
    {
        interaction = enabled;
        interactionHistory.append(enabled);
    }
    void viewWillTransitionToFullscreen(double progress) override { progressHistory.append(progress); }
    void viewWillTransitionToPreview() override { ++previewCount; }
    DetailPresentationViewController* presentingVC() const override { return pane; }
    void setPresentingVC(DetailPresentationViewController* presenting) override { pane = presenting; }
    sv::ScrollView* collectionView() const override { return nullptr; }

    // Before `loadView()` there is no label to update; the view then picks up the new marker
    // through `text()`.
    void takeAnnotation(TARNAnnotationPtr next)
    {
        annotation = std::move(next);
        ++resets;
        if (label)
            label->setText(text());
    }
    // A registration such as G-SKYA for an aircraft, the unique ID for other markers, and empty
    // for none.
    QString text() const
    {
        if (auto plane = std::dynamic_pointer_cast<TARNPlane>(annotation))
            return plane->reg();
        return annotation ? annotation->uniqueID() : QString();
    }

    TARNAnnotationPtr annotation;
    bool interaction = false;
    QList<bool> interactionHistory;
    QList<double> progressHistory;
    int previewCount = 0;
    int resets = 0;
    // Turns null by itself when the pane is deleted, so content that outlives it holds no dangling
    // pointer.
    QPointer<DetailPresentationViewController> pane;
    QPointer<QLabel> label;

protected:
    void loadView() override
    {
        auto* view = new QWidget;
        auto* layout = new QVBoxLayout(view);
        label = new QLabel(text(), view);
        layout->addWidget(label);
        layout->addStretch();
        setView(view);
    }
};

inline void registerRecordingContent(DetailContentKind kind)
{
    DetailPresentationViewController::setContentFactory(kind,
        { [](const TARNAnnotationPtr& annotation) { return new RecordingContent(annotation); },
            [](sv::ViewController& content, const TARNAnnotationPtr& annotation) {
                // Content is reused only within one sort of marker: aaa001 followed by aaa002 is
                // taken and `resets` becomes 1, while an aircraft followed by an airport returns
                // false and changes nothing. Both markers must be non-null.
                auto* recording = qobject_cast<RecordingContent*>(&content);
                if (!recording || annotation->isPlane() != recording->annotation->isPlane())
                    return false;
                recording->takeAnnotation(annotation);
                return true;
            } });
}

// An aircraft on the map; a route of null is none. One of kind `faaPlane` is filed in the class
// the marker collection is read out of first.
inline std::shared_ptr<TARNPlane> makePlane(const QString& hex, const char* registration,
    const char* callsign = "SVA123", const char* flightNo = "SV123", const char* route = "LHR-JFK",
    TARNMarkerKind kind = TARNMarkerKind::plane)
{
    TARNPlaneRow row;
    row.type = "B738";
    // Building a `string_view` from a null pointer is undefined, hence the check. The other texts
    // have none and must not be null.
    row.route = route ? std::string_view(route) : std::string_view();
    row.reg = registration;
    row.callsign = callsign;
    row.squawk = "7000";
    row.fltno = flightNo;
    // The same position for each aircraft; a test that cares where the marker is on screen sets
    // its screen point afterwards.
    row.latitude = 51;
    row.longitude = -1;
    row.altitude = 35000;
    row.heading = 90;
    row.speed = 450;
    row.mtime = int64_t(sv::currentUnixTime());
    // `hex` becomes the marker's unique ID, so aircraft on the map together need different ones.
    return makeAircraftMarker(kind, TARNPlaneDataManager::sharedInstance().context(), hex, "0", row);
}

inline std::shared_ptr<TARNAirport> makeAirport(const QString& iata = QStringLiteral("SKV"))
{
    // Only the IATA code varies. The unique ID is XSKV, so two airports made here are not told
    // apart by it.
    return std::make_shared<TARNAirport>(QVariantList { QStringLiteral("Skyvane Field"), QStringLiteral("Nowhere"),
        QStringLiteral("Atlantis"), iata, QStringLiteral("XSKV"), 10.0, 20.0, 1, 0, 1 });
}

} // namespace panetest
