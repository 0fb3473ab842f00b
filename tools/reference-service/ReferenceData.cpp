#include "ReferenceData.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace refsvc {

namespace {

std::string textAt(const QJsonArray& row, int index)
{
    const QJsonValue value = row.at(index);
    return value.isString() ? value.toString().trimmed().toStdString() : std::string();
}

bool flagAt(const QJsonArray& row, int index)
{
    const QJsonValue value = row.at(index);
    if (value.isBool())
        return value.toBool();
    return value.isDouble() && value.toDouble() != 0;
}

bool isCode(const std::string& code, size_t length)
{
    if (code.size() != length)
        return false;
    for (char c : code) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

} // namespace

bool ReferenceData::loadAirports(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot open %1").arg(path);
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isArray()) {
        if (error)
            *error = QStringLiteral("%1 is not a JSON array of airport rows").arg(path);
        return false;
    }
    std::vector<Airport> airports;
    for (const QJsonValue& element : document.array()) {
        if (!element.isArray())
            continue;
        const QJsonArray row = element.toArray();
        if (row.size() < 10 || !row.at(5).isDouble() || !row.at(6).isDouble())
            continue;
        Airport airport;
        airport.name = textAt(row, 0);
        airport.city = textAt(row, 1);
        airport.country = textAt(row, 2);
        airport.iata = textAt(row, 3);
        airport.icao = textAt(row, 4);
        airport.lat = row.at(5).toDouble();
        airport.lon = row.at(6).toDouble();
        airport.popular = flagAt(row, 7);
        airport.timeZone = textAt(row, 8);
        // Codes travel unescaped in routes and URLs, so only plain ones are flown to.
        if (!isCode(airport.iata, 3) || !isCode(airport.icao, 4))
            continue;
        if (!std::isfinite(airport.lat) || !std::isfinite(airport.lon) || std::abs(airport.lat) > 89
            || std::abs(airport.lon) > 180)
            continue;
        airports.push_back(std::move(airport));
    }
    if (airports.size() < 2) {
        if (error)
            *error = QStringLiteral("%1 holds fewer than two usable airports").arg(path);
        return false;
    }
    m_airports = std::move(airports);
    m_airportsPath = path;
    return true;
}

