#pragma once

#include "ReferenceService.h"

#include <QJsonValue>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <limits>
#include <optional>

namespace refsvc {

// Replies every endpoint builds: JSON, the web API's envelope, HTML and the error envelope.
[[nodiscard]] Reply errorReply(int status, const QString& message);
[[nodiscard]] inline Reply jsonReply(QByteArray body)
{
    return Reply { 200, "application/json", std::move(body), false };
}
[[nodiscard]] inline Reply envelopeReply(const QByteArray& payload)
{
    return jsonReply("{\"success\":true,\"payload\":" + payload + "}");
}
[[nodiscard]] inline Reply htmlReply(QByteArray page)
{
    return Reply { 200, "text/html; charset=utf-8", std::move(page), false };
}
[[nodiscard]] inline QByteArray htmlEscaped(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

// A JSON object or array as compact text.
[[nodiscard]] QByteArray compact(const QJsonValue& value);

// The parameters of one request, read strictly: a parameter given twice (in the query, the form
// body or both), a number with anything but digits, or a text outside its pattern is a bad request.
// The first problem found is the one reported.
class Params {
public:
    Params(QList<std::pair<QString, QString>> fields, QString path)
        : m_fields(std::move(fields))
        , m_path(std::move(path))
    {
    }

    std::optional<qint64> integer(const QString& key, qint64 min, qint64 max, bool required = true);
    std::optional<bool> flag(const QString& key, bool required = true);
    std::optional<QString> text(const QString& key, const QRegularExpression& pattern, bool required = true);
    // A free text of at most maxLength characters with no control characters (but line breaks and
    // tabs in a multi-line text, such as a JSON document).
    std::optional<QString> freeText(const QString& key, int maxLength, bool required = true, bool multiline = false);

    [[nodiscard]] bool has(const QString& key) const;
    [[nodiscard]] const QString& path() const { return m_path; }
    [[nodiscard]] bool failed() const { return !m_error.isEmpty(); }
    [[nodiscard]] Reply errorReply() const { return refsvc::errorReply(400, m_error); }
    [[nodiscard]] const QString& errorMessage() const { return m_error; }
    void fail(const QString& message)
    {
        if (m_error.isEmpty())
            m_error = message;
    }

private:
    std::optional<QString> raw(const QString& key, bool required);

    QList<std::pair<QString, QString>> m_fields; // decoded names and values, in order
    QString m_path;
    QString m_error;
};

// Marker identifiers: hex addresses, and the client's own seasonal marker "S4NTA1", which the
// service simply does not know.
const QRegularExpression& hexPattern();
// Flight numbers and callsigns, empty or placeholders ("z.NO-…") included; the client prints a
// missing one as "(null)".
const QRegularExpression& designatorPattern();
const QRegularExpression& airlineCodePattern();
const QRegularExpression& airportCodePattern();

} // namespace refsvc
