#include "TrafficSimulation.h"

#include "GeoMath.h"
#include "SimulationHash.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace refsvc {

namespace {

// Salts keep the draws of one slot independent of each other.
enum TrafficSalt : quint64 {
    SaltKind = 1,
    SaltAirline,
    SaltClass,
    SaltType,
    SaltHome,
    SaltLegLength,
    SaltPhase,
    SaltReport,
    SaltFaa,
    SaltFlightNumber,
    SaltRegistration,
    SaltHex,
    SaltTaxiOut,
    SaltTaxiIn,
    SaltTarget,
    SaltCandidate,
    SaltAltitude,
    SaltPark,
    SaltGap,
    SaltGapLength,
    SaltGapPlace,
    SaltTaxiHeading,
    SaltDelay,
    SaltSquawk,
    SaltNulls,
    SaltHomeKind,
    SaltFlightNumberMoved,
    SaltRegistrationMoved,
    SaltCodeshareMoved,
    // The partners' draws keep the values the timetable gave them, so that each partner goes on
    // selling the numbers it sold.
    SaltCodeshare = 103,
    SaltCodesharePartner,
};

// Upper bound of slots a flight identifier can name: identifier = leg × span + slot.
constexpr qint64 slotSpan = 1 << 20;
constexpr double taxiKnots = 15.0;

using hash::mix;
using hash::unit;

qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

geo::LatLon pointOf(const Airport& airport)
{
    return { airport.lat, airport.lon };
}

bool sameCountry(const std::string& airportCountry, const Airline& airline)
{
    return qstricmp(airportCountry.c_str(), airline.isoCountry) == 0
        || qstricmp(airportCountry.c_str(), airline.countryName) == 0
        || (qstrcmp(airline.isoCountry, "US") == 0 && qstricmp(airportCountry.c_str(), "USA") == 0);
}

// The ISO code of a country as the airports file names it, when an airline of ours knows it.
const char* isoCountryOf(const std::string& country)
{
    for (const Airline& airline : ReferenceData::airlines()) {
        if (sameCountry(country, airline))
            return airline.isoCountry;
    }
    return "US";
}

// The series of registrations a country's registry hands out, '#' a digit and '@' a letter: an
// aircraft is drawn from the first, the way the country's airliners are mostly registered; the
// others are what the registry gives once a series is full (Turkish airliners beyond "TC-J@@" are
// "TC-@@@", Hong Kong's go on with "B-K@@" and "B-L@@").
using RegistrationSeries = std::array<const char*, 3>;

const RegistrationSeries& registrationSeries(const char* iso)
{
    static const std::pair<const char*, RegistrationSeries> series[] = {
        { "US", { "N###@@" } },
        { "CA", { "C-@@@@" } },
        { "MX", { "XA-@@@" } },
        { "GB", { "G-@@@@" } },
        { "IE", { "EI-@@@" } },
        { "DE", { "D-A@@@" } },
        { "FR", { "F-H@@@" } },
        { "NL", { "PH-@@@" } },
        { "ES", { "EC-@@@" } },
        { "IT", { "I-@@@@" } },
        { "CH", { "HB-J@@", "HB-@@@" } },
        { "AT", { "OE-L@@", "OE-@@@" } },
        { "SE", { "SE-R@@", "SE-@@@" } },
        { "FI", { "OH-L@@", "OH-@@@" } },
        { "TR", { "TC-J@@", "TC-@@@" } },
        { "AE", { "A6-E@@", "A6-@@@" } },
        { "QA", { "A7-A@@", "A7-@@@" } },
        { "SA", { "HZ-A@@", "HZ-@@@" } },
        { "ET", { "ET-A@@", "ET-@@@" } },
        { "ZA", { "ZS-S@@", "ZS-@@@" } },
        { "KE", { "5Y-K@@", "5Y-@@@" } },
        { "EG", { "SU-G@@", "SU-@@@" } },
        { "CN", { "B-####", "B-##@@" } },
        { "HK", { "B-H@@", "B-K@@", "B-L@@" } },
        { "JP", { "JA###@", "JA##@@" } },
        { "KR", { "HL####" } },
        { "SG", { "9V-S@@", "9V-@@@" } },
        { "IN", { "VT-@@@" } },
        { "AU", { "VH-@@@" } },
        { "NZ", { "ZK-@@@" } },
        { "CL", { "CC-@@@" } },
        { "BR", { "PR-@@@" } },
        { "CO", { "HK-####" } },
        { "PA", { "HP-####" } },
        { "AR", { "LV-@@@" } },
        { "RU", { "RA-#####" } },
        { "PH", { "RP-C####" } },
        { "ID", { "PK-@@@" } },
        { "MY", { "9M-@@@" } },
        { "TH", { "HS-@@@" } },
        { "VN", { "VN-A###" } },
    };
    for (const auto& [code, patterns] : series) {
        if (qstrcmp(code, iso) == 0)
            return patterns;
    }
    return series[0].second;
}

// The airline of a draw u in [0, 1), by the airlines' weights, among those with flight numbers
// left for another aircraft; -1 once every airline's numbers are taken.
int drawAirline(double u, const std::vector<int>& fleetSizes)
{
    const auto& airlines = ReferenceData::airlines();
    const auto hasRoom = [&](size_t a) { return fleetSizes[a] < TrafficSimulation::flightNumberPairs; };
    double totalWeight = 0;
    for (size_t a = 0; a < airlines.size(); ++a)
        totalWeight += hasRoom(a) ? airlines[a].weight : 0;
    int chosen = -1;
    double target = u * totalWeight;
    for (size_t a = 0; a < airlines.size(); ++a) {
        if (!hasRoom(a))
            continue;
        chosen = int(a);
        target -= airlines[a].weight;
        if (target < 0)
            break;
    }
    return chosen;
}

// Hands out numbers within groups (an airline's flight numbers, a partner's codeshare block) so
// that no number is given twice: the first claim of a drawn number keeps it, and a later claim of
// it moves to a number nobody drew, so that no claim that was alone loses its number.
class NumberClaims {
public:
    NumberClaims(size_t groups, int numbers)
        : m_numbers(numbers)
        , m_states(groups * size_t(numbers), Free)
    {
    }

