#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Where the aircraft detail fetches its three pictures from.
namespace PlaneDetailPictures {

// The aircraft-type picture in the airline's colours on the flight-status host. Every "?" of
// the type becomes "z" before the values are percent-encoded into the query.
[[nodiscard]] QString aircraftTypeImageURL(
    const QString& flightStatusHost, const QString& airlineCode, const QString& aircraftType);
// The airline's logo, full size, on the flight-status host.
[[nodiscard]] QString airlineLogoURL(
    const QString& flightStatusHost, const QString& airlineCode, const QString& adshex);

// A photo record's "thumbnailPath" as a URL the detail may fetch: http or https on one of the
// given hosts (scheme, host and port of each), plain http only for a loopback host. Anything
// else (another host, another scheme, credentials in the URL, text that is no URL) is refused,
// so a reply can never point the application at a file or an arbitrary server.
[[nodiscard]] std::optional<QUrl> acceptedPictureURL(const QString& text, const QStringList& allowedHosts);
// The base URLs of the service's configured hosts.
[[nodiscard]] QStringList configuredHosts();

} // namespace PlaneDetailPictures
