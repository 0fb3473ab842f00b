#include "NotificationPayload.h"

#include <Platform/Foundation/Values.h>
#include <Platform/UI/Localization.h>

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace NotificationPayload {

namespace {

QVariantMap alertOfPayload(const QVariantMap& payload)
{
    return payload.value(QStringLiteral("aps")).toMap().value(QStringLiteral("alert")).toMap();
}

// "loc-args" as texts: numbers printed, anything else left out.
QStringList locArgs(const QVariantMap& payload)
{
    QStringList arguments;
    for (const QVariant& argument : alertOfPayload(payload).value(QStringLiteral("loc-args")).toList()) {
        const QString text = sv::stringValue(argument);
        if (!text.isNull())
            arguments.append(text);
    }
    return arguments;
}

} // namespace

QString textOf(const QVariant& value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QString messageText(const QVariantMap& payload)
{
    const QString key = textOf(alertOfPayload(payload).value(QStringLiteral("loc-key")));
    // The key comes from outside: its text is looked up, then only "%@" and "%n$@" take the
    // arguments the payload gave (at most three), never anything a printf format would read.
    const QString format = key.isEmpty() ? QString() : sv::localizedString(key.toUtf8().constData());
    const QStringList arguments = locArgs(payload);
    return sv::stringWithFormat(format, arguments.size() < 2 ? arguments.mid(0, 1) : arguments.mid(0, 3));
}

QString notFoundPageURLText(const QVariantMap& payload)
{
    const QString page = textOf(payload.value(QStringLiteral("custom")).toMap().value(QStringLiteral("notfound")));
    if (page.isEmpty())
        return {};
    const QStringList arguments = locArgs(payload);
    const QString flight = arguments.isEmpty() ? QString() : arguments.constFirst();
    if (flight.isEmpty())
        return page;
    QUrl url(page, QUrl::StrictMode);
    if (!url.isValid())
        return page;
    // The flight number joins the page's own query, encoded as a value.
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("flightno"), QString::fromLatin1(QUrl::toPercentEncoding(flight)));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

} // namespace NotificationPayload