    // First pass: every number as drawn, in claim order.
    void draw(int group, int number) { state(group, number) = Drawn; }

    // Second pass, in the same order: the number the claim gets, the free one found first from
    // `start` when its own was kept by an earlier claim, or -1 when the group has none left.
    [[nodiscard]] int settle(int group, int number, quint64 start)
    {
        if (std::exchange(state(group, number), Given) == Drawn)
            return number;
        for (int k = 0; k < m_numbers; ++k) {
            const int candidate = int((start + quint64(k)) % quint64(m_numbers));
            if (state(group, candidate) == Free) {
                state(group, candidate) = Given;
                return candidate;
            }
        }
        return -1;
    }

private:
    enum State : quint8 { Free, Drawn, Given };
    quint8& state(int group, int number) { return m_states[size_t(group) * size_t(m_numbers) + size_t(number)]; }

    int m_numbers;
    std::vector<quint8> m_states;
};

// Writes a registration of a nationality pattern from the digits of a draw.
void writeRegistration(char (&registration)[12], const char* pattern, quint64 letters)
{
    size_t n = 0;
    for (const char* p = pattern; *p && n + 1 < sizeof registration; ++p, ++n) {
        if (*p == '#') {
            registration[n] = char('0' + (letters % 10));
            letters /= 10;
        } else if (*p == '@') {
            registration[n] = char('A' + (letters % 26));
            letters /= 26;
        } else {
            registration[n] = *p;
        }
    }
    registration[n] = '\0';
    if (registration[0] == 'N' && registration[1] == '0')
        registration[1] = '1';
}

// What a registration is called by on the radio: without its dashes.
std::string_view spokenRegistration(const char* registration, char (&spoken)[12])
{
    size_t n = 0;
    for (const char* p = registration; *p && n + 1 < sizeof spoken; ++p) {
        if (*p != '-')
            spoken[n++] = *p;
    }
    spoken[n] = '\0';
    return { spoken, n };
}

// How many registrations a series holds.
quint64 seriesSize(std::string_view pattern)
{
    quint64 size = 1;
    for (const char c : pattern)
        size *= c == '#' ? 10 : c == '@' ? 26 : 1;
    return size;
}

// Keeps a registration to one aircraft, dashes ignored. An aircraft that cannot keep the one it
// drew is registered again under one no aircraft drew, so that no later aircraft loses the one it
// drew alone: from its country's series in their order, and past the last, from that series with
// one letter or digit more, so that a country never runs out.
class RegistrationOffice {
public:
    RegistrationOffice(quint64 seed, const std::vector<AircraftIdentity>& identities)
        : m_seed(seed)
    {
        m_claims.reserve(identities.size() + identities.size() / 4);
        for (const AircraftIdentity& id : identities)
            m_claims.emplace(keyOf(id.registration), Drawn);
    }

    // Whether the registration was still free to keep, and now is kept.
    [[nodiscard]] bool claim(const char* registration)
    {
        return std::exchange(m_claims[keyOf(registration)], Given) == Drawn;
    }

    // `unfit` refuses registrations (without dashes) the aircraft must not wear though nobody does.
    template <typename Unfit>
    void registerAgain(char (&registration)[12], const RegistrationSeries& series, size_t slot, const Unfit& unfit)
    {
        std::string pattern;
        for (quint64 n = 0;; ++n) {
            if (n < series.size() && series[n])
                pattern = series[n];
            else if (pattern.size() + 1 < sizeof registration)
                pattern.push_back(pattern.back()); // every series ends in a letter or a digit
            else
                return; // beyond any sky's size: the aircraft keeps what it drew
            if (!m_full.contains(pattern) && takeFrom(registration, pattern, slot, n, unfit))
                return;
        }
    }

private:
    enum Claim : quint8 { Drawn, Given };

    // Letters and digits in base 37, so that texts of up to twelve of them have keys of their own.
    static quint64 keyOf(const char* registration)
    {
        quint64 key = 0;
        for (const char* p = registration; *p; ++p) {
            if (*p >= '0' && *p <= '9')
                key = key * 37 + quint64(*p - '0' + 1);
            else if (*p != '-')
                key = key * 37 + quint64(*p - 'A' + 11);
        }
        return key;
    }

    template <typename Unfit>
    bool takeFrom(char (&registration)[12], const std::string& pattern, size_t slot, quint64 n, const Unfit& unfit)
    {
        const quint64 size = seriesSize(pattern);
        bool refused = false;
        const auto take = [&](quint64 index) {
            char candidate[12] = {};
            writeRegistration(candidate, pattern.c_str(), index);
            const quint64 key = keyOf(candidate);
            if (m_claims.contains(key))
                return false;
            char spoken[12];
            if (unfit(spokenRegistration(candidate, spoken))) {
                refused = true;
                return false;
            }
            m_claims.emplace(key, Given);
            std::memcpy(registration, candidate, sizeof candidate);
            return true;
        };
        // A few draws spread the new registrations over the series; then it is gone through from
        // the last draw on, so that a registration left anywhere in it is found.
        quint64 index = 0;
        for (quint64 attempt = 0; attempt < 64; ++attempt) {
            index = mix(m_seed, quint64(slot), SaltRegistrationMoved, (n << 32) | attempt) % size;
            if (take(index))
                return true;
        }
        for (quint64 k = 1; k < size; ++k) {
            if (take((index + k) % size))
                return true;
        }
        if (!refused)
            m_full.insert(pattern);
        return false;
    }

