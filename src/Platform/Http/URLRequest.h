#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

namespace sv {

// One HTTP request as a session sends it.
struct URLRequest {
    enum class CachePolicy {
        UseProtocolCachePolicy, // the shared cache under HTTP's freshness rules
        ReloadIgnoringLocalCacheData,
        ReturnCacheDataElseLoad,
    };

    URLRequest() = default;
    explicit URLRequest(QUrl url)
        : url(std::move(url))
    {
    }

    void setValueForHTTPHeaderField(const QByteArray& value, const QByteArray& name);

    QUrl url;
    QByteArray httpMethod = "GET";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray httpBody;
    CachePolicy cachePolicy = CachePolicy::UseProtocolCachePolicy;
    double timeoutInterval = 60.0; // seconds
};

} // namespace sv
