#include <ViewControllers/PlaneDetailView/PlaneDetailPictures.h>

#include <Platform/Http/QueryString.h>
#include <Platform/Http/ServiceConfiguration.h>

namespace PlaneDetailPictures {

namespace {

QString withoutTrailingSlash(const QString& host)
{
    return host.endsWith(QLatin1Char('/')) ? host.chopped(1) : host;
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80)
        == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

QString aircraftTypeImageURL(const QString& flightStatusHost, const QString& airlineCode, const QString& aircraftType)
{
    QString type = aircraftType;
    type.replace(QLatin1Char('?'), QLatin1Char('z'));
    return withoutTrailingSlash(flightStatusHost) + QStringLiteral("/v1/getImage.php?airlineCode=")
        + sv::percentEncoded(airlineCode) + QStringLiteral("&aircraftType=") + sv::percentEncoded(type)
        + QStringLiteral("&skipFuzzy=1");
}

QString airlineLogoURL(const QString& flightStatusHost, const QString& airlineCode, const QString& adshex)
{
    return withoutTrailingSlash(flightStatusHost) + QStringLiteral("/v2/getLogo3x.php?airlineCode=")
        + sv::percentEncoded(airlineCode) + QStringLiteral("&requestThumb=0&hex=") + sv::percentEncoded(adshex);
}

std::optional<QUrl> acceptedPictureURL(const QString& text, const QStringList& allowedHosts)
{
    if (sv::ServiceConfiguration::problemWithURL(text))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.userInfo().isEmpty())
        return std::nullopt;
    for (const QString& host : allowedHosts) {
        const QUrl allowed(host, QUrl::StrictMode);
        if (allowed.isValid() && !allowed.host().isEmpty() && sameOrigin(url, allowed))
            return url;
    }
    return std::nullopt;
}

QStringList configuredHosts()
{
    const auto& configuration = sv::ServiceConfiguration::shared();
    QStringList hosts;
    for (std::size_t i = 0; i < sv::ServiceConfiguration::kHostCount; ++i)
        hosts.append(configuration.url(sv::ServiceConfiguration::Host(i)));
    return hosts;
}

} // namespace PlaneDetailPictures
