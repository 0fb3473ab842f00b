#pragma once

// Texts that repeat over thousands of aircraft (type codes, flag keys, marker types), each kept
// once for the life of the process and named by a small number: a marker holds four bytes
// for each of them instead of a text, and a row's field is compared with the stored one
// without a reference count touched. Number 0 is the null text.
//
// Thread-safe: texts are added under a lock; a text, once added, never moves or changes, so a
// number handed on through the marker collection's queue is read without one.

#include <QString>

#include <cstdint>
#include <string_view>

class TARNTextTable {
public:
    using Id = uint32_t;
    static constexpr Id kNull = 0;

    // The number of the text, adding it on first sight; a view whose data() is null is the
    // null text. The empty text is a text of its own, apart from the null one.
    [[nodiscard]] static Id intern(std::string_view utf8);
    [[nodiscard]] static Id intern(const QString& text);

    [[nodiscard]] static const QString& text(Id id);
    // The text read as a whole number (QString::toInt: 0 when it is none), worked out once
    // when the text is added: flag keys are read as numbers by every filter test.
    [[nodiscard]] static int32_t number(Id id);
    [[nodiscard]] static std::string_view utf8(Id id);
    // Whether the numbered text is the row's field: both null, or the same bytes.
    [[nodiscard]] static bool equals(Id id, std::string_view utf8);
};
