#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QUrl;

#include <array>
#include <mutex>
#include <optional>

namespace sv {

// The base URL of every web-service host the application talks to. One base URL of the
// reference service sets them all (`--service URL`); each can also be set on its own.
// Sources, strongest first: the command line, the environment, the config file
// (<Preferences>/services.json, keys as the long options without dashes), the default
// (the reference service on 127.0.0.1). Plain http is accepted only for loopback hosts;
// TLS peers are always verified (nothing ever ignores a certificate error).
class ServiceConfiguration {
public:
    enum class Host { AppAPI, WebAPI, FlightStatus, Account, Website, Forum, AlertServer };
    static constexpr std::size_t kHostCount = 7;
    static constexpr const char* kDefaultServiceURL = "http://127.0.0.1:8470/";

    static ServiceConfiguration& shared();

    ServiceConfiguration();

    // Reads the three sources. On an unusable URL returns the message to show, and keeps the
    // configuration it had.
    [[nodiscard]] std::optional<QString> configure(const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        const QString& configFile = defaultConfigFile());
    // Points every host at one base URL of the reference service.
    [[nodiscard]] std::optional<QString> setServiceURL(const QString& base);
    [[nodiscard]] std::optional<QString> setURL(Host host, const QString& url);

    // The leading "%@" of the application API's paths ("…/APPAPIv5/planeUpdate.php"); ends in "/".
    [[nodiscard]] QString appAPIBaseURL() const { return url(Host::AppAPI); }
    // The web API endpoint ("…/api.php"), whose request is chosen by the query key "r".
    [[nodiscard]] QString webAPIURL() const { return url(Host::WebAPI); }
    // The flight-status host; "/v1/getImage.php…" and "/v2/getLogo3x.php…" follow it.
    [[nodiscard]] QString flightStatusURL() const { return url(Host::FlightStatus); }
    // The account host; "auth/api/" + "v1.php" follow it. Ends in "/".
    [[nodiscard]] QString accountURL() const { return url(Host::Account); }
    // The public web site; "/flight/…" and "/airport/…" follow it.
    [[nodiscard]] QString websiteURL() const { return url(Host::Website); }
    [[nodiscard]] QString forumURL() const { return url(Host::Forum); }
    // The leading "%@" of "%@APNS/…"; ends in "/".
    [[nodiscard]] QString alertServerBaseURL() const { return url(Host::AlertServer); }
    [[nodiscard]] QString url(Host host) const;

    // Whether a page named by the service (a server message, a notification) may be opened:
    // https, or http on a loopback host, on the scheme, host and port of a configured host.
    [[nodiscard]] bool isServiceURL(const QUrl& url) const;

    // Why a URL cannot serve as a host, or nothing when it can.
    [[nodiscard]] static std::optional<QString> problemWithURL(const QString& url);
    [[nodiscard]] static QString defaultConfigFile();

private:
    struct Layer {
        std::optional<QString> service;
        std::array<std::optional<QString>, kHostCount> hosts;
    };
    [[nodiscard]] static Layer layerFromArguments(const QStringList& arguments);
    [[nodiscard]] static Layer layerFromEnvironment(const QProcessEnvironment& environment);
    [[nodiscard]] static Layer layerFromFile(const QString& path, QString* problem);
    [[nodiscard]] static std::array<QString, kHostCount> urlsFromBase(const QString& base);
    [[nodiscard]] static QString normalised(Host host, const QString& url);

    mutable std::mutex m_mutex;
    std::array<QString, kHostCount> m_urls;
};

} // namespace sv
