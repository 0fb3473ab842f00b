#include <Platform/Http/HTTPURLResponse.h>

#include <QFileInfo>
#include <QRegularExpression>

namespace sv {

HTTPURLResponse::HTTPURLResponse(QUrl url, int statusCode, HeaderList headers)
    : m_url(std::move(url))
    , m_statusCode(statusCode)
    , m_headers(std::move(headers))
{
}

QVariantMap HTTPURLResponse::allHeaderFields() const
{
    QVariantMap fields;
    for (const auto& [name, value] : m_headers) {
        const QString key = QString::fromLatin1(name);
        const QString text = QString::fromUtf8(value);
        auto it = fields.find(key);
        if (it == fields.end())
            fields.insert(key, text);
        else
            *it = it->toString() + QStringLiteral(", ") + text;
    }
    return fields;
}

QString HTTPURLResponse::valueForHTTPHeaderField(const QString& name) const
{
    QStringList values;
    for (const auto& [field, value] : m_headers) {
        if (QString::fromLatin1(field).compare(name, Qt::CaseInsensitive) == 0)
            values << QString::fromUtf8(value);
    }
    return values.isEmpty() ? QString() : values.join(QStringLiteral(", "));
}

QString HTTPURLResponse::mimeType() const
{
    const QString type = valueForHTTPHeaderField(QStringLiteral("Content-Type"));
    return type.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
}

QString HTTPURLResponse::suggestedFilename() const
{
    static const QRegularExpression filenamePattern(
        QStringLiteral("filename\\s*=\\s*\"?([^\";]+)\"?"), QRegularExpression::CaseInsensitiveOption);
    const auto match = filenamePattern.match(valueForHTTPHeaderField(QStringLiteral("Content-Disposition")));
    // Only the last component: a server must not steer the file out of its folder.
    QString name = QFileInfo(match.hasMatch() ? match.captured(1).trimmed() : m_url.fileName()).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("Unknown");
    return name;
}

} // namespace sv