    quint64 m_seed;
    std::unordered_map<quint64, Claim> m_claims;
    std::unordered_set<std::string> m_full;
};

const std::vector<int>& typesOfClass(AircraftClass category, bool cargo)
{
    static const auto build = [](AircraftClass wanted, bool freighters) {
        std::vector<int> result;
        const auto& types = ReferenceData::aircraftTypes();
        for (size_t i = 0; i < types.size(); ++i) {
            const bool freighterType = qstrcmp(types[i].designator, "B763") == 0
                || qstrcmp(types[i].designator, "B752") == 0 || qstrcmp(types[i].designator, "B77W") == 0
                || qstrcmp(types[i].designator, "B748") == 0;
            if (types[i].category == wanted && (!freighters || freighterType))
                result.push_back(int(i));
        }
        return result;
    };
    static const std::vector<int> shortTypes = build(AircraftClass::Short, false);
    static const std::vector<int> mediumTypes = build(AircraftClass::Medium, false);
    static const std::vector<int> longTypes = build(AircraftClass::Long, false);
    static const std::vector<int> businessTypes = build(AircraftClass::Business, false);
    static const std::vector<int> cargoTypes = build(AircraftClass::Long, true);
    if (cargo)
        return cargoTypes;
    switch (category) {
    case AircraftClass::Short:
        return shortTypes;
    case AircraftClass::Medium:
        return mediumTypes;
    case AircraftClass::Long:
        return longTypes;
    case AircraftClass::Business:
        return businessTypes;
    }
    return shortTypes;
}

} // namespace

struct TrafficSimulation::SlotCache {
    FlightLeg legs[2];
    bool filled[2] = { false, false };
};

int TrafficSimulation::Weighted::pick(double u) const
{
    const double target = u * cumulative.back();
    const auto it = std::upper_bound(cumulative.begin(), cumulative.end(), target);
    const size_t index = std::min(size_t(it - cumulative.begin()), items.size() - 1);
    return items[index];
}

TrafficSimulation::TrafficSimulation(const ReferenceData& data, SimulationOptions options)
    : m_data(data)
    , m_options(options)
{
    m_options.aircraftCount = std::clamp(m_options.aircraftCount, 1, 100000);
    buildIdentities();
}

TrafficSimulation::~TrafficSimulation() = default;

void TrafficSimulation::buildIdentities()
{
    const auto& airports = m_data.airports();
    const auto& airlines = ReferenceData::airlines();
    const auto addTo = [](Weighted& weighted, int item, double weight) {
        weighted.items.push_back(item);
        weighted.cumulative.push_back((weighted.cumulative.empty() ? 0.0 : weighted.cumulative.back()) + weight);
    };
    for (size_t i = 0; i < airports.size(); ++i) {
        const double weight = airports[i].popular ? 8.0 : 1.0;
        addTo(m_destinations, int(i), weight);
        addTo(m_anyHome, int(i), weight);
        if (airports[i].popular)
            addTo(m_longHaulHomes, int(i), 1.0);
    }
    if (m_longHaulHomes.empty())
        m_longHaulHomes = m_anyHome;
    m_homesByAirline.resize(airlines.size());
    m_hubsByAirline.resize(airlines.size());
    for (size_t a = 0; a < airlines.size(); ++a) {
        for (size_t i = 0; i < airports.size(); ++i) {
            if (!sameCountry(airports[i].country, airlines[a]))
                continue;
            addTo(m_homesByAirline[a], int(i), airports[i].popular ? 8.0 : 1.0);
            if (airports[i].popular)
                addTo(m_hubsByAirline[a], int(i), 1.0);
        }
    }
    m_neighbours.assign(airports.size(), {});
    m_unitVectors.reserve(airports.size());
    for (const Airport& airport : airports) {
        const double lat = airport.lat * geo::degToRad;
        const double lon = airport.lon * geo::degToRad;
        m_unitVectors.push_back({ std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat) });
    }

    // A slot is listed only while its leg is active, so the number of slots is the asked number of
    // listed aircraft divided by the share of time a slot spends listed, measured on a sample.
    const int sample = 1500;
    m_identities.clear();
    std::vector<int> fleetSizes(airlines.size(), 0);
    const auto addIdentity = [&](int slot) {
        m_identities.push_back(makeIdentity(slot, fleetSizes));
        if (m_identities.back().airline >= 0)
            ++fleetSizes[size_t(m_identities.back().airline)];
    };
    for (int slot = 0; slot < sample; ++slot)
        addIdentity(slot);
    double listedShare = 0;
    for (int slot = 0; slot < sample; ++slot) {
        const AircraftIdentity& id = m_identities[size_t(slot)];
        for (qint64 k = 1000; k < 1004; ++k) {
            const FlightLeg leg = computeLeg(slot, k);
            if (leg.flies)
                listedShare += (leg.taxiInEnd - leg.taxiOutStart - (leg.gapEnd - leg.gapStart)) / id.legLength;
        }
    }
    listedShare = std::max(0.05, listedShare / (sample * 4.0));
    const int slotTotal = int(std::clamp(std::ceil(m_options.aircraftCount / listedShare), 1.0, double(slotSpan - 1)));
    // The sample is too small to fill an airline, so the fleets counted over it still hold for the
    // slots after it.
    if (slotTotal < sample)
        m_identities.resize(size_t(slotTotal));
    for (int slot = int(m_identities.size()); slot < slotTotal; ++slot)
        addIdentity(slot);
    numberFlights();
    sellCodeshares();
    registerAircraftApart();

    m_hexIndex.clear();
    m_hexIndex.reserve(m_identities.size());
    for (size_t slot = 0; slot < m_identities.size(); ++slot)
        m_hexIndex.emplace_back(m_identities[slot].hex, int(slot));
    std::sort(m_hexIndex.begin(), m_hexIndex.end());
    m_cache = std::make_unique<SlotCache[]>(m_identities.size());
}

