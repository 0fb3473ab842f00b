#include <ViewControllers/SearchView/SearchResult.h>

#include <ViewControllers/ListView/TextOrder.h>

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

void highlightFirstOccurrences(const QString& text, const QStringList& searchStrings, SearchTextStyling& styling)
{
    for (const QString& search : searchStrings) {
        if (search.isEmpty())
            continue;
        const qsizetype at = text.indexOf(search, 0, Qt::CaseInsensitive);
        if (at >= 0)
            styling.highlights.push_back({ int(at), int(search.size()) });
    }
}

} // namespace

SearchResult::SearchResult(SearchResultObject object_, QString title_, QString description_, QString matchedString_,
    QStringList searchStrings_, qint64 relevancy_)
    : object(std::move(object_))
    , title(std::move(title_))
    , description(std::move(description_))
    , matchedString(std::move(matchedString_))
    , searchStrings(std::move(searchStrings_))
    , relevancy(relevancy_)
{
}

SearchTextStyling SearchResult::titleStyling() const
{
    SearchTextStyling styling;
    if (!searchStrings.isEmpty()) {
        if (const qsizetype bracket = title.indexOf(QLatin1Char('(')); bracket >= 0)
            styling.lightFrom = int(bracket);
    }
    highlightFirstOccurrences(title, searchStrings, styling);
    return styling;
}

SearchTextStyling SearchResult::descriptionStyling() const
{
    SearchTextStyling styling;
    highlightFirstOccurrences(description, searchStrings, styling);
    return styling;
}

bool searchResultOrder(const SearchResult& a, const SearchResult& b)
{
    if (a.relevancy != b.relevancy)
        return a.relevancy < b.relevancy;
    return TextOrder::less(a.matchedString, b.matchedString);
}

void SearchResultSet::setLiveResults(std::optional<List> list)
{
    m_liveResults = std::move(list);
    m_items.reset();
}

void SearchResultSet::setHistoricResults(std::optional<List> list)
{
    m_historicResults = std::move(list);
    m_items.reset();
}

void SearchResultSet::setGeocodeResults(std::optional<List> list)
{
    m_geocodeResults = std::move(list);
    m_items.reset();
}

const SearchResultSet::List& SearchResultSet::items() const
{
    if (m_items)
        return *m_items;
    List merged;
    for (const std::optional<List>* source : { &m_liveResults, &m_historicResults, &m_geocodeResults }) {
        if (*source)
            merged.insert(merged.end(), (*source)->begin(), (*source)->end());
    }
    std::sort(merged.begin(), merged.end(), searchResultOrder);
    m_items = std::move(merged);
    return *m_items;
}

QString SearchResultSet::headerTitle() const
{
    std::size_t count = 0;
    for (const std::optional<List>* source : { &m_liveResults, &m_historicResults, &m_geocodeResults }) {
        if (*source)
            count += (*source)->size();
    }
    return QStringLiteral("%1 %2 for \"%3\"")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("result") : QStringLiteral("results"), m_searchTerm);
}

qint64 characterCount(const QString& text)
{
    bool plain = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x300) {
            plain = false;
            break;
        }
    }
    if (plain)
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qint64 count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}
