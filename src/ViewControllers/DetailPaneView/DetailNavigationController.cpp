#include <ViewControllers/DetailPaneView/DetailNavigationController.h>

#include <ViewControllers/DetailPaneView/FadingView.h>

#include <QEvent>

DetailNavigationBar::DetailNavigationBar(QWidget* parent)
    : sv::NavigationBar(parent)
{
    m_shadowView = new FadingView(Qt::black);
    m_shadowView->setObjectName(QStringLiteral("detailBarShadow"));
    m_shadowView->setAlpha(0.0);
    setTranslucent(false);
    setBarTintColor(QColor(Qt::white));
    setBackgroundImage(QImage());
    setShadowImage(QImage());
    setTitleVerticalPositionAdjustment(0);
    m_dragLozenge = new FadingView(QColor(199, 197, 195), this);
    m_dragLozenge->setObjectName(QStringLiteral("dragLozenge"));
    m_dragLozenge->setCircular(true);
    m_dragLozenge->setAlpha(0.0);
    placeShadowView();
}

DetailNavigationBar::~DetailNavigationBar()
{
    delete m_shadowView.data();
}

bool DetailNavigationBar::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        placeShadowView();
    return sv::NavigationBar::event(event);
}

void DetailNavigationBar::resizeEvent(QResizeEvent* event)
{
    sv::NavigationBar::resizeEvent(event);
    m_dragLozenge->setGeometry((width() - kLozengeWidth) / 2, kLozengeTop, kLozengeWidth, kLozengeHeight);
    m_dragLozenge->raise();
    placeShadowView();
}

void DetailNavigationBar::moveEvent(QMoveEvent* event)
{
    sv::NavigationBar::moveEvent(event);
    placeShadowView();
}

void DetailNavigationBar::placeShadowView()
{
    if (!m_shadowView)
        return;
    QWidget* host = parentWidget();
    if (m_shadowView->parentWidget() != host) {
        const bool shown = m_shadowView->alpha() > 0;
        m_shadowView->setParent(host);
        m_shadowView->setVisible(shown && host);
    }
    if (!host)
        return;
    m_shadowView->setGeometry(x(), y() + height(), width(), 1);
    m_shadowView->raise();
}

DetailNavigationController::DetailNavigationController(sv::ViewController* rootViewController, QObject* parent)
    : TARNNavigationController(
        rootViewController, [](QWidget* parent) { return new DetailNavigationBar(parent); }, parent)
{
    // Made with its root directly: it does not hear its own pushes and pops.
    setDelegate(nullptr);
}

DetailNavigationBar* DetailNavigationController::detailNavigationBar()
{
    return qobject_cast<DetailNavigationBar*>(navigationBar());
}
