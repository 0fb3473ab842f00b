#pragma once

#include <QString>
#include <QVariantMap>

#include <mutex>
#include <vector>

namespace sv {

// The analytics logger's desktop stand-in: named events with their parameters, kept in a local
// file (one JSON object a line in Application Support) and sent nowhere.
class AnalyticsLog {
public:
    struct Event {
        QString name;
        QVariantMap parameters;
    };

    static AnalyticsLog& shared();

    void logEvent(const QString& name, const QVariantMap& parameters = {});
    // The events logged since the process started (or the last clear), oldest first.
    [[nodiscard]] std::vector<Event> events() const;
    void clearRecordedEvents();

private:
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
};

} // namespace sv
