#include "DetailSummaryViewController.h"

#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNPlane.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/Localization.h>
#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>
#include <ViewControllers/DetailPaneView/DetailTabBar.h>

#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

QString titleOf(const TARNAnnotation& annotation)
{
    if (annotation.isPlane()) {
        const auto& plane = static_cast<const TARNPlane&>(annotation);
        for (const QString& name : { plane.reg(), plane.callsign(), plane.fltno() })
            if (!name.isEmpty())
                return name;
        return plane.uniqueID();
    }
    const auto& airport = static_cast<const TARNAirport&>(annotation);
    return airport.name().isEmpty() ? airport.uniqueID() : airport.name();
}

void addLine(QStringList& lines, const QString& title, const QString& value)
{
    if (!value.trimmed().isEmpty())
        lines.append(title + QStringLiteral(": ") + value);
}

} // namespace

DetailSummaryViewController::DetailSummaryViewController(TARNAnnotationPtr annotation, QObject* parent)
    : sv::ViewController(parent)
    , m_annotation(std::move(annotation))
{
    setObjectName(QStringLiteral("detailSummary"));
    setTitle(m_annotation ? titleOf(*m_annotation) : QString());
    auto* closeItem = new sv::BarButtonItem(
        QIcon(QPixmap::fromImage(sv::imageNamed(QStringLiteral("cancel"), { 22, 22 }))), [this] { close(); }, this);
    closeItem->setObjectName(QStringLiteral("detailSummaryClose"));
    navigationItem()->setRightBarButtonItem(closeItem);
}

DetailSummaryViewController::~DetailSummaryViewController()
{
    // The bar only borrows the button (it holds it weakly).
    delete m_shareButton.data();
}

void DetailSummaryViewController::registerForMissingKinds()
{
    const DetailContentFactory factory {
        [](const TARNAnnotationPtr& annotation) { return new DetailSummaryViewController(annotation); },
        [](sv::ViewController& content, const TARNAnnotationPtr& annotation) {
            auto* summary = qobject_cast<DetailSummaryViewController*>(&content);
            if (!summary || !summary->annotation() || summary->annotation()->isPlane() != annotation->isPlane())
                return false;
            summary->setAnnotation(annotation);
            return true;
        },
    };
    for (const DetailContentKind kind : { DetailContentKind::Aircraft, DetailContentKind::Airport })
        if (!DetailPresentationViewController::hasContentFactory(kind))
            DetailPresentationViewController::setContentFactory(kind, factory);
}

void DetailSummaryViewController::setAnnotation(TARNAnnotationPtr annotation)
{
    m_annotation = std::move(annotation);
    update();
}

QStringList DetailSummaryViewController::summaryLines() const
{
    QStringList lines;
    if (!m_annotation)
        return lines;
    const QLocale locale;
    if (m_annotation->isPlane()) {
        const auto& plane = static_cast<const TARNPlane&>(*m_annotation);
        addLine(lines, sv::localizedString("Registration"), plane.reg());
        addLine(lines, sv::localizedString("Callsign"), plane.callsign());
        addLine(lines, sv::localizedString("Flight"), plane.fltno());
        addLine(lines, sv::localizedString("Aircraft"), plane.type());
        addLine(lines, sv::localizedString("Route"), plane.route());
        addLine(
            lines, sv::localizedString("Altitude"), locale.toString(qRound(plane.altitude())) + QStringLiteral(" ft"));
        addLine(lines, sv::localizedString("Speed"), locale.toString(qRound(plane.speed())) + QStringLiteral(" kts"));
        addLine(lines, sv::localizedString("Squawk"), plane.squawk());
        return lines;
    }
    const auto& airport = static_cast<const TARNAirport&>(*m_annotation);
    addLine(lines, sv::localizedString("Code"), airport.formattedCode());
    addLine(lines, sv::localizedString("City"), airport.city());
    addLine(lines, sv::localizedString("Country"), airport.country());
    return lines;
}

DetailPresentationViewController* DetailSummaryViewController::presentingVC() const
{
    return m_pane;
}

void DetailSummaryViewController::setPresentingVC(DetailPresentationViewController* pane)
{
    m_pane = pane;
    DetailTabBar* bar = pane ? pane->tabBarView() : nullptr;
    if (!bar)
        return;
    if (!m_shareButton) {
        m_shareButton = new DetailTabBarButton;
        m_shareButton->setObjectName(QStringLiteral("detailSummaryShare"));
        m_shareButton->setImageForState(sv::imageWithRenderingMode(
            sv::imageNamed(QStringLiteral("share"), { 22, 22 }), sv::ImageRenderingMode::AlwaysTemplate));
        m_shareButton->addTarget(this, sv::ControlEvent::TouchUpInside, [this](sv::Control*) {
            if (m_pane && m_annotation)
                m_pane->showShareOptions(m_annotation, m_shareButton);
        });
    }
    bar->setButtons(QList<DetailTabBarButton*> { m_shareButton });
}

void DetailSummaryViewController::loadView()
{
    auto* view = new QWidget;
    view->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(16, 12, 16, 12);
    m_label = new QLabel(view);
    m_label->setObjectName(QStringLiteral("detailSummaryText"));
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_label);
    layout->addStretch();
    setView(view);
    update();
}

void DetailSummaryViewController::update()
{
    setTitle(m_annotation ? titleOf(*m_annotation) : QString());
    if (m_label)
        m_label->setText(summaryLines().join(QLatin1Char('\n')));
}

void DetailSummaryViewController::close()
{
    if (!m_pane)
        return;
    // The close button drops whatever the pane was to do once closed.
    m_pane->setDismissalCallback({});
    m_pane->transitionToState(PaneState::Closed, 0);
}
