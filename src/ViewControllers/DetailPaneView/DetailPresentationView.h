#pragma once

class DetailPresentationViewController;
namespace sv {
class ScrollView;
}

// What a screen shown inside the detail pane (the aircraft detail, the airport board) does for
// the pane. The pane controller adopts none of it; it only calls it on its content controller,
// the first controller of the pane's navigation controller.
class DetailPresentationView {
public:
    virtual ~DetailPresentationView() = default;

    // Whether the content may scroll and take touches: true while the pane is open.
    [[nodiscard]] virtual bool interactionEnabled() const = 0;
    virtual void setInteractionEnabled(bool enabled) = 0;
    // The pane moves: 0.0 at the preview line or lower, 1.0 fully open.
    virtual void viewWillTransitionToFullscreen(double progress) = 0;
    // The pane is about to move to its preview strip.
    virtual void viewWillTransitionToPreview() = 0;

    // The pane that shows this content, held weakly; null when shown full screen.
    [[nodiscard]] virtual DetailPresentationViewController* presentingVC() const = 0;
    virtual void setPresentingVC(DetailPresentationViewController* pane) = 0;
    // The list of the content, which the pane's drag gives way to once it is scrolled down;
    // null when the content has none.
    [[nodiscard]] virtual sv::ScrollView* collectionView() const = 0;
};
