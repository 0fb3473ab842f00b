#include <Platform/Device/SearchableIndex.h>

#include <Platform/Foundation/ApplicationPaths.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>

namespace sv {

namespace {
QJsonObject toJson(const SearchableItem& item)
{
    const SearchableItemAttributeSet& attributes = item.attributeSet;
    return QJsonObject {
        { QStringLiteral("uniqueIdentifier"), item.uniqueIdentifier },
        { QStringLiteral("domainIdentifier"), item.domainIdentifier },
        { QStringLiteral("contentType"), attributes.contentType },
        { QStringLiteral("title"), attributes.title },
        { QStringLiteral("contentURL"), attributes.contentURL.toString(QUrl::FullyEncoded) },
        { QStringLiteral("keywords"), QJsonArray::fromStringList(attributes.keywords) },
        { QStringLiteral("contentDescription"), attributes.contentDescription },
    };
}

SearchableItem fromJson(const QJsonObject& object)
{
    SearchableItem item;
    item.uniqueIdentifier = object.value(QStringLiteral("uniqueIdentifier")).toString();
    item.domainIdentifier = object.value(QStringLiteral("domainIdentifier")).toString();
    item.attributeSet.contentType = object.value(QStringLiteral("contentType")).toString();
    item.attributeSet.title = object.value(QStringLiteral("title")).toString();
    item.attributeSet.contentURL = QUrl::fromEncoded(object.value(QStringLiteral("contentURL")).toString().toUtf8());
    for (const QJsonValue& keyword : object.value(QStringLiteral("keywords")).toArray())
        item.attributeSet.keywords.append(keyword.toString());
    item.attributeSet.contentDescription = object.value(QStringLiteral("contentDescription")).toString();
    return item;
}

QStringList words(const SearchableItem& item)
{
    QStringList result = item.attributeSet.keywords;
    const QStringList titleWords
        = item.attributeSet.title.split(QRegularExpression(QStringLiteral("[\\s\\-]+")), Qt::SkipEmptyParts);
    result.append(titleWords);
    return result;
}
} // namespace

SearchableIndex& SearchableIndex::defaultSearchableIndex()
{
    static SearchableIndex index(
        QDir(ApplicationPaths::applicationSupport()).filePath(QStringLiteral("SearchableIndex.json")));
    return index;
}

bool SearchableIndex::isIndexingAvailable()
{
    return QFileInfo(ApplicationPaths::applicationSupport()).isWritable();
}

SearchableIndex::SearchableIndex(QString filePath)
    : m_filePath(std::move(filePath))
{
}

void SearchableIndex::refresh() const
{
    const QFileInfo info(m_filePath);
    const QDateTime stamp = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    if (m_read && stamp == m_readStamp && size == m_readSize)
        return;
    m_read = true;
    m_readStamp = stamp;
    m_readSize = size;
    m_items.clear();
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll()).array())
        if (value.isObject())
            m_items.append(fromJson(value.toObject()));
}

std::optional<QString> SearchableIndex::write(const QList<SearchableItem>& items)
{
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QJsonArray array;
    for (const SearchableItem& item : items)
        array.append(toJson(item));
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
    if (!file.commit())
        return file.errorString();
    m_items = items;
    const QFileInfo written(m_filePath);
    m_read = true;
    m_readStamp = written.lastModified();
    m_readSize = written.size();
    return std::nullopt;
}

void SearchableIndex::deleteAllSearchableItems(const Completion& completion)
{
    std::optional<QString> error;
    {
        QMutexLocker lock(&m_mutex);
        error = write({});
    }
    if (completion)
        completion(error);
}

void SearchableIndex::indexSearchableItems(const QList<SearchableItem>& items, const Completion& completion)
{
    std::optional<QString> error;
    {
        QMutexLocker lock(&m_mutex);
        refresh();
        QList<SearchableItem> merged = m_items;
        for (SearchableItem item : items) {
            if (item.uniqueIdentifier.isEmpty())
                item.uniqueIdentifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const auto same = std::find_if(merged.begin(), merged.end(),
                [&](const SearchableItem& existing) { return existing.uniqueIdentifier == item.uniqueIdentifier; });
            if (same != merged.end())
                *same = item;
            else
                merged.append(item);
        }
        error = write(merged);
    }
    if (completion)
        completion(error);
}

QList<SearchableItem> SearchableIndex::items() const
{
    QMutexLocker lock(&m_mutex);
    refresh();
    return m_items;
}

std::optional<SearchableItem> SearchableIndex::itemWithIdentifier(const QString& uniqueIdentifier) const
{
    QMutexLocker lock(&m_mutex);
    refresh();
    for (const SearchableItem& item : std::as_const(m_items))
        if (item.uniqueIdentifier == uniqueIdentifier)
            return item;
    return std::nullopt;
}

QStringList SearchableIndex::search(const QStringList& terms) const
{
    QStringList cleaned;
    for (const QString& term : terms)
        if (!term.trimmed().isEmpty())
            cleaned.append(term.trimmed());
    if (cleaned.isEmpty())
        return {};
    QMutexLocker lock(&m_mutex);
    refresh();
    QStringList exact;
    QStringList partial;
    for (const SearchableItem& item : std::as_const(m_items)) {
        const QStringList candidates = words(item);
        bool all = true;
        bool anyExact = false;
        for (const QString& term : std::as_const(cleaned)) {
            bool found = false;
            for (const QString& word : candidates) {
                if (word.startsWith(term, Qt::CaseInsensitive)) {
                    found = true;
                    anyExact = anyExact || word.compare(term, Qt::CaseInsensitive) == 0;
                }
            }
            if (!found) {
                all = false;
                break;
            }
        }
        if (all)
            (anyExact ? exact : partial).append(item.uniqueIdentifier);
    }
    return exact + partial;
}

} // namespace sv
