#include <Platform/Device/Geocoder.h>

#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/DispatchQueue.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <atomic>

Q_LOGGING_CATEGORY(lcGeocoder, "skyvane.platform.geocoder")

namespace sv {

namespace {

std::vector<QStringView> splitTabs(QStringView line)
{
    std::vector<QStringView> fields;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == QLatin1Char('\t')) {
            fields.push_back(line.mid(start, i - start));
            start = i + 1;
        }
    }
    return fields;
}

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcGeocoder) << "Cannot read the gazetteer file" << path;
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString Gazetteer::foldedKey(const QString& text)
{
    bool plain = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            plain = false;
            break;
        }
    }
    if (plain)
        return text.toLower();
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (QChar c : decomposed) {
        const auto category = c.category();
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining
            && category != QChar::Mark_Enclosing)
            stripped.append(c);
    }
    return stripped.toCaseFolded();
}

std::shared_ptr<const Gazetteer> Gazetteer::shared()
{
    static std::once_flag once;
    static std::shared_ptr<const Gazetteer> gazetteer;
    std::call_once(once, [] { gazetteer = load(ApplicationPaths::bundleFile(QStringLiteral("gazetteer"))); });
    return gazetteer;
}

std::shared_ptr<const Gazetteer> Gazetteer::load(const QString& folder)
{
    auto gazetteer = std::make_shared<Gazetteer>();
    const QDir dir(folder);
    const QString countries = readText(dir.filePath(QStringLiteral("countries.tsv")));
    for (QStringView line : QStringView(countries).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto fields = splitTabs(line);
        if (fields.size() >= 2)
            gazetteer->m_countries.insert(fields[0].toString(), fields[1].toString());
    }
    const QString places = readText(dir.filePath(QStringLiteral("places.tsv")));
    for (QStringView line : QStringView(places).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto fields = splitTabs(line);
        if (fields.size() < 7)
            continue;
        bool latitudeOk = false;
        bool longitudeOk = false;
        Place place;
        place.name = fields[0].toString();
        place.latitude = fields[2].toDouble(&latitudeOk);
        place.longitude = fields[3].toDouble(&longitudeOk);
        place.countryCode = fields[4].toString();
        place.section = fields[5] == QLatin1String("S");
        place.population = fields[6].toLongLong();
        if (place.name.isEmpty() || !latitudeOk || !longitudeOk)
            continue;
        const std::size_t index = gazetteer->m_places.size();
        gazetteer->m_places.push_back(place);
        const QString key = foldedKey(place.name);
        gazetteer->m_keys.emplace_back(key, index);
        if (!fields[1].isEmpty()) {
            const QString asciiKey = foldedKey(fields[1].toString());
            if (asciiKey != key)
                gazetteer->m_keys.emplace_back(asciiKey, index);
        }
    }
    gazetteer->index();
    return gazetteer;
}

void Gazetteer::index()
{
    std::sort(m_keys.begin(), m_keys.end());
}

Placemark Gazetteer::placemark(const Place& place) const
{
    Placemark mark;
    mark.name = place.name;
    (place.section ? mark.subLocality : mark.locality) = place.name;
    mark.ISOcountryCode = place.countryCode;
    mark.country = m_countries.value(place.countryCode);
    mark.location = Coordinate2D { place.latitude, place.longitude };
    mark.population = place.population;
    return mark;
}

