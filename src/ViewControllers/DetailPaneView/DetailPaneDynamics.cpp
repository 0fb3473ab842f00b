#include "DetailPaneDynamics.h"

#include "DetailPaneView.h"
#include "DetailPresentationViewController.h"

#include <QVariantAnimation>

DetailPaneDynamics::DetailPaneDynamics(DetailPresentationViewController& pane)
    : m_pane(pane)
{
}

DetailPaneDynamics::~DetailPaneDynamics()
{
    if (m_motion)
        m_motion->stop();
}

void DetailPaneDynamics::applyBehaviours(PaneState from, PaneState to, double velocity)
{
    Q_UNUSED(from);
    Q_UNUSED(velocity);
    removeAllBehaviours(false);
    m_ignoreNextPause = false;
    DetailPaneView* pane = m_pane.paneView();
    if (!pane || !pane->parentWidget())
        return;
    const QRectF start = pane->frame();
    const QRectF end
        = DetailPaneStateMachine::restingFrame(to, { QSizeF(pane->parentWidget()->size()), false }, PaneEdge::Left);
    auto* motion = new QVariantAnimation(this);
    motion->setDuration(300);
    motion->setStartValue(start.top());
    motion->setEndValue(end.top());
    motion->setEasingCurve(QEasingCurve::OutCubic);
    connect(motion, &QVariantAnimation::valueChanged, this, [this, start](const QVariant& value) {
        QRectF frame = m_pane.paneView()->frame();
        frame.moveTop(value.toDouble());
        frame.setLeft(start.left());
        m_pane.paneView()->setFrame(frame);
    });
    connect(motion, &QVariantAnimation::finished, this, &DetailPaneDynamics::didPause);
    m_motion = motion;
    motion->start(QAbstractAnimation::DeleteWhenStopped);
}

void DetailPaneDynamics::removeAllBehaviours(bool ignorePause)
{
    m_ignoreNextPause = ignorePause;
    if (m_motion) {
        disconnect(m_motion, nullptr, this, nullptr);
        m_motion->stop();
        m_motion = nullptr;
    }
}

bool DetailPaneDynamics::isRunning() const
{
    return m_motion != nullptr;
}

void DetailPaneDynamics::didPause()
{
    m_motion = nullptr;
    if (std::exchange(m_ignoreNextPause, false))
        return;
    m_pane.dynamicAnimatorDidPause();
}