AircraftIdentity TrafficSimulation::makeIdentity(int slot, const std::vector<int>& fleetSizes) const
{
    const quint64 seed = m_options.seed;
    const auto draw = [&](TrafficSalt salt) { return unit(mix(seed, quint64(slot), salt)); };
    const auto& airlines = ReferenceData::airlines();
    const auto& types = ReferenceData::aircraftTypes();

    AircraftIdentity id;
    // Multiplying by an odd number is a bijection modulo 2^24, so every slot has its own address.
    id.hex = quint32((quint64(slot + 1) * 0x9E3779B1ull + (mix(seed, 0, SaltHex) & 0xFFFFFF)) & 0xFFFFFF);
    std::snprintf(id.hexText, sizeof id.hexText, "%06X", id.hex);

    AircraftClass category;
    id.airline = draw(SaltKind) < 0.05 ? -1 : drawAirline(draw(SaltAirline), fleetSizes);
    if (id.airline < 0) {
        category = AircraftClass::Business;
        id.home = m_anyHome.pick(draw(SaltHome));
    } else {
        const double c = draw(SaltClass);
        if (airlines[size_t(id.airline)].shortHaulOnly)
            category = c < 0.85 ? AircraftClass::Short : AircraftClass::Medium;
        else
            category = c < 0.62 ? AircraftClass::Short : c < 0.74 ? AircraftClass::Medium : AircraftClass::Long;
        // Long-haul aircraft are based at the airline's large airports, the others anywhere in its
        // country; an airline without airports of its country in the file flies from elsewhere.
        const Weighted& homes = m_homesByAirline[size_t(id.airline)];
        const Weighted& hubs = m_hubsByAirline[size_t(id.airline)];
        if (category == AircraftClass::Long)
            id.home = (hubs.empty() ? m_longHaulHomes : hubs).pick(draw(SaltHome));
        else
            id.home = (homes.empty() ? m_anyHome : homes).pick(draw(SaltHome));
    }
    const bool cargo = id.airline >= 0 && airlines[size_t(id.airline)].cargo;
    const std::vector<int>& candidates = typesOfClass(category, cargo);
    id.type = candidates[std::min(candidates.size() - 1, size_t(draw(SaltType) * double(candidates.size())))];

    const double hour = 3600.0;
    switch (types[size_t(id.type)].category) {
    case AircraftClass::Short:
        id.legLength = hour * (1.6 + 2.9 * draw(SaltLegLength));
        break;
    case AircraftClass::Medium:
        id.legLength = hour * (4.0 + 4.0 * draw(SaltLegLength));
        break;
    case AircraftClass::Long:
        id.legLength = hour * (9.0 + 8.0 * draw(SaltLegLength));
        break;
    case AircraftClass::Business:
        id.legLength = hour * (2.0 + 4.0 * draw(SaltLegLength));
        break;
    }
    id.legLength = std::round(id.legLength);
    id.phase = std::floor(draw(SaltPhase) * id.legLength);
    // Most aircraft report every few seconds; a few are heard only once a minute.
    id.reportInterval = draw(SaltReport) < 0.03 ? 60 : 5;
    id.reportPhase = int(mix(seed, quint64(slot), SaltReport, 1) % quint64(id.reportInterval));
    id.flightNumber = 1 + int(mix(seed, quint64(slot), SaltFlightNumber) % flightNumberPairs);

    const char* iso = registryOf(id);
    id.faa = qstrcmp(isoCountryOf(m_data.airports()[size_t(id.home)].country), "US") == 0 && qstrcmp(iso, "US") == 0
        && draw(SaltFaa) < 0.35;
    writeRegistration(id.registration, registrationSeries(iso)[0], mix(seed, quint64(slot), SaltRegistration));
    id.hasRegistration = draw(SaltNulls) >= 0.01;
    return id;
}

void TrafficSimulation::numberFlights()
{
    NumberClaims claims(ReferenceData::airlines().size(), flightNumberPairs);
    for (const AircraftIdentity& id : m_identities) {
        if (id.airline >= 0)
            claims.draw(id.airline, id.flightNumber - 1);
    }
    for (size_t slot = 0; slot < m_identities.size(); ++slot) {
        AircraftIdentity& id = m_identities[slot];
        if (id.airline < 0)
            continue;
        // Every airline has fewer aircraft than numbers (see drawAirline), so one is always left.
        const quint64 start = mix(m_options.seed, quint64(slot), SaltFlightNumberMoved);
        id.flightNumber = 1 + claims.settle(id.airline, id.flightNumber - 1, start);
    }
}

