#pragma once

#include <QString>

// The order in which the lists sort texts: texts of plain ASCII by character code (digits
// before capitals, capitals before small letters, a prefix before the longer text), any other
// pair by its canonical composition, so that canonically equivalent texts are equal. A total
// order: sorting with it never depends on how the sort visits the elements.
namespace TextOrder {

// The form a text is compared in; make it once per element before sorting many.
[[nodiscard]] QString sortKey(const QString& text);
// Compares two sort keys: negative, zero or positive.
[[nodiscard]] int compareKeys(const QString& a, const QString& b);
[[nodiscard]] inline bool lessKeys(const QString& a, const QString& b)
{
    return compareKeys(a, b) < 0;
}
// Compares two texts as they are (makes their keys on the way).
[[nodiscard]] bool less(const QString& a, const QString& b);

} // namespace TextOrder
