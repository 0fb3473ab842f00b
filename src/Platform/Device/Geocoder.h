#pragma once

#include <Platform/Foundation/Coordinate.h>

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace sv {

// A named place, as the phone's geocoder answers it.
struct Placemark {
    QString name;
    QString locality;
    QString subLocality;
    QString subAdministrativeArea;
    QString country;
    QString ISOcountryCode;
    // Absent when the place has no known position.
    std::optional<Coordinate2D> location;
    qint64 population = 0;

    friend bool operator==(const Placemark& a, const Placemark& b)
    {
        return a.name == b.name && a.locality == b.locality && a.subLocality == b.subLocality
            && a.ISOcountryCode == b.ISOcountryCode && a.location.has_value() == b.location.has_value()
            && (!a.location
                || (a.location->latitude == b.location->latitude && a.location->longitude == b.location->longitude));
    }
};

enum class GeocodeError { None, Cancelled, NotFound, Unavailable };

// The places shipped with the application (resources/gazetteer), loaded once on first use
// and searched by name prefix, ignoring case and diacritics. Thread-safe after loading.
class Gazetteer {
public:
    // The bundle's gazetteer, loaded on first use (on the calling thread).
    static std::shared_ptr<const Gazetteer> shared();
    // Loads the two files of a gazetteer folder; an empty gazetteer when they cannot be read.
    static std::shared_ptr<const Gazetteer> load(const QString& folder);

    // Places whose name begins with `text` (ignoring case and diacritics), best first: an exact
    // name before a longer one, then the larger population. "name, country" narrows the answer
    // to countries whose name or code begins with the part after the comma.
    [[nodiscard]] std::vector<Placemark> placesMatching(const QString& text, int limit) const;
    [[nodiscard]] std::size_t size() const { return m_places.size(); }

    // The text a name is compared by: decomposed, without combining marks, case-folded.
    [[nodiscard]] static QString foldedKey(const QString& text);

private:
    struct Place {
        QString name;
        double latitude = 0;
        double longitude = 0;
        QString countryCode;
        bool section = false;
        qint64 population = 0;
    };
    void index();
    [[nodiscard]] Placemark placemark(const Place& place) const;

    std::vector<Place> m_places;
    // Folded name and ASCII name of every place, sorted by key.
    std::vector<std::pair<QString, std::size_t>> m_keys;
    QHash<QString, QString> m_countries;
};

// The desktop stand-in for the phone's geocoder: turns a place name into placemarks from the
// shipped gazetteer. The search runs on a worker and the completion on the main queue. One
// request at a time: a new request, or cancelGeocode(), ends the pending one, whose completion
// then runs with GeocodeError::Cancelled (every request's completion runs exactly once).
class Geocoder {
public:
    using Completion = std::function<void(const std::optional<std::vector<Placemark>>& placemarks, GeocodeError error)>;
    static constexpr int kMaximumResults = 5;

    explicit Geocoder(std::shared_ptr<const Gazetteer> gazetteer = {});
    ~Geocoder();
    Geocoder(const Geocoder&) = delete;
    Geocoder& operator=(const Geocoder&) = delete;

    // No places found answers NotFound with no list, as the phone's geocoder does.
    void geocodeAddressString(const QString& address, Completion completion);
    void cancelGeocode();
    [[nodiscard]] bool isGeocoding() const;
    // Whether the pending request has been answered and the answer waits for the main queue to
    // deliver it (a cancel still wins until then).
    [[nodiscard]] bool hasUndeliveredAnswer() const;

private:
    struct Request;
    std::shared_ptr<const Gazetteer> m_gazetteer;
    mutable std::mutex m_mutex;
    std::shared_ptr<Request> m_pending;
};

} // namespace sv