const std::vector<Airline>& ReferenceData::airlines()
{
    static const std::vector<Airline> table = {
        { "AAL", "AA", "American Airlines", "AMERICAN", "US", "United States", 10, false },
        { "DAL", "DL", "Delta Air Lines", "DELTA", "US", "United States", 10, false },
        { "UAL", "UA", "United Airlines", "UNITED", "US", "United States", 9, false },
        { "SWA", "WN", "Southwest Airlines", "SOUTHWEST", "US", "United States", 9, false, true },
        { "ASA", "AS", "Alaska Airlines", "ALASKA", "US", "United States", 3, false },
        { "JBU", "B6", "JetBlue Airways", "JETBLUE", "US", "United States", 3, false },
        { "FDX", "FX", "FedEx Express", "FEDEX", "US", "United States", 3, true },
        { "UPS", "5X", "UPS Airlines", "UPS", "US", "United States", 2, true },
        { "ACA", "AC", "Air Canada", "AIR CANADA", "CA", "Canada", 4, false },
        { "WJA", "WS", "WestJet", "WESTJET", "CA", "Canada", 2, false },
        { "AMX", "AM", "Aeromexico", "AEROMEXICO", "MX", "Mexico", 2, false },
        { "BAW", "BA", "British Airways", "SPEEDBIRD", "GB", "United Kingdom", 5, false },
        { "EZY", "U2", "easyJet", "EASY", "GB", "United Kingdom", 4, false, true },
        { "RYR", "FR", "Ryanair", "RYANAIR", "IE", "Ireland", 6, false, true },
        { "DLH", "LH", "Lufthansa", "LUFTHANSA", "DE", "Germany", 5, false },
        { "AFR", "AF", "Air France", "AIRFRANS", "FR", "France", 4, false },
        { "KLM", "KL", "KLM Royal Dutch Airlines", "KLM", "NL", "Netherlands", 3, false },
        { "IBE", "IB", "Iberia", "IBERIA", "ES", "Spain", 2, false },
        { "VLG", "VY", "Vueling", "VUELING", "ES", "Spain", 2, false, true },
        { "ITY", "AZ", "ITA Airways", "ITARROW", "IT", "Italy", 2, false },
        { "SWR", "LX", "Swiss International Air Lines", "SWISS", "CH", "Switzerland", 2, false },
        { "AUA", "OS", "Austrian Airlines", "AUSTRIAN", "AT", "Austria", 1, false },
        { "SAS", "SK", "Scandinavian Airlines", "SCANDINAVIAN", "SE", "Sweden", 2, false },
        { "FIN", "AY", "Finnair", "FINNAIR", "FI", "Finland", 1, false },
        { "THY", "TK", "Turkish Airlines", "TURKISH", "TR", "Turkey", 4, false },
        { "UAE", "EK", "Emirates", "EMIRATES", "AE", "United Arab Emirates", 3, false },
        { "QTR", "QR", "Qatar Airways", "QATARI", "QA", "Qatar", 3, false },
        { "ETD", "EY", "Etihad Airways", "ETIHAD", "AE", "United Arab Emirates", 1, false },
        { "SVA", "SV", "Saudia", "SAUDIA", "SA", "Saudi Arabia", 2, false },
        { "ETH", "ET", "Ethiopian Airlines", "ETHIOPIAN", "ET", "Ethiopia", 1, false },
        { "SAA", "SA", "South African Airways", "SPRINGBOK", "ZA", "South Africa", 1, false },
        { "KQA", "KQ", "Kenya Airways", "KENYA", "KE", "Kenya", 1, false },
        { "MSR", "MS", "EgyptAir", "EGYPTAIR", "EG", "Egypt", 1, false },
        { "CCA", "CA", "Air China", "AIR CHINA", "CN", "China", 5, false },
        { "CES", "MU", "China Eastern Airlines", "CHINA EASTERN", "CN", "China", 5, false },
        { "CSN", "CZ", "China Southern Airlines", "CHINA SOUTHERN", "CN", "China", 5, false },
        { "CPA", "CX", "Cathay Pacific", "CATHAY", "HK", "Hong Kong", 2, false },
        { "JAL", "JL", "Japan Airlines", "JAPANAIR", "JP", "Japan", 3, false },
        { "ANA", "NH", "All Nippon Airways", "ALL NIPPON", "JP", "Japan", 3, false },
        { "KAL", "KE", "Korean Air", "KOREANAIR", "KR", "South Korea", 2, false },
        { "SIA", "SQ", "Singapore Airlines", "SINGAPORE", "SG", "Singapore", 2, false },
        { "AIC", "AI", "Air India", "AIRINDIA", "IN", "India", 3, false },
        { "IGO", "6E", "IndiGo", "IFLY", "IN", "India", 4, false, true },
        { "QFA", "QF", "Qantas", "QANTAS", "AU", "Australia", 3, false },
        { "VOZ", "VA", "Virgin Australia", "VELOCITY", "AU", "Australia", 2, false },
        { "ANZ", "NZ", "Air New Zealand", "NEW ZEALAND", "NZ", "New Zealand", 1, false },
        { "LAN", "LA", "LATAM Airlines", "LAN CHILE", "CL", "Chile", 2, false },
        { "TAM", "JJ", "LATAM Airlines Brasil", "TAM", "BR", "Brazil", 2, false },
        { "GLO", "G3", "Gol Linhas Aereas", "GOL TRANSPORTE", "BR", "Brazil", 2, false, true },
        { "AVA", "AV", "Avianca", "AVIANCA", "CO", "Colombia", 1, false },
        { "CMP", "CM", "Copa Airlines", "COPA", "PA", "Panama", 1, false },
        { "ARG", "AR", "Aerolineas Argentinas", "ARGENTINA", "AR", "Argentina", 1, false },
        { "AFL", "SU", "Aeroflot", "AEROFLOT", "RU", "Russia", 3, false },
        { "PAL", "PR", "Philippine Airlines", "PHILIPPINE", "PH", "Philippines", 1, false },
        { "GIA", "GA", "Garuda Indonesia", "INDONESIA", "ID", "Indonesia", 1, false },
        { "MAS", "MH", "Malaysia Airlines", "MALAYSIAN", "MY", "Malaysia", 1, false },
        { "THA", "TG", "Thai Airways", "THAI", "TH", "Thailand", 1, false },
        { "VJC", "VJ", "VietJet Air", "VIETJET", "VN", "Vietnam", 1, false, true },
    };
    return table;
}

