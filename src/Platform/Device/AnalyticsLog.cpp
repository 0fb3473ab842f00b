#include <Platform/Device/AnalyticsLog.h>

#include <Platform/Foundation/ApplicationPaths.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace sv {

namespace {
// Keeps the log from growing without end: past this size it starts again.
constexpr qint64 kMaximumLogSize = 1 << 20;
// Events held in memory for the session, beyond which the oldest are dropped.
constexpr std::size_t kMaximumRecordedEvents = 1000;
} // namespace

AnalyticsLog& AnalyticsLog::shared()
{
    static AnalyticsLog log;
    return log;
}

void AnalyticsLog::logEvent(const QString& name, const QVariantMap& parameters)
{
    QJsonObject line;
    line.insert(QStringLiteral("event"), name);
    line.insert(QStringLiteral("parameters"), QJsonObject::fromVariantMap(parameters));
    line.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));

    std::lock_guard lock(m_mutex);
    if (m_events.size() >= kMaximumRecordedEvents)
        m_events.erase(m_events.begin());
    m_events.push_back({ name, parameters });
    QFile file(QDir(ApplicationPaths::applicationSupport()).filePath(QStringLiteral("analytics.log")));
    const bool restart = file.exists() && file.size() > kMaximumLogSize;
    if (file.open(QIODevice::WriteOnly | (restart ? QIODevice::Truncate : QIODevice::Append)))
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

std::vector<AnalyticsLog::Event> AnalyticsLog::events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

void AnalyticsLog::clearRecordedEvents()
{
    std::lock_guard lock(m_mutex);
    m_events.clear();
}

} // namespace sv
