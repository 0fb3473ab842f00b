#include <LiveTraffic/TARNAirport.h>

#include <Application/TARNSettingCodes.h>
#include <DataManagers/AirportManager.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Foundation/Values.h>
#include <Platform/UI/Image.h>

#include <QGuiApplication>

#include <cmath>

namespace {

QVariant element(const QVariantList& row, int index)
{
    return index < row.size() ? row.at(index) : QVariant();
}

// Texts stay null when the element is missing or JSON null.
QString textElement(const QVariantList& row, int index)
{
    const QVariant value = element(row, index);
    return sv::isNil(value) ? QString() : sv::stringValue(value);
}

} // namespace

TARNAirport::Record TARNAirport::Record::fromRow(const QVariantList& row)
{
    return {
        .name = textElement(row, 0),
        .city = textElement(row, 1),
        .country = textElement(row, 2),
        .iata = textElement(row, 3),
        .icao = textElement(row, 4),
        .position = { sv::doubleValue(element(row, 5)), sv::doubleValue(element(row, 6)) },
        .popular = sv::boolValue(element(row, 7)),
        .visible = sv::boolValue(element(row, 9)),
    };
}

TARNAirport::TARNAirport(const Record& record)
{
    setZIndex(-99999);
    setClampRotation(true);
    updateWithRecord(record);
}

TARNAirport::TARNAirport(const QVariantList& row)
    : TARNAirport(Record::fromRow(row))
{
}

bool TARNAirport::codesNameOneAirport(const QString& a, const QString& b)
{
    if (a.compare(b, Qt::CaseInsensitive) == 0)
        return true;
    const bool aIsIata = a.size() == 3;
    const QString& iata = aIsIata ? a : b;
    const QString& icao = aIsIata ? b : a;
    if (iata.size() != 3 || icao.size() != 4)
        return false;
    const std::shared_ptr<TARNAirport> airport = AirportManager::sharedManager().fetchAirportWithIATA(iata.toUpper());
    return airport && airport->icao().compare(icao, Qt::CaseInsensitive) == 0;
}

void TARNAirport::updateWithRecord(const Record& record)
{
    m_name = record.name;
    setPosition(record.position);
    setMapPoint(sv::mapPointForCoordinate(position()));
    m_popular = record.popular;
    m_visible = record.visible;
    m_city = record.city;
    m_country = record.country;
    m_icao = record.icao;
    m_iata = record.iata;
    m_title = m_name;
    m_subtitle = QStringLiteral("%1, %2").arg(m_city, m_country);
    markDataUpdated();
}

QString TARNAirport::formattedCode() const
{
    const QVariant stored = sv::UserDefaults::standard().objectForKey(QStringLiteral("kICAOType"));
    if (stored.isValid() && !sv::isNil(stored)
        && settingCode<AirportCodeStyle>(sv::integerValue(stored)) == AirportCodeStyle::icao)
        return m_icao;
    return m_iata;
}

QString TARNAirport::annotationName() const
{
    return m_popular ? QStringLiteral("AIRPORT_LARGE") : QStringLiteral("AIRPORT_SMALL");
}

GLTexCoords TARNAirport::glTexCoords()
{
    return texCoordsForAtlasEntry(annotationName(), false);
}

QImage TARNAirport::imageRepresentation() const
{
    // As large as the phone's marker atlas draws the airport, sharp on a high-density screen.
    const int side = m_popular ? kLargeImageSide : kSmallImageSide;
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const int pixels = int(std::ceil(side * ratio));
    QImage image = sv::imageNamed(annotationName(), QSize(pixels, pixels));
    image.setDevicePixelRatio(ratio);
    return image;
}
