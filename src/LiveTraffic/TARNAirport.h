#pragma once

// One airport on the map and the airport object of the screens: name, city, country and
// codes from one row of the "airports" file; drawn upright beneath the aircraft with a large
// or small image.

#include <LiveTraffic/TARNAnnotation.h>
#include <Platform/Map/MapGeometry.h>

#include <QVariantList>

class TARNAirport : public TARNAnnotation {
public:
    // What the marker is made of. A text the row lacks or holds as JSON null stays null.
    struct Record {
        QString name;
        QString city;
        QString country;
        QString iata;
        QString icao;
        sv::Coordinate2D position;
        bool popular = false;
        bool visible = false;

        // Row: [name, city, country, IATA, ICAO, latitude, longitude, popular, -, visible].
        [[nodiscard]] static Record fromRow(const QVariantList& row);
    };

    explicit TARNAirport(const Record& record);
    // A row of the "airports" file.
    explicit TARNAirport(const QVariantList& row);

    // Whether two airport codes name one airport, whichever of its codes each names it by: the
    // same code, or an IATA code and the ICAO code the "airports" file pairs with it.
    [[nodiscard]] static bool codesNameOneAirport(const QString& a, const QString& b);

    [[nodiscard]] TARNMarkerKind markerKind() const override { return TARNMarkerKind::airport; }

    void updateWithData(const QVariantList& row) { updateWithRecord(Record::fromRow(row)); }
    void updateWithRecord(const Record& record);
    // ICAO when the user default "kICAOType" holds 0, else IATA.
    [[nodiscard]] QString formattedCode() const;

    [[nodiscard]] QString annotationName() const override;
    [[nodiscard]] GLTexCoords glTexCoords() override;
    // The airport's own image, as large as the phone's marker atlas draws it (points).
    static constexpr int kLargeImageSide = 14;
    static constexpr int kSmallImageSide = 10;
    [[nodiscard]] QImage imageRepresentation() const override;
    [[nodiscard]] QString uniqueID() const override { return m_icao; }
    [[nodiscard]] QString title() const override { return m_title; }
    [[nodiscard]] QString subtitle() const override { return m_subtitle; }

    [[nodiscard]] QString name() const { return m_name; }
    void setName(const QString& value) { m_name = value; }
    [[nodiscard]] QString iata() const { return m_iata; }
    void setIata(const QString& value) { m_iata = value; }
    [[nodiscard]] QString icao() const { return m_icao; }
    void setIcao(const QString& value) { m_icao = value; }
    [[nodiscard]] QString city() const { return m_city; }
    void setCity(const QString& value) { m_city = value; }
    [[nodiscard]] QString country() const { return m_country; }
    void setCountry(const QString& value) { m_country = value; }
    [[nodiscard]] bool popular() const { return m_popular; }
    void setPopular(bool value) { m_popular = value; }
    [[nodiscard]] bool visible() const { return m_visible; }
    void setVisible(bool value) { m_visible = value; }

private:
    QString m_name;
    QString m_iata;
    QString m_icao;
    QString m_city;
    QString m_country;
    QString m_title;
    QString m_subtitle;
    bool m_popular = false;
    bool m_visible = false;
};
