#include <ViewControllers/SearchView/PlaceResults.h>

#include <Application/StringUtilities.h>
#include <Platform/UI/Localization.h>

namespace PlaceResults {

QString placeTitle(const sv::Placemark& placemark)
{
    const QString base = firstNonEmptyString(QString(""), { placemark.locality, placemark.subLocality });
    if (base.isEmpty())
        return base;
    if (!placemark.country.isEmpty())
        return base + QStringLiteral(" (") + placemark.country + QLatin1Char(')');
    return base;
}

QString coordinateNumber(double value)
{
    // Qt's "g" conversion is the C locale's, whatever locale the process runs in.
    QString text = QString::number(value, 'g', 15);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

std::vector<SearchResult> placeResults(
    const std::vector<sv::Placemark>& placemarks, const QString& term, qint64 termLength)
{
    std::vector<SearchResult> results;
    for (const sv::Placemark& placemark : placemarks) {
        const QString title = placeTitle(placemark);
        if (title.isEmpty())
            continue;
        const QString description = placemark.location ? coordinateNumber(placemark.location->latitude)
                + QStringLiteral(", ") + coordinateNumber(placemark.location->longitude)
                                                       : sv::localizedString("Location unknown");
        results.emplace_back(
            placemark, title, description, title, QStringList { term }, characterCount(title) - termLength);
    }
    return results;
}

} // namespace PlaceResults
