#pragma once

#include <LiveTraffic/TARNAnnotation.h>
#include <Platform/UI/ViewController.h>
#include <ViewControllers/DetailPaneView/DetailPresentationView.h>

#include <QPointer>

class DetailTabBarButton;
class QLabel;

// What the detail pane shows for a marker until the marker's own detail screen registers its
// factory: the marker's name in the bar and a few lines of what the map already knows of it,
// with a close button and a share button. The aircraft detail and the airport board replace it
// by registering their own factories at start-up.
class DetailSummaryViewController : public sv::ViewController, public DetailPresentationView {
    Q_OBJECT
public:
    explicit DetailSummaryViewController(TARNAnnotationPtr annotation, QObject* parent = nullptr);
    ~DetailSummaryViewController() override;

    // Registers the summary for every kind of marker that has no screen of its own yet.
    static void registerForMissingKinds();

    [[nodiscard]] TARNAnnotationPtr annotation() const { return m_annotation; }
    void setAnnotation(TARNAnnotationPtr annotation);
    // The lines under the bar, one per known value.
    [[nodiscard]] QStringList summaryLines() const;

    bool interactionEnabled() const override { return m_interactionEnabled; }
    void setInteractionEnabled(bool enabled) override { m_interactionEnabled = enabled; }
    void viewWillTransitionToFullscreen(double) override { }
    void viewWillTransitionToPreview() override { }
    DetailPresentationViewController* presentingVC() const override;
    void setPresentingVC(DetailPresentationViewController* pane) override;
    sv::ScrollView* collectionView() const override { return nullptr; }

protected:
    void loadView() override;

private:
    void update();
    void close();

    TARNAnnotationPtr m_annotation;
    QPointer<DetailPresentationViewController> m_pane;
    QPointer<QLabel> m_label;
    QPointer<DetailTabBarButton> m_shareButton;
    bool m_interactionEnabled = false;
};