std::vector<Placemark> Gazetteer::placesMatching(const QString& text, int limit) const
{
    QString namePart = text;
    QString countryPart;
    if (const qsizetype comma = text.indexOf(QLatin1Char(',')); comma >= 0) {
        namePart = text.left(comma);
        countryPart = foldedKey(text.mid(comma + 1).trimmed());
    }
    const QString key = foldedKey(namePart.trimmed());
    if (key.isEmpty() || limit <= 0)
        return {};

    struct Candidate {
        std::size_t place;
        bool exact;
    };
    std::vector<Candidate> candidates;
    auto it = std::lower_bound(m_keys.begin(), m_keys.end(), key,
        [](const std::pair<QString, std::size_t>& entry, const QString& k) { return entry.first < k; });
    for (; it != m_keys.end() && it->first.startsWith(key); ++it) {
        const Place& place = m_places[it->second];
        if (!countryPart.isEmpty()) {
            const bool codeMatches = foldedKey(place.countryCode).startsWith(countryPart);
            const bool nameMatches = foldedKey(m_countries.value(place.countryCode)).startsWith(countryPart);
            if (!codeMatches && !nameMatches)
                continue;
        }
        candidates.push_back({ it->second, it->first.size() == key.size() });
    }
    std::sort(candidates.begin(), candidates.end(), [this](const Candidate& a, const Candidate& b) {
        if (a.exact != b.exact)
            return a.exact;
        const Place& pa = m_places[a.place];
        const Place& pb = m_places[b.place];
        if (pa.population != pb.population)
            return pa.population > pb.population;
        return a.place < b.place;
    });
    std::vector<Placemark> result;
    std::vector<std::size_t> taken;
    for (const Candidate& candidate : candidates) {
        if (int(result.size()) >= limit)
            break;
        if (std::find(taken.begin(), taken.end(), candidate.place) != taken.end())
            continue;
        taken.push_back(candidate.place);
        result.push_back(placemark(m_places[candidate.place]));
    }
    return result;
}

// One request's completion. The worker's answer and a cancel both travel to the main queue; the
// completion runs there exactly once, and a cancel made before the answer is delivered wins even
// when the worker finished first (the caller has asked for it, so a late result must not arrive).
struct Geocoder::Request : std::enable_shared_from_this<Geocoder::Request> {
    Completion completion;
    std::atomic<bool> cancelled { false };
    std::atomic<bool> answered { false };
    std::atomic<bool> delivered { false };

    void cancel()
    {
        if (!cancelled.exchange(true))
            post(std::nullopt, GeocodeError::Cancelled);
    }

    void post(std::optional<std::vector<Placemark>> placemarks, GeocodeError error)
    {
        DispatchQueue::main().async([self = shared_from_this(), placemarks = std::move(placemarks), error]() mutable {
            self->deliver(std::move(placemarks), error);
        });
    }

private:
    void deliver(std::optional<std::vector<Placemark>> placemarks, GeocodeError error)
    {
        if (delivered.exchange(true))
            return;
        Completion done = std::move(completion);
        if (!done)
            return;
        if (cancelled.load())
            done(std::nullopt, GeocodeError::Cancelled);
        else
            done(placemarks, error);
    }
};

Geocoder::Geocoder(std::shared_ptr<const Gazetteer> gazetteer)
    : m_gazetteer(std::move(gazetteer))
{
}

Geocoder::~Geocoder()
{
    cancelGeocode();
}

void Geocoder::geocodeAddressString(const QString& address, Completion completion)
{
    auto request = std::make_shared<Request>();
    request->completion = std::move(completion);
    std::shared_ptr<Request> previous;
    {
        std::lock_guard lock(m_mutex);
        previous = std::exchange(m_pending, request);
    }
    if (previous)
        previous->cancel();

    DispatchQueue::global().async([request, gazetteer = m_gazetteer, address] {
        if (request->cancelled.load())
            return;
        const std::shared_ptr<const Gazetteer> places = gazetteer ? gazetteer : Gazetteer::shared();
        std::vector<Placemark> found = places->placesMatching(address, kMaximumResults);
        request->answered.store(true);
        if (found.empty())
            request->post(std::nullopt, places->size() ? GeocodeError::NotFound : GeocodeError::Unavailable);
        else
            request->post(std::move(found), GeocodeError::None);
    });
}

void Geocoder::cancelGeocode()
{
    std::shared_ptr<Request> previous;
    {
        std::lock_guard lock(m_mutex);
        previous = std::exchange(m_pending, nullptr);
    }
    if (previous)
        previous->cancel();
}

bool Geocoder::isGeocoding() const
{
    std::lock_guard lock(m_mutex);
    return m_pending && !m_pending->cancelled.load() && !m_pending->delivered.load();
}

bool Geocoder::hasUndeliveredAnswer() const
{
    std::lock_guard lock(m_mutex);
    return m_pending && m_pending->answered.load() && !m_pending->delivered.load();
}

} // namespace sv
