#include <Platform/Http/ServiceConfiguration.h>

#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/CommandLine.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>

namespace sv {

namespace {

struct HostNames {
    const char* option; // command line, without "--"; also the config file's key
    const char* environment; // environment variable
};

constexpr std::array<HostNames, ServiceConfiguration::kHostCount> kHostNames { {
    { "app-api-url", "SKYVANE_APP_API_URL" },
    { "web-api-url", "SKYVANE_WEB_API_URL" },
    { "flight-status-url", "SKYVANE_FLIGHT_STATUS_URL" },
    { "account-url", "SKYVANE_ACCOUNT_URL" },
    { "website-url", "SKYVANE_WEBSITE_URL" },
    { "forum-url", "SKYVANE_FORUM_URL" },
    { "alert-server-url", "SKYVANE_ALERT_SERVER_URL" },
} };

constexpr const char* kServiceOption = "service";
constexpr const char* kServiceEnvironment = "SKYVANE_SERVICE_URL";

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

} // namespace

ServiceConfiguration& ServiceConfiguration::shared()
{
    static ServiceConfiguration configuration;
    return configuration;
}

ServiceConfiguration::ServiceConfiguration()
    : m_urls(urlsFromBase(QString::fromLatin1(kDefaultServiceURL)))
{
}

QString ServiceConfiguration::defaultConfigFile()
{
    return QDir(ApplicationPaths::preferences()).filePath(QStringLiteral("services.json"));
}

std::optional<QString> ServiceConfiguration::problemWithURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || url.host().isEmpty())
        return QStringLiteral("\"%1\" is not a usable service URL").arg(text);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return std::nullopt;
    if (scheme == QLatin1String("http")) {
        if (isLoopbackHost(url.host()))
            return std::nullopt;
        return QStringLiteral(
            "Refusing plain http for %1: only loopback hosts (127.0.0.1, ::1, localhost) may be reached "
            "without TLS; use https")
            .arg(text);
    }
    return QStringLiteral("\"%1\" is neither an http nor an https URL").arg(text);
}

QString ServiceConfiguration::normalised(Host host, const QString& url)
{
    switch (host) {
    case Host::AppAPI:
    case Host::Account:
    case Host::Forum:
    case Host::AlertServer:
        // These are joined with paths that start without a slash.
        return url.endsWith(QLatin1Char('/')) ? url : url + QLatin1Char('/');
    case Host::WebAPI:
    case Host::FlightStatus:
    case Host::Website:
        break;
    }
    // These are joined with paths that start with a slash.
    return url.endsWith(QLatin1Char('/')) ? url.chopped(1) : url;
}

std::array<QString, ServiceConfiguration::kHostCount> ServiceConfiguration::urlsFromBase(const QString& base)
{
    const QString root = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    return { root, root + QStringLiteral("api.php"), root + QStringLiteral("flightstatus"),
        root + QStringLiteral("account/"), root + QStringLiteral("web"), root + QStringLiteral("forum/"), root };
}

ServiceConfiguration::Layer ServiceConfiguration::layerFromArguments(const QStringList& arguments)
{
    Layer layer;
    layer.service = commandLineOptionValue(arguments, QString::fromLatin1(kServiceOption));
    for (std::size_t i = 0; i < kHostCount; ++i)
        layer.hosts[i] = commandLineOptionValue(arguments, QString::fromLatin1(kHostNames[i].option));
    return layer;
}

ServiceConfiguration::Layer ServiceConfiguration::layerFromEnvironment(const QProcessEnvironment& environment)
{
    auto read = [&](const char* name) -> std::optional<QString> {
        const QString value = environment.value(QString::fromLatin1(name));
        return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    };
    Layer layer;
    layer.service = read(kServiceEnvironment);
    for (std::size_t i = 0; i < kHostCount; ++i)
        layer.hosts[i] = read(kHostNames[i].environment);
    return layer;
}

ServiceConfiguration::Layer ServiceConfiguration::layerFromFile(const QString& path, QString* problem)
{
    Layer layer;
    QFile file(path);
    if (path.isEmpty() || !file.exists())
        return layer;
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("Cannot read the service configuration %1: %2").arg(path, file.errorString());
        return layer;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) {
        *problem = QStringLiteral("The service configuration %1 is not a JSON object").arg(path);
        return layer;
    }
    const QJsonObject object = document.object();
    auto read = [&](const char* key) -> std::optional<QString> {
        const QString value = object.value(QString::fromLatin1(key)).toString();
        return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    };
    layer.service = read(kServiceOption);
    for (std::size_t i = 0; i < kHostCount; ++i)
        layer.hosts[i] = read(kHostNames[i].option);
    return layer;
}

std::optional<QString> ServiceConfiguration::configure(
    const QStringList& arguments, const QProcessEnvironment& environment, const QString& configFile)
{
    QString fileProblem;
    const std::array<Layer, 3> layers { layerFromFile(configFile, &fileProblem), layerFromEnvironment(environment),
        layerFromArguments(arguments) };
    if (!fileProblem.isEmpty())
        return fileProblem;

    // Weakest first, so that each stronger source overrides what came before it.
    auto urls = urlsFromBase(QString::fromLatin1(kDefaultServiceURL));
    for (const Layer& layer : layers) {
        if (layer.service) {
            if (auto problem = problemWithURL(*layer.service))
                return problem;
            urls = urlsFromBase(*layer.service);
        }
        for (std::size_t i = 0; i < kHostCount; ++i) {
            if (!layer.hosts[i])
                continue;
            if (auto problem = problemWithURL(*layer.hosts[i]))
                return problem;
            urls[i] = normalised(Host(i), *layer.hosts[i]);
        }
    }
    std::lock_guard lock(m_mutex);
    m_urls = urls;
    return std::nullopt;
}

std::optional<QString> ServiceConfiguration::setServiceURL(const QString& base)
{
    if (auto problem = problemWithURL(base))
        return problem;
    std::lock_guard lock(m_mutex);
    m_urls = urlsFromBase(base);
    return std::nullopt;
}

std::optional<QString> ServiceConfiguration::setURL(Host host, const QString& url)
{
    if (auto problem = problemWithURL(url))
        return problem;
    std::lock_guard lock(m_mutex);
    m_urls[std::size_t(host)] = normalised(host, url);
    return std::nullopt;
}

bool ServiceConfiguration::isServiceURL(const QUrl& url) const
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (problemWithURL(url.toString(QUrl::FullyEncoded)))
        return false;
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    std::lock_guard lock(m_mutex);
    return std::any_of(m_urls.cbegin(), m_urls.cend(), [&](const QString& text) {
        const QUrl host(text);
        const QString hostScheme = host.scheme().toLower();
        return hostScheme == scheme && host.host().compare(url.host(), Qt::CaseInsensitive) == 0
            && host.port(hostScheme == QLatin1String("https") ? 443 : 80) == port;
    });
}

QString ServiceConfiguration::url(Host host) const
{
    std::lock_guard lock(m_mutex);
    return m_urls[std::size_t(host)];
}

} // namespace sv
