#pragma once

#include <Application/TARNSettingCodes.h>
#include <Platform/Map/MapGeometry.h>

#include <QImage>
#include <QWidget>

#include <memory>

class TARNPlane;

namespace sv {
class HTTPRequestOperation;
class HTTPRequestOperationManager;
} // namespace sv

// The floating label of one aircraft in the camera view: the airline's logo once it has
// arrived, flight and registration, the hint to tap, and while it is the label nearest the
// centre a round distance badge and the route's airports. It stands where the projection puts
// the aircraft's dead-reckoned position and height; a click on it opens the aircraft's detail.
class TARNARLabel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 170;
    // The logo's strip above the texts.
    static constexpr int kLogoStripHeight = 30;

    TARNARLabel(std::shared_ptr<TARNPlane> plane, QWidget* parent = nullptr);
    ~TARNARLabel() override;

    [[nodiscard]] const std::shared_ptr<TARNPlane>& plane() const { return m_plane; }
    // Reads the route's airports once, after the label was made, and asks `logoClient` (an
    // image-reading client; none: no logo) for the airline's logo when the aircraft flies for an
    // airline under a registration of its own. Until a logo arrives, and when none comes, the
    // label shows its texts alone. Marker fields are read here, so callers hold the marker queue.
    void setupContent(sv::HTTPRequestOperationManager* logoClient = nullptr);
    // Distance, texts, highlight styling and the dead-reckoned location; `user` is where the
    // viewer stands. Marker fields are read here, so callers hold the marker queue.
    void updateContent(const sv::Coordinate2D& user);

    [[nodiscard]] bool isHighlighted() const { return m_highlighted; }
    // Refreshes the content only when the state changes.
    void setHighlighted(bool highlighted);
    [[nodiscard]] float labelHeight() const;
    // Centres the label on a picture point; it stays centred there when its size changes.
    void placeAt(const QPointF& centre);

    [[nodiscard]] QString title() const { return m_title; }
    [[nodiscard]] QString distanceText() const { return m_distanceText; }
    [[nodiscard]] bool hasRouteData() const { return m_hasRouteData; }
    [[nodiscard]] bool hasAirlineLogo() const { return m_hasAirlineLogo; }
    // Whether the logo asked for is still on its way: its reply, whatever it was, not yet taken.
    [[nodiscard]] bool isFetchingLogo() const { return m_logoRequest != nullptr; }
    [[nodiscard]] QImage airlineLogo() const { return m_logo; }
    // Where the logo is drawn, in the label's own coordinates; empty without a logo.
    [[nodiscard]] QRectF logoRect() const;
    [[nodiscard]] sv::Coordinate2D location() const { return m_location; }
    [[nodiscard]] double altitude() const { return m_altitude; }
    [[nodiscard]] double distance() const { return m_distance; }

    // "12km" or "7mi": whole kilometres, the miles worked out from them.
    [[nodiscard]] static QString distanceTextForMetres(double metres, DistanceUnit distanceUnit);
    // The flight-status host's logo of an airline for one aircraft, every value percent-encoded.
    [[nodiscard]] static QString airlineLogoURL(
        const QString& flightStatusHost, const QString& airlineICAO, const QString& adshex);

signals:
    void tapped(TARNARLabel* label);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();
    void logoArrived(const QImage& logo);
    [[nodiscard]] QRectF bodyRect() const;

    std::shared_ptr<TARNPlane> m_plane;
    QString m_title;
    QString m_registration;
    QString m_departure;
    QString m_arrival;
    QString m_distanceText;
    sv::Coordinate2D m_location;
    sv::Coordinate2D m_user;
    QPointF m_anchor;
    bool m_placed = false;
    double m_altitude = 0; // metres
    double m_distance = 0; // metres
    bool m_highlighted = false;
    bool m_hasRouteData = false;
    bool m_hasAirlineLogo = false;
    bool m_pressed = false;
    QImage m_logo;
    std::shared_ptr<sv::HTTPRequestOperation> m_logoRequest;
};
