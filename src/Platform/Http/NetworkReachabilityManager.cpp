#include <Platform/Http/NetworkReachabilityManager.h>

#include <QNetworkInformation>

namespace sv {

NetworkReachabilityManager& NetworkReachabilityManager::sharedManager()
{
    static NetworkReachabilityManager manager;
    return manager;
}

void NetworkReachabilityManager::startMonitoring()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_monitoring)
            return;
        m_monitoring = true;
    }
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadDefaultBackend();
    if (auto* information = QNetworkInformation::instance()) {
        QObject::connect(information, &QNetworkInformation::reachabilityChanged, information, [this] { update(); });
        QObject::connect(information, &QNetworkInformation::transportMediumChanged, information, [this] { update(); });
    }
    update();
}

void NetworkReachabilityManager::stopMonitoring()
{
    std::lock_guard lock(m_mutex);
    m_monitoring = false;
    if (auto* information = QNetworkInformation::instance())
        QObject::disconnect(information, nullptr, information, nullptr);
}

NetworkReachabilityManager::Status NetworkReachabilityManager::networkReachabilityStatus() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

bool NetworkReachabilityManager::isReachable() const
{
    const Status status = networkReachabilityStatus();
    return status == Status::ReachableViaWWAN || status == Status::ReachableViaWiFi;
}

void NetworkReachabilityManager::setReachabilityStatusChangeBlock(StatusChangeBlock block)
{
    std::lock_guard lock(m_mutex);
    m_block = std::move(block);
}

void NetworkReachabilityManager::update()
{
    Status status = Status::Unknown;
    if (auto* information = QNetworkInformation::instance()) {
        switch (information->reachability()) {
        case QNetworkInformation::Reachability::Unknown:
            status = Status::Unknown;
            break;
        case QNetworkInformation::Reachability::Disconnected:
            status = Status::NotReachable;
            break;
        default:
            status = information->transportMedium() == QNetworkInformation::TransportMedium::Cellular
                ? Status::ReachableViaWWAN
                : Status::ReachableViaWiFi;
            break;
        }
    }
    StatusChangeBlock block;
    {
        std::lock_guard lock(m_mutex);
        if (status == m_status)
            return;
        m_status = status;
        block = m_block;
    }
    if (block)
        block(status);
}

} // namespace sv
