#include <ViewControllers/SearchView/RecentSearchTerms.h>

#include <Platform/Device/AnalyticsLog.h>
#include <Platform/Foundation/UserDefaults.h>

#include <QVariantList>

namespace RecentSearchTerms {

namespace {
const QString kRecentSearchTermsKey = QStringLiteral("recentSearchTerms");
}

QStringList recentSearchTerms()
{
    const QVariant stored = sv::UserDefaults::standard().objectForKey(kRecentSearchTermsKey);
    if (stored.typeId() != QMetaType::QVariantList && stored.typeId() != QMetaType::QStringList)
        return {};
    QStringList terms;
    for (const QVariant& value : stored.toList()) {
        if (value.typeId() != QMetaType::QString)
            return {};
        terms << value.toString();
    }
    return terms;
}

void addRecentSearch(const QString& term)
{
    if (term.isEmpty())
        return;
    QStringList terms = recentSearchTerms();
    if (const qsizetype existing = terms.indexOf(term); existing >= 0)
        terms.removeAt(existing);
    terms.prepend(term);
    while (terms.size() > kRecentSearchLimit)
        terms.removeLast();
    sv::UserDefaults& defaults = sv::UserDefaults::standard();
    defaults.setObject(terms, kRecentSearchTermsKey);
    defaults.synchronize();
    sv::AnalyticsLog::shared().logEvent(QStringLiteral("search"), { { QStringLiteral("search_term"), term } });
}

} // namespace RecentSearchTerms