void TrafficSimulation::sellCodeshares()
{
    const auto& airlines = ReferenceData::airlines();
    const quint64 seed = m_options.seed;
    // The number of its block a partner would sell on each flight, out and back; -1 for none. A
    // partner sells about a third of the flights of the aircraft it is partner to.
    std::vector<std::array<int, 2>> drawn(m_identities.size(), { -1, -1 });
    NumberClaims claims(airlines.size(), codeshareBlockSize);
    for (size_t slot = 0; slot < m_identities.size(); ++slot) {
        const AircraftIdentity& id = m_identities[slot];
        const int partner = int(mix(seed, quint64(slot), SaltCodesharePartner) % airlines.size());
        if (id.airline < 0 || partner == id.airline)
            continue;
        for (const int way : { 0, 1 }) {
            const quint64 h = mix(seed, quint64(slot), quint64(way), SaltCodeshare);
            if (h % 3 == 0) {
                drawn[slot][size_t(way)] = int((h >> 8) % codeshareBlockSize);
                claims.draw(partner, drawn[slot][size_t(way)]);
            }
        }
    }
    for (size_t slot = 0; slot < m_identities.size(); ++slot) {
        AircraftIdentity& id = m_identities[slot];
        const int partner = int(mix(seed, quint64(slot), SaltCodesharePartner) % airlines.size());
        for (const int way : { 0, 1 }) {
            if (drawn[slot][size_t(way)] < 0)
                continue;
            const quint64 start = mix(seed, quint64(slot), quint64(way), SaltCodeshareMoved);
            // A partner whose block is sold out sells no more flights.
            const int number = claims.settle(partner, drawn[slot][size_t(way)], start);
            if (number >= 0) {
                id.codesharePartner = partner;
                id.codeshareNumbers[way] = codeshareBlock + number;
            }
        }
    }
}

const char* TrafficSimulation::registryOf(const AircraftIdentity& id) const
{
    // An airline registers its aircraft at home; a private owner where the aircraft is based.
    return id.airline >= 0 ? ReferenceData::airlines()[size_t(id.airline)].isoCountry
                           : isoCountryOf(m_data.airports()[size_t(id.home)].country);
}

void TrafficSimulation::registerAircraftApart()
{
    // A registration names one aircraft: the histories, the search, the pictures and the replays of
    // earlier flights find the aircraft by it. The first aircraft (the lowest slot) that drew one
    // keeps it. A private aircraft is called by its registration besides, so it must not be one an
    // airline's flight is called by (a Chinese "B-6136" would be JetBlue's "B6136"), and moves away
    // from one even where nobody else wears it.
    const auto& airlines = ReferenceData::airlines();
    std::vector<std::vector<bool>> numbered(airlines.size(), std::vector<bool>(codeshareBlock + codeshareBlockSize));
    for (const AircraftIdentity& id : m_identities) {
        if (id.airline < 0)
            continue;
        numbered[size_t(id.airline)][size_t(2 * id.flightNumber - 1)] = true;
        numbered[size_t(id.airline)][size_t(2 * id.flightNumber)] = true;
        for (const int number : id.codeshareNumbers) {
            if (number != 0)
                numbered[size_t(id.codesharePartner)][size_t(number)] = true;
        }
    }
    // Whether a text is what a flight an airline flies or sells is called by: the airline's IATA or
    // ICAO code, then up to four digits without a leading zero.
    const auto callsAFlight = [&](std::string_view text) {
        if (text.empty() || text.back() < '0' || text.back() > '9')
            return false;
        for (size_t a = 0; a < airlines.size(); ++a) {
            for (const std::string_view code : { airlines[a].iata, airlines[a].icao }) {
                if (!text.starts_with(code) || text.size() <= code.size() || text.size() > code.size() + 4
                    || text[code.size()] < '1' || text[code.size()] > '9')
                    continue;
                int number = 0;
                const char* end = text.data() + text.size();
                if (std::from_chars(text.data() + code.size(), end, number).ptr == end && numbered[a][size_t(number)])
                    return true;
            }
        }
        return false;
    };
    RegistrationOffice office(m_options.seed, m_identities);
    for (size_t slot = 0; slot < m_identities.size(); ++slot) {
        AircraftIdentity& id = m_identities[slot];
        const bool calledByIt = id.airline < 0;
        const auto unfit = [&](std::string_view spoken) { return calledByIt && callsAFlight(spoken); };
        char spoken[12];
        if (unfit(spokenRegistration(id.registration, spoken)) || !office.claim(id.registration))
            office.registerAgain(id.registration, registrationSeries(registryOf(id)), slot, unfit);
    }
}

qint64 TrafficSimulation::legIndexAt(const AircraftIdentity& id, double t) const
{
    return qint64(std::floor((t - id.phase) / id.legLength));
}

qint64 TrafficSimulation::reportTimeAt(const AircraftIdentity& id, qint64 t) const
{
    qint64 offset = (t - id.reportPhase) % id.reportInterval;
    if (offset < 0)
        offset += id.reportInterval;
    return t - offset;
}

const std::vector<std::pair<int, float>>& TrafficSimulation::neighboursOf(int airport) const
{
    auto& list = m_neighbours[size_t(airport)];
    if (list.empty()) {
        // Compared as unit vectors: a dot product per airport instead of a haversine.
        const double cosLimit = std::cos(neighbourRadiusNm / geo::earthRadiusNm);
        const std::array<double, 3>& home = m_unitVectors[size_t(airport)];
        for (size_t i = 0; i < m_unitVectors.size(); ++i) {
            const std::array<double, 3>& other = m_unitVectors[i];
            const double dot = home[0] * other[0] + home[1] * other[1] + home[2] * other[2];
            if (int(i) != airport && dot >= cosLimit)
                list.emplace_back(int(i), float(std::acos(std::min(1.0, dot)) * geo::earthRadiusNm));
        }
        if (list.empty())
            list.emplace_back(-1, 0.0f); // searched once, nothing within reach
    }
    return list;
}

