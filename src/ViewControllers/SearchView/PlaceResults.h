#pragma once

#include <ViewControllers/SearchView/SearchResult.h>

#include <Platform/Device/Geocoder.h>

#include <vector>

// Result rows of the places the geocoder found for a term.
namespace PlaceResults {

// One row per placemark that names a locality or sub-locality, in the geocoder's order.
[[nodiscard]] std::vector<SearchResult> placeResults(
    const std::vector<sv::Placemark>& placemarks, const QString& term, qint64 termLength);
// "London (United Kingdom)", "London", or empty when the placemark names no place.
[[nodiscard]] QString placeTitle(const sv::Placemark& placemark);
// A coordinate number as the C library's "%.15g" writes it, with ".0" for a whole number.
[[nodiscard]] QString coordinateNumber(double value);

} // namespace PlaceResults
