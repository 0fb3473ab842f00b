#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace sv {

// The status line and header fields of one HTTP reply.
class HTTPURLResponse {
public:
    using HeaderList = QList<QPair<QByteArray, QByteArray>>;

    HTTPURLResponse() = default;
    HTTPURLResponse(QUrl url, int statusCode, HeaderList headers);

    [[nodiscard]] const QUrl& url() const { return m_url; }
    [[nodiscard]] int statusCode() const { return m_statusCode; }
    [[nodiscard]] const HeaderList& headers() const { return m_headers; }
    // Header name, as the server spelled it, to value; repeated fields joined with ", ".
    // HTTP/2 servers send every name in lower case, so readers must not rely on the case.
    [[nodiscard]] QVariantMap allHeaderFields() const;
    // Case-insensitive, as HTTP header names are.
    [[nodiscard]] QString valueForHTTPHeaderField(const QString& name) const;
    // The media type of Content-Type, lower case, without parameters.
    [[nodiscard]] QString mimeType() const;
    // A file name for the body: from Content-Disposition, else the URL's last path segment.
    [[nodiscard]] QString suggestedFilename() const;

private:
    QUrl m_url;
    int m_statusCode = 0;
    HeaderList m_headers;
};

} // namespace sv