int TrafficSimulation::chooseDestination(int slot, qint64 rotation, double maxNm, double minNm) const
{
    const auto& airports = m_data.airports();
    const AircraftIdentity& id = m_identities[size_t(slot)];
    const quint64 seed = m_options.seed;
    const double target = minNm + (maxNm - minNm) * unit(mix(seed, quint64(slot), quint64(rotation), SaltTarget));
    int best = -1;
    double bestScore = 1e300;
    const auto consider = [&](int candidate, double d) {
        if (candidate < 0 || candidate == id.home || d < minNm || d > maxNm)
            return;
        // Most traffic goes to the large airports.
        const double score = std::abs(d - target) * (airports[size_t(candidate)].popular ? 0.3 : 1.0);
        if (score < bestScore) {
            bestScore = score;
            best = candidate;
        }
    };
    if (maxNm <= neighbourRadiusNm) {
        const auto& neighbours = neighboursOf(id.home);
        for (int i = 0; i < 32; ++i) {
            const quint64 h = mix(seed, quint64(slot), quint64(rotation), SaltCandidate * 64 + quint64(i));
            const auto& [candidate, d] = neighbours[size_t(h % neighbours.size())];
            consider(candidate, d);
        }
        if (best >= 0)
            return best;
    }
    const geo::LatLon home = pointOf(airports[size_t(id.home)]);
    // Beyond short-haul reach, flights go between large airports.
    const Weighted& pool = maxNm > neighbourRadiusNm ? m_longHaulHomes : m_destinations;
    for (int i = 0; i < 40; ++i) {
        const int candidate
            = pool.pick(unit(mix(seed, quint64(slot), quint64(rotation), SaltCandidate * 64 + 32 + quint64(i))));
        consider(candidate, geo::distanceNm(home, pointOf(airports[size_t(candidate)])));
    }
    return best;
}

FlightLeg TrafficSimulation::computeLeg(int slot, qint64 index) const
{
    const AircraftIdentity& id = m_identities[size_t(slot)];
    const AircraftType& type = ReferenceData::aircraftTypes()[size_t(id.type)];
    const auto& airports = m_data.airports();
    const quint64 seed = m_options.seed;
    const auto draw = [&](TrafficSalt salt) { return unit(mix(seed, quint64(slot), quint64(index), salt)); };

    FlightLeg leg;
    leg.index = index;
    leg.slot = slot;
    leg.legStart = id.phase + double(index) * id.legLength;
    leg.flightId = index >= 0 ? index * slotSpan + slot : 0;

    const qint64 rotation = floorDiv(index, 2);
    const bool outbound = index - rotation * 2 == 0;
    const double cruise = type.cruiseKnots;
    const double taxiOut = 360 + std::floor(720 * draw(SaltTaxiOut));
    const double taxiIn = 240 + std::floor(360 * draw(SaltTaxiIn));
    const double airborneMax = id.legLength - taxiOut - taxiIn - 900;
    const double maxNm = cruise / 3600.0 * (airborneMax - 1500);
    if (maxNm < 80)
        return leg;
    const double minNm = std::max(80.0, 0.3 * maxNm);
    const int destination = chooseDestination(slot, rotation, maxNm, minNm);
    if (destination < 0)
        return leg;
    leg.departure = outbound ? id.home : destination;
    leg.arrival = outbound ? destination : id.home;
    const Airport& from = airports[size_t(leg.departure)];
    const Airport& to = airports[size_t(leg.arrival)];
    leg.distanceNm = geo::distanceNm(pointOf(from), pointOf(to));

    const double ceiling = type.cruiseCeilingFeet - 2000
        - 1000 * std::floor(4 * unit(mix(seed, quint64(slot), quint64(rotation), SaltAltitude)));
    double altitude = std::round(std::clamp(leg.distanceNm * 110.0, 6000.0, ceiling) / 1000.0) * 1000.0;
    const bool turboprop = cruise < 380;
    const double climbRate = (turboprop ? 1300.0 : 2100.0) / 60.0; // feet per second
    const double descentRate = (turboprop ? 1200.0 : 1800.0) / 60.0;
    leg.cruiseSpeed = cruise;
    leg.climbStartSpeed = std::min(160.0, 0.6 * cruise);
    leg.landingSpeed = std::min(140.0, 0.55 * cruise);
    double climbTime = altitude / climbRate;
    double descentTime = altitude / descentRate;
    double climbNm = (leg.climbStartSpeed + cruise) / 2 * climbTime / 3600.0;
    double descentNm = (cruise + leg.landingSpeed) / 2 * descentTime / 3600.0;
    if (climbNm + descentNm > 0.9 * leg.distanceNm) {
        // Short hops never reach a full cruise level: both slopes shrink with the altitude.
        const double scale = 0.9 * leg.distanceNm / (climbNm + descentNm);
        altitude *= scale;
        climbTime *= scale;
        descentTime *= scale;
        climbNm *= scale;
        descentNm *= scale;
    }
    leg.cruiseAltitude = altitude;
    leg.climbTime = climbTime;
    leg.descentTime = descentTime;
    leg.climbDistance = climbNm;
    leg.cruiseTime = (leg.distanceNm - climbNm - descentNm) / cruise * 3600.0;
    const double airborne = climbTime + leg.cruiseTime + descentTime;
    const double slack = id.legLength - taxiOut - airborne - taxiIn;
    if (slack < 600)
        return leg;
    leg.flies = true;
    leg.taxiOutStart = std::floor(leg.legStart + slack * (0.15 + 0.7 * draw(SaltPark)));
    leg.takeoff = leg.taxiOutStart + taxiOut;
    leg.landing = leg.takeoff + airborne;
    leg.taxiInEnd = leg.landing + taxiIn;
    leg.gapStart = leg.gapEnd = leg.taxiInEnd + 1;
    if (draw(SaltGap) < 0.06) {
        const double length = 240 + std::floor(660 * draw(SaltGapLength));
        if (leg.cruiseTime > length + 480) {
            leg.gapStart
                = std::floor(leg.takeoff + climbTime + 240 + (leg.cruiseTime - length - 480) * draw(SaltGapPlace));
            leg.gapEnd = leg.gapStart + length;
        }
    }
    leg.taxiHeadingOut = std::floor(360 * draw(SaltTaxiHeading));
    leg.taxiHeadingIn = std::floor(360 * unit(mix(seed, quint64(slot), quint64(index), SaltTaxiHeading + 1000)));
    const double delay = draw(SaltDelay);
    leg.delayMinutes = int(std::floor(delay * delay * 60.0)) - 10;

    const double nulls = draw(SaltNulls);
    if (id.airline >= 0) {
        const Airline& airline = ReferenceData::airlines()[size_t(id.airline)];
        const int number = outbound ? id.flightNumber * 2 - 1 : id.flightNumber * 2;
        std::snprintf(leg.texts.flightNumber, sizeof leg.texts.flightNumber, "%s%d", airline.iata, number);
        std::snprintf(leg.texts.callsign, sizeof leg.texts.callsign, "%s%d", airline.icao, number);
        leg.texts.hasFlightNumber = nulls >= 0.02;
        leg.texts.hasCallsign = nulls < 0.9 || nulls >= 0.91;
        leg.texts.hasRoute = nulls < 0.95 || nulls >= 0.98;
    } else {
        size_t n = 0;
        for (const char* p = id.registration; *p && n + 1 < sizeof leg.texts.callsign; ++p) {
            if (*p != '-')
                leg.texts.callsign[n++] = *p;
        }
        leg.texts.hasCallsign = true;
        leg.texts.hasRoute = nulls < 0.5;
    }
    std::snprintf(leg.texts.route, sizeof leg.texts.route, "%s-%s", from.iata.c_str(), to.iata.c_str());
    const quint64 squawk = mix(seed, quint64(slot), quint64(index), SaltSquawk);
    std::snprintf(leg.texts.squawk, sizeof leg.texts.squawk, "%d%d%d%d", int(1 + squawk % 6), int((squawk >> 8) % 8),
        int((squawk >> 16) % 8), int((squawk >> 24) % 8));
    leg.texts.hasSquawk = unit(squawk) >= 0.05;
    return leg;
}

