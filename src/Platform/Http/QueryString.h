#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace sv {

// Percent-encodes every byte of the UTF-8 form outside RFC 3986's unreserved set
// (letters, digits, "-", ".", "_", "~"), so that "&", "=", "+" and spaces inside a key or a
// value can never split or change a query.
[[nodiscard]] QString percentEncoded(const QString& text);

// key=value pairs joined by "&", in the map's order. Keys and text values are percent-encoded;
// numbers are printed in decimal, Booleans as 1 or 0; parameters without a value are left out.
[[nodiscard]] QString queryString(const QVariantMap& parameters);

// Appends a query to a URL text: after "?" when it has none yet, else after "&".
[[nodiscard]] QString urlStringByAppendingQuery(const QString& url, const QString& query);

} // namespace sv
