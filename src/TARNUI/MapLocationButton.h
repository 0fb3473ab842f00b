#pragma once

#include <Platform/Foundation/NotificationCenter.h>

#include <QToolButton>
#include <QVariantMap>

#include <optional>

// A button that shows whether the user's location is on the map: it follows each change of
// the map's user-location switch. What a click does is up to whoever places it.
class MapLocationButton : public QToolButton {
    Q_OBJECT
public:
    // Posted by the map when its user-location switch changes; user info "status" holds it.
    static constexpr const char* kUserLocationDidChangeNotification = "net.tarnwick.skyvane.userLocation.didChange";

    // What the change notification carries.
    struct UserLocationPayload {
        bool status = false; // whether the user's location is on the map

        [[nodiscard]] QVariantMap toUserInfo() const { return { { QStringLiteral("status"), status } }; }
        // None unless the user info holds a truth value under "status".
        [[nodiscard]] static std::optional<UserLocationPayload> fromUserInfo(const QVariantMap& userInfo)
        {
            const QVariant status = userInfo.value(QStringLiteral("status"));
            if (status.typeId() != QMetaType::Bool)
                return std::nullopt;
            return UserLocationPayload { status.toBool() };
        }
    };

    explicit MapLocationButton(QWidget* parent = nullptr);

    // The asset name of the image on show: "location-active" or "location-inactive".
    [[nodiscard]] QString imageName() const { return m_imageName; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void showImage(const QString& name);

    QString m_imageName;
    sv::NotificationObserver m_locationNotifier;
};