const FlightLeg& TrafficSimulation::cachedLeg(int slot, qint64 index) const
{
    SlotCache& cache = m_cache[size_t(slot)];
    const int way = int(index & 1);
    if (!cache.filled[way] || cache.legs[way].index != index) {
        cache.legs[way] = computeLeg(slot, index);
        cache.filled[way] = true;
    }
    return cache.legs[way];
}

AircraftState TrafficSimulation::stateOnLeg(const FlightLeg& leg, double t) const
{
    const auto& airports = m_data.airports();
    const geo::LatLon from = pointOf(airports[size_t(leg.departure)]);
    const geo::LatLon to = pointOf(airports[size_t(leg.arrival)]);
    AircraftState state;
    state.slot = leg.slot;
    state.leg = leg.index;
    state.flightId = leg.flightId;
    state.positionTime = qint64(t);
    state.texts = leg.texts;
    const auto setPosition = [&](geo::LatLon p) {
        state.lat = p.lat;
        state.lon = p.lon;
    };
    if (t < leg.takeoff) {
        // Taxiing: a straight roll through the airport's reference point.
        const double total = taxiKnots / 3600.0 * (leg.takeoff - leg.taxiOutStart);
        const geo::LatLon start = geo::destination(from, std::fmod(leg.taxiHeadingOut + 180, 360), total / 2);
        setPosition(geo::destination(start, leg.taxiHeadingOut, taxiKnots / 3600.0 * (t - leg.taxiOutStart)));
        state.heading = int(leg.taxiHeadingOut);
        state.speed = int(taxiKnots);
        state.phase = FlightPhase::TaxiOut;
        return state;
    }
    if (t >= leg.landing) {
        const double total = taxiKnots / 3600.0 * (leg.taxiInEnd - leg.landing);
        const geo::LatLon start = geo::destination(to, std::fmod(leg.taxiHeadingIn + 180, 360), total / 2);
        setPosition(geo::destination(start, leg.taxiHeadingIn, taxiKnots / 3600.0 * (t - leg.landing)));
        state.heading = int(leg.taxiHeadingIn);
        state.speed = int(taxiKnots);
        state.phase = FlightPhase::TaxiIn;
        return state;
    }
    const double tau = t - leg.takeoff;
    const double v0 = leg.climbStartSpeed;
    const double vc = leg.cruiseSpeed;
    const double v1 = leg.landingSpeed;
    double flown = 0;
    double speed = vc;
    double altitude = leg.cruiseAltitude;
    double verticalRate = 0;
    if (tau < leg.climbTime) {
        speed = v0 + (vc - v0) * tau / leg.climbTime;
        flown = (v0 * tau + (vc - v0) * tau * tau / (2 * leg.climbTime)) / 3600.0;
        altitude = leg.cruiseAltitude * tau / leg.climbTime;
        verticalRate = leg.cruiseAltitude / leg.climbTime * 60.0;
        state.phase = FlightPhase::Climb;
    } else if (tau < leg.climbTime + leg.cruiseTime) {
        flown = leg.climbDistance + vc * (tau - leg.climbTime) / 3600.0;
        state.phase = FlightPhase::Cruise;
    } else {
        const double d = tau - leg.climbTime - leg.cruiseTime;
        speed = vc - (vc - v1) * d / leg.descentTime;
        flown = leg.climbDistance + vc * leg.cruiseTime / 3600.0
            + (vc * d - (vc - v1) * d * d / (2 * leg.descentTime)) / 3600.0;
        altitude = leg.cruiseAltitude * (1 - d / leg.descentTime);
        verticalRate = -leg.cruiseAltitude / leg.descentTime * 60.0;
        state.phase = FlightPhase::Descent;
    }
    const double f = std::clamp(flown / leg.distanceNm, 0.0, 1.0);
    const geo::LatLon position = geo::interpolate(from, to, f);
    setPosition(position);
    state.heading = int(std::lround(geo::initialBearing(position, to))) % 360;
    state.speed = int(std::lround(speed));
    state.altitude = int(std::lround(altitude / 25.0)) * 25;
    state.verticalRate = int(std::lround(verticalRate / 64.0)) * 64;
    return state;
}

