#pragma once

// Every fuzz target defines this one entry. libFuzzer calls it with generated inputs; in the
// ordinary build a replay program calls it with each file of the target's corpus, so the
// corpus and every crash found so far run as plain tests.

#include <QByteArray>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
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
