#include "FormBody.h"

#include <QRegularExpression>
#include <QUrl>

namespace refsvc {

namespace {

QString formDecoded(QByteArray text)
{
    text.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

std::optional<QList<std::pair<QString, QString>>> urlEncodedFields(const QByteArray& body, QString* problem)
{
    QList<std::pair<QString, QString>> fields;
    for (const QByteArray& pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        const QString name = formDecoded(equals < 0 ? pair : pair.left(equals));
        if (name.isEmpty()) {
            *problem = QStringLiteral("Form field without a name");
            return std::nullopt;
        }
        fields.append({ name, equals < 0 ? QString() : formDecoded(pair.mid(equals + 1)) });
    }
    return fields;
}

std::optional<QList<std::pair<QString, QString>>> multipartFields(
    const QByteArray& boundary, const QByteArray& body, QString* problem)
{
    static const QRegularExpression nameOf(
        QStringLiteral("(?:^|;)\\s*name=\"([^\"]*)\""), QRegularExpression::CaseInsensitiveOption);
    const QByteArray delimiter = "--" + boundary;
    QList<std::pair<QString, QString>> fields;
    qsizetype at = body.indexOf(delimiter);
    if (at < 0) {
        *problem = QStringLiteral("Multipart body without its boundary");
        return std::nullopt;
    }
    while (true) {
        at += delimiter.size();
        if (body.mid(at, 2) == "--")
            return fields; // the closing delimiter
        if (body.mid(at, 2) != "\r\n")
            break;
        at += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", at);
        const qsizetype next = body.indexOf("\r\n" + delimiter, at);
        if (headersEnd < 0 || next < 0 || headersEnd > next)
            break;
        QString name;
        for (const QByteArray& line : body.mid(at, headersEnd - at).split('\n')) {
            const QByteArray header = line.trimmed();
            if (!header.toLower().startsWith("content-disposition:"))
                continue;
            const QRegularExpressionMatch match = nameOf.match(QString::fromUtf8(header.mid(20)));
            if (match.hasMatch())
                name = match.captured(1);
        }
        if (name.isEmpty()) {
            *problem = QStringLiteral("Multipart part without a name");
            return std::nullopt;
        }
        fields.append({ name, QString::fromUtf8(body.mid(headersEnd + 4, next - headersEnd - 4)) });
        at = next + 2;
    }
    *problem = QStringLiteral("Malformed multipart body");
    return std::nullopt;
}

} // namespace

std::optional<QList<std::pair<QString, QString>>> parseFormBody(
    const QByteArray& contentType, const QByteArray& body, QString* problem)
{
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    if (type == "application/x-www-form-urlencoded")
        return urlEncodedFields(body, problem);
    if (type == "multipart/form-data") {
        static const QRegularExpression boundaryOf(
            QStringLiteral("boundary=\"?([^\";]{1,70})\"?"), QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = boundaryOf.match(QString::fromLatin1(contentType));
        if (!match.hasMatch()) {
            *problem = QStringLiteral("Multipart body without a boundary");
            return std::nullopt;
        }
        return multipartFields(match.captured(1).toLatin1(), body, problem);
    }
    *problem = QStringLiteral("A form body is expected");
    return std::nullopt;
}

} // namespace refsvc