void TrafficSimulation::statesAt(qint64 t, std::vector<AircraftState>& out) const
{
    out.clear();
    std::lock_guard lock(m_cacheMutex);
    for (int slot = 0; slot < slotCount(); ++slot) {
        const AircraftIdentity& id = m_identities[size_t(slot)];
        const qint64 reported = reportTimeAt(id, t);
        const FlightLeg& leg = cachedLeg(slot, legIndexAt(id, double(reported)));
        if (!leg.activeAt(double(reported)) || leg.inGapAt(double(reported)))
            continue;
        out.push_back(stateOnLeg(leg, double(reported)));
    }
}

std::optional<AircraftState> TrafficSimulation::reportedStateAt(int slot, qint64 t) const
{
    if (slot < 0 || slot >= slotCount())
        return std::nullopt;
    std::lock_guard lock(m_cacheMutex);
    const AircraftIdentity& id = m_identities[size_t(slot)];
    const qint64 reported = reportTimeAt(id, t);
    const FlightLeg& leg = cachedLeg(slot, legIndexAt(id, double(reported)));
    if (!leg.activeAt(double(reported)) || leg.inGapAt(double(reported)))
        return std::nullopt;
    return stateOnLeg(leg, double(reported));
}

std::optional<AircraftState> TrafficSimulation::exactStateAt(int slot, double t) const
{
    if (slot < 0 || slot >= slotCount())
        return std::nullopt;
    std::lock_guard lock(m_cacheMutex);
    const FlightLeg& leg = cachedLeg(slot, legIndexAt(m_identities[size_t(slot)], t));
    if (!leg.activeAt(t))
        return std::nullopt;
    return stateOnLeg(leg, t);
}

FlightLeg TrafficSimulation::legAt(int slot, double t) const
{
    std::lock_guard lock(m_cacheMutex);
    return cachedLeg(slot, legIndexAt(m_identities[size_t(slot)], t));
}

std::vector<FlightLeg> TrafficSimulation::legsBetween(int slot, double from, double to) const
{
    std::vector<FlightLeg> legs;
    if (slot < 0 || slot >= slotCount() || to < from)
        return legs;
    const AircraftIdentity& id = m_identities[size_t(slot)];
    std::lock_guard lock(m_cacheMutex);
    const SlotCache& cache = m_cache[size_t(slot)];
    for (qint64 index = legIndexAt(id, from), last = legIndexAt(id, to); index <= last; ++index) {
        const int way = int(index & 1);
        if (cache.filled[way] && cache.legs[way].index == index)
            legs.push_back(cache.legs[way]);
        else
            legs.push_back(computeLeg(slot, index));
    }
    return legs;
}

std::optional<FlightLeg> TrafficSimulation::legWithFlightId(qint64 flightId) const
{
    if (flightId <= 0)
        return std::nullopt;
    const qint64 slot = flightId % slotSpan;
    const qint64 index = flightId / slotSpan;
    if (slot >= slotCount())
        return std::nullopt;
    std::lock_guard lock(m_cacheMutex);
    const FlightLeg& leg = cachedLeg(int(slot), index);
    if (!leg.flies)
        return std::nullopt;
    return leg;
}

std::vector<PathPoint> TrafficSimulation::pathOf(const FlightLeg& leg, double from, double to) const
{
    std::vector<PathPoint> points;
    if (!leg.flies)
        return points;
    from = std::max(from, leg.taxiOutStart);
    to = std::min(to, leg.taxiInEnd - 1);
    for (double t = std::ceil(from / pathStepSeconds) * pathStepSeconds; t <= to; t += pathStepSeconds) {
        if (leg.inGapAt(t))
            continue;
        const AircraftState state = stateOnLeg(leg, t);
        points.push_back({ state.lat, state.lon, state.altitude, state.speed, qint64(t) });
    }
    return points;
}

std::optional<int> TrafficSimulation::slotWithHex(quint32 hex) const
{
    const auto it = std::lower_bound(m_hexIndex.begin(), m_hexIndex.end(), std::make_pair(hex, 0));
    if (it == m_hexIndex.end() || it->first != hex)
        return std::nullopt;
    return it->second;
}

} // namespace refsvc
