#include <Platform/Device/ShellSearchProvider.h>

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSearchProvider, "skyvane.platform.device.searchprovider")

namespace sv {

ShellSearchProvider::ShellSearchProvider(SearchableIndex& index, QObject* parent)
    : QObject(parent)
    , m_index(index)
    , m_connection(QStringLiteral("none"))
{
    qDBusRegisterMetaType<QList<QVariantMap>>();
}

ShellSearchProvider::~ShellSearchProvider()
{
    if (!m_registered)
        return;
    m_connection.unregisterObject(QString::fromLatin1(kObjectPath));
    if (m_ownsName)
        m_connection.unregisterService(m_busName);
}

bool ShellSearchProvider::registerOn(
    QDBusConnection connection, const QString& busName, bool replace, bool allowReplacement)
{
    m_connection = connection;
    m_busName = busName;
    if (!connection.isConnected() || !connection.interface())
        return false;
    m_registered = connection.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportAllSlots);
    if (!m_registered) {
        qCWarning(lcSearchProvider) << "Cannot put the search provider on the bus";
        return false;
    }
    connection.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameLost"), this, SLOT(nameLost(QString)));
    const auto reply = connection.interface()->registerService(busName,
        replace ? QDBusConnectionInterface::ReplaceExistingService : QDBusConnectionInterface::DontQueueService,
        allowReplacement ? QDBusConnectionInterface::AllowReplacement : QDBusConnectionInterface::DontAllowReplacement);
    m_ownsName = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    if (!m_ownsName)
        qCInfo(lcSearchProvider) << "The desktop search reaches another process under" << busName;
    return true;
}

void ShellSearchProvider::nameLost(const QString& name)
{
    if (name != m_busName || !m_ownsName)
        return;
    m_ownsName = false;
    emit busNameLost();
}

QStringList ShellSearchProvider::GetInitialResultSet(const QStringList& terms)
{
    emit used();
    return m_index.search(terms).mid(0, kMaximumResults);
}

QStringList ShellSearchProvider::GetSubsearchResultSet(const QStringList& previousResults, const QStringList& terms)
{
    Q_UNUSED(previousResults);
    // The index is small: searching it again is as quick as filtering, and sees new items.
    return GetInitialResultSet(terms);
}

QList<QVariantMap> ShellSearchProvider::GetResultMetas(const QStringList& identifiers)
{
    emit used();
    QList<QVariantMap> metas;
    for (const QString& identifier : identifiers.mid(0, kMaximumResults)) {
        const std::optional<SearchableItem> item = m_index.itemWithIdentifier(identifier);
        if (!item)
            continue;
        QVariantMap meta { { QStringLiteral("id"), item->uniqueIdentifier },
            { QStringLiteral("name"), item->attributeSet.title },
            { QStringLiteral("description"), item->attributeSet.contentDescription } };
        if (!m_iconName.isEmpty())
            meta.insert(QStringLiteral("gicon"), m_iconName);
        metas.append(meta);
    }
    return metas;
}

void ShellSearchProvider::ActivateResult(const QString& identifier, const QStringList& terms, uint timestamp)
{
    Q_UNUSED(terms);
    Q_UNUSED(timestamp);
    emit used();
    // Only an item of the index opens anything: the identifier comes from outside.
    const std::optional<SearchableItem> item = m_index.itemWithIdentifier(identifier);
    if (!item) {
        qCInfo(lcSearchProvider) << "No such search result:" << identifier;
        return;
    }
    if (m_activate)
        m_activate(*item);
}

void ShellSearchProvider::LaunchSearch(const QStringList& terms, uint timestamp)
{
    Q_UNUSED(timestamp);
    emit used();
    if (m_launch)
        m_launch(terms);
}

} // namespace sv
