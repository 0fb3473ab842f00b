#include <ViewControllers/FilterView/FilterSearchReply.h>

#include <Networking/NetworkResponse.h>

#include <QVariantList>
#include <QVariantMap>

namespace FilterSearchReply {

std::vector<FilterSearchResult> resultsFromResponse(const NetworkResponse& response)
{
    std::vector<FilterSearchResult> results;
    if (!response.httpResponse || !response.data)
        return results;
    const int status = response.httpResponse->statusCode();
    if (status < 200 || status > 202)
        return results;
    const std::optional<QVariant> payload = response.payload();
    if (!payload || payload->typeId() != QMetaType::QVariantList)
        return results;
    for (const QVariant& item : payload->toList()) {
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap object = item.toMap();
        bool allText = true;
        for (const QVariant& value : object)
            allText = allText && value.typeId() == QMetaType::QString;
        if (!allText || !object.contains(QStringLiteral("title")) || !object.contains(QStringLiteral("data")))
            continue;
        results.push_back(
            { object.value(QStringLiteral("title")).toString(), object.value(QStringLiteral("data")).toString() });
    }
    return results;
}

} // namespace FilterSearchReply
