#pragma once

#include <ViewControllers/SearchView/SearchSnapshot.h>

#include <Platform/Device/Geocoder.h>

#include <QColor>
#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

// A past aircraft ("adshex", "reg", "type") or flight ("flightNo", "callsign", "carrier",
// "depApt", "arrApt") of the historic search.
using HistoricRecord = QMap<QString, QString>;

// What a result row stands for: a live aircraft or airport (the copies the search read), a
// place, or a historic record.
using SearchResultObject
    = std::variant<std::monostate, SearchAircraftRecordPtr, SearchAirportRecordPtr, sv::Placemark, HistoricRecord>;

// A stretch of a row's text, in UTF-16 code units.
struct TextRange {
    int start = 0;
    int length = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// How a row's text is styled: the highlighted matches, and where the lighter, smaller part of
// a title begins (its bracketed tail).
struct SearchTextStyling {
    std::vector<TextRange> highlights;
    std::optional<int> lightFrom;
};

// One row of the search's result list.
class SearchResult {
public:
    static inline const QColor kHighlightColor = QColor::fromRgbF(246 / 255.0, 206 / 255.0, 18 / 255.0, 0.4);

    SearchResult(SearchResultObject object, QString title, QString description, QString matchedString,
        QStringList searchStrings, qint64 relevancy);

    SearchResultObject object;
    QString title;
    QString description;
    QImage image;
    QColor highlightColor = kHighlightColor;
    QString matchedString;
    QStringList searchStrings;
    qint64 relevancy = 0;
    // A historic row whose aircraft or flight is tracked now, but hidden by the active filters.
    bool hiddenByFilters = false;

    // The first case-insensitive occurrence of each search string is highlighted; in the title,
    // with search strings, the part from the first "(" on is set lighter.
    [[nodiscard]] SearchTextStyling titleStyling() const;
    [[nodiscard]] SearchTextStyling descriptionStyling() const;

    [[nodiscard]] const SearchAircraftRecordPtr* aircraft() const
    {
        return std::get_if<SearchAircraftRecordPtr>(&object);
    }
    [[nodiscard]] const SearchAirportRecordPtr* airport() const { return std::get_if<SearchAirportRecordPtr>(&object); }
    [[nodiscard]] const sv::Placemark* placemark() const { return std::get_if<sv::Placemark>(&object); }
    [[nodiscard]] const HistoricRecord* historicRecord() const { return std::get_if<HistoricRecord>(&object); }
};

// True when a is listed before b: the smaller relevancy first, then the matched text in text
// order. A total order; results equal in both keep no particular order.
[[nodiscard]] bool searchResultOrder(const SearchResult& a, const SearchResult& b);

// Everything found for one term, kept per source. A list that is none has not answered yet;
// an empty list answered with nothing or failed.
class SearchResultSet {
public:
    using List = std::vector<SearchResult>;

    SearchResultSet() = default;
    explicit SearchResultSet(QString searchTerm)
        : m_searchTerm(std::move(searchTerm))
    {
    }

    [[nodiscard]] const QString& searchTerm() const { return m_searchTerm; }
    [[nodiscard]] const std::optional<List>& liveResults() const { return m_liveResults; }
    [[nodiscard]] const std::optional<List>& historicResults() const { return m_historicResults; }
    [[nodiscard]] const std::optional<List>& geocodeResults() const { return m_geocodeResults; }
    void setLiveResults(std::optional<List> list);
    void setHistoricResults(std::optional<List> list);
    void setGeocodeResults(std::optional<List> list);
    // Every source has answered.
    [[nodiscard]] bool isComplete() const { return m_liveResults && m_historicResults && m_geocodeResults; }

    // All results in list order, sorted once per change of the set.
    [[nodiscard]] const List& items() const;
    // "n results for "term"" (the English text; the screen translates it).
    [[nodiscard]] QString headerTitle() const;

private:
    QString m_searchTerm;
    mutable std::optional<List> m_items;
    std::optional<List> m_liveResults;
    std::optional<List> m_historicResults;
    std::optional<List> m_geocodeResults;
};

// The number of user-perceived characters (grapheme clusters) of a text.
[[nodiscard]] qint64 characterCount(const QString& text);
