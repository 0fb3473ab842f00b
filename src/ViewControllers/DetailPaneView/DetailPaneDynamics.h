#pragma once

#include "DetailPaneState.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

class DetailPresentationViewController;
class QVariantAnimation;

// The phone pane's motion between states and the pointer's drag. Gravity pulls the pane towards
// its target, two horizontal lines catch it exactly there, an item behaviour gives it mass and
// damping, and a push carries the speed of the pointer that let it go.
class DetailPaneDynamics : public QObject {
    Q_OBJECT
public:
    explicit DetailPaneDynamics(DetailPresentationViewController& pane);
    ~DetailPaneDynamics() override;

    // Sets the forces and lines for a move and lets the pane go.
    void applyBehaviours(PaneState from, PaneState to, double velocity);
    // Stops the pane where it is. The rest this causes is not a settling when `ignorePause`.
    void removeAllBehaviours(bool ignorePause);
    [[nodiscard]] bool isRunning() const;

private:
    void didPause();

    DetailPresentationViewController& m_pane;
    QPointer<QVariantAnimation> m_motion;
    bool m_ignoreNextPause = false;
};
