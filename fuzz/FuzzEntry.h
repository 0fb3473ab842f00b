#pragma once

// Every fuzz target defines this one entry. libFuzzer calls it with generated inputs; in the
// ordinary build a replay program calls it with each file of the target's corpus, so the
// corpus and every crash found so far run as plain tests.

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QVariant>

#include <utility>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The input as the web API's envelope hands a payload on: parsed JSON, or nothing when it does
// not parse.
inline QVariant json(const uint8_t* data, size_t size)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes(data, size), &error);
    return error.error == QJsonParseError::NoError ? document.toVariant() : QVariant();
}

// Targets fed two inputs at once (a term and a reply, a reply and its delta) take them from one
// file, cut at the first line "@@"; the second part is empty when there is no such line.
inline std::pair<QByteArray, QByteArray> split(const uint8_t* data, size_t size)
{
    const QByteArray input = bytes(data, size);
    const qsizetype cut = input.indexOf("\n@@\n");
    if (cut < 0)
        return { input, QByteArray() };
    return { input.left(cut), input.mid(cut + 4) };
}

// The application object some readers need (the store reaches the main queue through it); the
// replay program of the ordinary build already has one.
inline void needsApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = { name, nullptr };
    static QCoreApplication application(argc, argv);
}

// Warnings about skipped rows are expected by the million here and would only slow the run.
inline void quietLogs()
{
    static const bool once = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
        return true;
    }();
    (void)once;
}

} // namespace fuzz
