#pragma once

#include "ReferenceService.h"
#include "ReferenceServiceProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

// Starts the reference service in-process on a free port over the small airports fixture, with a
// fixed clock, and fetches from it with a real HTTP client.
namespace refsvctest {

constexpr qint64 fixedNow = 1765650000; // 2025-12-13 18:20 UTC

inline QString fixtureAirports()
{
    return QStringLiteral(SKYVANE_FIXTURES_DIR "/ReferenceService/airports.json");
}

inline const refsvc::ReferenceData& fixtureData()
{
    static const refsvc::ReferenceData data = [] {
        refsvc::ReferenceData loaded;
        if (!loaded.loadAirports(fixtureAirports()))
            qFatal("airports fixture missing");
        return loaded;
    }();
    return data;
}

inline refsvc::ServiceOptions fixtureOptions(int aircraft = 1500, quint64 seed = 7)
{
    refsvc::ServiceOptions options;
    options.simulation.aircraftCount = aircraft;
    options.simulation.seed = seed;
    options.fixedTime = fixedNow;
    options.resourcesDir = QStringLiteral(SKYVANE_FIXTURES_DIR "/ReferenceService");
    return options;
}

struct Fetched {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QHash<QByteArray, QByteArray> headers;

    [[nodiscard]] QJsonDocument json() const { return QJsonDocument::fromJson(body); }
    [[nodiscard]] QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

inline Fetched fetch(QNetworkAccessManager& network, const QUrl& url, const QByteArray& method = "GET",
    const QByteArray& body = {}, const QByteArray& contentType = {})
{
    QNetworkRequest request(url);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = method == "POST" ? network.post(request, body) : network.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished() && !finished.wait(30000))
        qWarning("request timed out: %s", qPrintable(url.toString()));
    Fetched result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.error = reply->error();
    for (const auto& [name, value] : reply->rawHeaderPairs())
        result.headers.insert(name.toLower(), value);
    reply->deleteLater();
    return result;
}

// A form body of named text fields, as the application's request managers send them.
struct Form {
    QByteArray body;
    QByteArray contentType;
};

inline Form urlEncodedForm(const QList<std::pair<QString, QString>>& fields)
{
    Form form { {}, "application/x-www-form-urlencoded" };
    for (const auto& [name, value] : fields) {
        if (!form.body.isEmpty())
            form.body.append('&');
        form.body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return form;
}

inline Form multipartForm(const QList<std::pair<QString, QString>>& fields)
{
    const QByteArray boundary = "skyvane-test-boundary-7d1e";
    Form form { {}, "multipart/form-data; boundary=" + boundary };
    for (const auto& [name, value] : fields)
        form.body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name.toUtf8() + "\"\r\n\r\n"
            + value.toUtf8() + "\r\n";
    form.body += "--" + boundary + "--\r\n";
    return form;
}

// The arguments that give the service's executable the in-process fixture's world (the fixture
// airports, 1500 aircraft, seed 7, the fixed clock): replies must not depend on which process
// answers them.
inline QStringList fixtureWorldArguments()
{
    return { QStringLiteral("--aircraft"), QStringLiteral("1500"), QStringLiteral("--seed"), QStringLiteral("7"),
        QStringLiteral("--airports"), fixtureAirports(), QStringLiteral("--resources"),
        QStringLiteral(SKYVANE_FIXTURES_DIR "/ReferenceService"), QStringLiteral("--time"), QString::number(fixedNow) };
}

// Every row of a service's world poll, by hex address, whatever its class flag.
inline QJsonObject liveRows(QNetworkAccessManager& network, const refsvc::ReferenceService& service)
{
    const QUrl poll
        = service.baseUrl().resolved(QUrl(QStringLiteral("APPAPIv5/planeUpdate.php?FAA=1&ts=0&background=0")));
    const QJsonObject planes = fetch(network, poll).json().object().value(QStringLiteral("planes")).toObject();
    QJsonObject rows;
    for (const QJsonValue& group : planes) {
        const QJsonObject byHex = group.toObject();
        for (auto it = byHex.begin(); it != byHex.end(); ++it)
            rows.insert(it.key(), it.value());
    }
    return rows;
}

// Checks one positional row as the live-traffic model reads it; returns an empty text when it is
// well formed.
inline QString rowProblem(const QJsonArray& row, bool playback)
{
    if (row.size() != (playback ? 13 : 12))
        return QStringLiteral("row of %1 elements").arg(row.size());
    if (!row.at(0).isString() || row.at(0).toString().isEmpty())
        return QStringLiteral("type is not text");
    for (int index : { 1, 2, 3, 10, 11 }) {
        if (!row.at(index).isString() && !row.at(index).isNull())
            return QStringLiteral("element %1 is neither text nor null").arg(index);
    }
    for (int index : { 4, 5, 6, 7, 8, 9 }) {
        if (!row.at(index).isDouble())
            return QStringLiteral("element %1 is not a number").arg(index);
    }
    if (std::abs(row.at(4).toDouble()) > 90 || std::abs(row.at(5).toDouble()) > 180)
        return QStringLiteral("position out of range");
    for (int index : { 6, 7, 8, 9 }) {
        const double value = row.at(index).toDouble();
        if (value != std::floor(value) || value < 0)
            return QStringLiteral("element %1 is not a whole number").arg(index);
    }
    if (row.at(7).toDouble() >= 360)
        return QStringLiteral("heading out of range");
    if (playback && (!row.at(12).isDouble() || row.at(12).toDouble() <= 0))
        return QStringLiteral("flight identifier missing");
    return {};
}

} // namespace refsvctest
