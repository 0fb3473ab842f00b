#include <TARNUI/MapLocationButton.h>

#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/Window.h>

#include <QEvent>
#include <QPointer>

namespace {
constexpr QSize kImageSize(30, 30);
} // namespace

MapLocationButton::MapLocationButton(QWidget* parent)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("mapLocationButton"));
    setAutoRaise(true);
    setIconSize(kImageSize);
    QPointer<MapLocationButton> weakSelf(this);
    m_locationNotifier = sv::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromLatin1(kUserLocationDidChangeNotification), nullptr, &sv::DispatchQueue::main(),
        [weakSelf](const sv::Notification& note) {
            if (!weakSelf)
                return;
            const auto payload = UserLocationPayload::fromUserInfo(note.userInfo);
            if (!payload)
                return;
            weakSelf->showImage(
                payload->status ? QStringLiteral("location-active") : QStringLiteral("location-inactive"));
        });
    showImage(QStringLiteral("location-inactive"));
}

void MapLocationButton::showImage(const QString& name)
{
    // Template images: drawn in the button's tint colour.
    const QImage image = sv::imageNamed(name, kImageSize * 2);
    if (image.isNull())
        return;
    const sv::Window* window = qobject_cast<const sv::Window*>(this->window());
    const QColor tint = window ? window->tintColor() : palette().color(QPalette::Highlight);
    setIcon(QIcon(QPixmap::fromImage(sv::tintedImage(image, tint))));
    m_imageName = name;
}

void MapLocationButton::changeEvent(QEvent* event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::ParentChange && !m_imageName.isEmpty())
        showImage(m_imageName);
}
