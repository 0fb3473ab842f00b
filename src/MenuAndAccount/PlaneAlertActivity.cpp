#include <MenuAndAccount/PlaneAlertActivity.h>

#include <MenuAndAccount/TARNAlertCreateViewController.h>

#include <Platform/UI/Image.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>

namespace {
// "Hex", alert kind 2.
constexpr int kHexCategoryIndex = 4;
} // namespace

PlaneAlertActivity::PlaneAlertActivity(const QString& adshex, QObject* parent)
    : sv::Activity(parent)
    , m_adshex(adshex)
{
}

QString PlaneAlertActivity::activityTitle() const
{
    return sv::localizedString("Add Alert");
}

QImage PlaneAlertActivity::activityImage() const
{
    return sv::imageNamed(QStringLiteral("alerts"));
}

bool PlaneAlertActivity::canPerformWithActivityItems(const QVariantList& items)
{
    Q_UNUSED(items);
    return true;
}

sv::ViewController* PlaneAlertActivity::activityViewController()
{
    auto* editor = new TARNAlertCreateViewController(m_adshex, kHexCategoryIndex);
    editor->setActivity(this);
    auto* navigation = new sv::NavigationController(editor);
    navigation->setModalPresentationStyle(sv::ModalPresentationStyle::FormSheet);
    return navigation;
}