const std::vector<AircraftType>& ReferenceData::aircraftTypes()
{
    using C = AircraftClass;
    static const std::vector<AircraftType> table = {
        { "A319", "Airbus A319-111", C::Short, 447, 37000, 144, "2 x CFM56-5B5" },
        { "A320", "Airbus A320-214", C::Short, 450, 37000, 180, "2 x CFM56-5B4" },
        { "A20N", "Airbus A320neo", C::Short, 450, 37000, 186, "2 x CFM LEAP-1A26" },
        { "A321", "Airbus A321-211", C::Short, 450, 37000, 220, "2 x CFM56-5B3" },
        { "B738", "Boeing 737-800", C::Short, 453, 41000, 189, "2 x CFM56-7B26" },
        { "B38M", "Boeing 737 MAX 8", C::Short, 453, 41000, 178, "2 x CFM LEAP-1B28" },
        { "B739", "Boeing 737-900ER", C::Short, 453, 41000, 200, "2 x CFM56-7B27" },
        { "E190", "Embraer E190", C::Short, 447, 41000, 100, "2 x GE CF34-10E" },
        { "E75L", "Embraer E175", C::Short, 430, 41000, 76, "2 x GE CF34-8E" },
        { "CRJ9", "Bombardier CRJ900", C::Short, 447, 41000, 76, "2 x GE CF34-8C5" },
        { "AT76", "ATR 72-600", C::Short, 275, 25000, 70, "2 x PW127M" },
        { "DH8D", "De Havilland Canada Dash 8-400", C::Short, 360, 27000, 78, "2 x PW150A" },
        { "A21N", "Airbus A321neo", C::Medium, 450, 37000, 220, "2 x PW1133G" },
        { "B752", "Boeing 757-200", C::Medium, 461, 42000, 200, "2 x RB211-535E4" },
        { "B763", "Boeing 767-300ER", C::Long, 470, 43000, 240, "2 x GE CF6-80C2B6" },
        { "B772", "Boeing 777-200ER", C::Long, 490, 43000, 300, "2 x GE90-94B" },
        { "B77W", "Boeing 777-300ER", C::Long, 490, 43000, 350, "2 x GE90-115B" },
        { "B788", "Boeing 787-8", C::Long, 488, 43000, 240, "2 x GEnx-1B70" },
        { "B789", "Boeing 787-9", C::Long, 488, 43000, 290, "2 x RR Trent 1000" },
        { "A332", "Airbus A330-200", C::Long, 470, 41000, 250, "2 x RR Trent 772B" },
        { "A333", "Airbus A330-300", C::Long, 470, 41000, 290, "2 x RR Trent 772B" },
        { "A359", "Airbus A350-900", C::Long, 488, 43000, 310, "2 x RR Trent XWB-84" },
        { "A388", "Airbus A380-800", C::Long, 490, 43000, 500, "4 x RR Trent 970" },
        { "B748", "Boeing 747-8", C::Long, 493, 43000, 410, "4 x GEnx-2B67" },
        { "C56X", "Cessna Citation Excel", C::Business, 430, 45000, 8, "2 x PW545A" },
        { "GLF5", "Gulfstream G550", C::Business, 488, 51000, 16, "2 x RR BR710" },
        { "CL60", "Bombardier Challenger 650", C::Business, 470, 41000, 12, "2 x GE CF34-3B" },
        { "E55P", "Embraer Phenom 300", C::Business, 450, 45000, 8, "2 x PW535E" },
        { "PC12", "Pilatus PC-12", C::Business, 270, 30000, 9, "1 x PT6A-67P" },
    };
    return table;
}

const Airline* ReferenceData::airlineWithIcao(const QByteArray& icao)
{
    for (const Airline& airline : airlines()) {
        if (icao == airline.icao)
            return &airline;
    }
    return nullptr;
}

const AircraftType* ReferenceData::typeWithDesignator(const QByteArray& designator)
{
    for (const AircraftType& type : aircraftTypes()) {
        if (designator == type.designator)
            return &type;
    }
    return nullptr;
}

} // namespace refsvc
