#pragma once

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace sv {

// What a search result shows.
struct SearchableItemAttributeSet {
    QString contentType;
    QString title;
    QUrl contentURL;
    QStringList keywords;
    QString contentDescription;
};

struct SearchableItem {
    // Made up when empty, as the phone does.
    QString uniqueIdentifier;
    QString domainIdentifier;
    SearchableItemAttributeSet attributeSet;
};

// The desktop's stand-in for the phone's searchable index: the application's items, kept in a
// file of its own (so that the desktop search can answer while the application is closed),
// searched by the desktop's search provider. Thread-safe; completions run on the calling
// thread before the call returns.
class SearchableIndex {
public:
    // Nothing on success, else the error's description.
    using Completion = std::function<void(const std::optional<QString>& error)>;

    // The application's index, in its Application Support folder.
    static SearchableIndex& defaultSearchableIndex();
    [[nodiscard]] static bool isIndexingAvailable();

    explicit SearchableIndex(QString filePath);

    void deleteAllSearchableItems(const Completion& completion);
    // Adds the items, replacing those with the same identifiers.
    void indexSearchableItems(const QList<SearchableItem>& items, const Completion& completion);

    [[nodiscard]] QList<SearchableItem> items() const;
    [[nodiscard]] std::optional<SearchableItem> itemWithIdentifier(const QString& uniqueIdentifier) const;
    // The identifiers of the items that match every term: each term, ignoring case, begins one
    // of the item's keywords or one word of its title. Items whose keyword equals a term come first.
    [[nodiscard]] QStringList search(const QStringList& terms) const;

    [[nodiscard]] QString filePath() const { return m_filePath; }

private:
    // Under the lock: the file's items, read again when another process changed it.
    void refresh() const;
    [[nodiscard]] std::optional<QString> write(const QList<SearchableItem>& items);

    QString m_filePath;
    mutable QMutex m_mutex;
    mutable QList<SearchableItem> m_items;
    mutable QDateTime m_readStamp;
    mutable qint64 m_readSize = -1;
    mutable bool m_read = false;
};

} // namespace sv
