#include <DataManagers/AirportManager.h>

#include <DataManagers/MetadataManager.h>
#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Foundation/Values.h>

#include <QCoreApplication>

namespace {

std::mutex g_bindingMutex;
AirportMarkerBinding g_binding;

AirportMarkerBinding currentBinding()
{
    std::lock_guard lock(g_bindingMutex);
    return g_binding;
}

// The positions a row must have for the marker to read it.
constexpr qsizetype kAirportRowLength = 10;

} // namespace

AirportManager& AirportManager::sharedManager()
{
    static AirportManager manager;
    return manager;
}

AirportManager::AirportManager()
{
    MetadataManager::installHeaderObserver();
    m_metadataDidUpdateNotifier = sv::NotificationCenter::defaultCenter().addObserverForName(
        MetadataManager::didUpdateMetadataNotificationName(), nullptr, &sv::DispatchQueue::main(),
        [this](const sv::Notification& notification) {
            if (MetadataManager::DidUpdatePayload::fromUserInfo(notification.userInfo).name
                == QLatin1String("airports"))
                loadTable();
        });
    loadTable();
}

void AirportManager::setMarkerBinding(AirportMarkerBinding binding)
{
    {
        std::lock_guard lock(g_bindingMutex);
        g_binding = std::move(binding);
    }
}

void AirportManager::updateMetadata()
{
    loadTable();
}

void AirportManager::loadTable()
{
    const AirportMarkerBinding binding = currentBinding();
    QVariant file = MetadataManager::contentsOfFileWithNamed(QStringLiteral("airports"));
    if (file.typeId() != QMetaType::QVariantList)
        file = MetadataManager::contentsOfBundleFileWithNamed(QStringLiteral("airports"));
    if (file.typeId() != QMetaType::QVariantList)
        qFatal("Unable to locate airports metadata");

    AirportTable table;
    if (binding.makeAirport) {
        for (const QVariant& element : file.toList()) {
            if (element.typeId() != QMetaType::QVariantList)
                continue;
            const QVariantList row = element.toList();
            // A shorter row cannot be read by position; it is skipped like any unusable row.
            if (row.size() < kAirportRowLength)
                continue;
            auto airport = binding.makeAirport(row);
            if (!airport)
                continue;
            const QString iata = binding.iata(*airport);
            if (iata.isNull())
                continue;
            table.insert(iata, std::move(airport));
        }
    }
    setAirports(table);
    if (binding.mirrorIntoMarkers)
        binding.mirrorIntoMarkers(table);
}

AirportTable AirportManager::airports() const
{
    std::lock_guard lock(m_mutex);
    return m_airports;
}

void AirportManager::setAirports(const AirportTable& table)
{
    std::lock_guard lock(m_mutex);
    m_airports = table;
}

std::shared_ptr<TARNAirport> AirportManager::fetchAirportWithIATA(const QString& code) const
{
    if (code.isEmpty())
        return nullptr;
    return airports().value(code);
}

QString AirportManager::formatRouteString(const QString& route, bool expand) const
{
    if (route.isEmpty())
        return QCoreApplication::translate("Localizable", "Unknown route");
    QStringList parts;
    for (const QString& part : route.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        // Blanks and tabs are trimmed, line breaks are not.
        qsizetype begin = 0;
        qsizetype end = part.size();
        auto isBlank = [](QChar c) {
            return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QChar(0x2028)
                && c != QChar(0x2029) && c != QChar(0x0B) && c != QChar(0x0C) && c != QChar(0x85);
        };
        while (begin < end && isBlank(part[begin]))
            ++begin;
        while (end > begin && isBlank(part[end - 1]))
            --end;
        parts << part.mid(begin, end - begin);
    }
    if (parts.isEmpty())
        return QStringLiteral("");

    const AirportMarkerBinding binding = currentBinding();
    const AirportTable table = airports();
    const QString separator = expand ? QStringLiteral(" - ") : QStringLiteral("-");
    QString result;
    for (const QString& part : parts) {
        const auto airport = table.value(part);
        if (!result.isEmpty())
            result += separator;
        const QString code = airport && binding.formattedCode ? binding.formattedCode(*airport) : QString();
        if (code.isNull()) {
            result += part.toUpper();
        } else if (expand && !binding.city(*airport).isNull()) {
            result += binding.city(*airport) + QStringLiteral(" (") + code + QStringLiteral(")");
        } else {
            result += code;
        }
    }
    return result;
}
