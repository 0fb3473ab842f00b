#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace sv {

// Percent-encodes every byte of the UTF-8 form outside RFC 3986's unreserved set
// (letters, digits, "-", ".", "_", "~"), so that "&", "=", "+" and spaces inside a key or a
// value can never split or change a query.
[[nodiscard]] QString percentEncoded(const QString& text);

// key=value pairs joined by "&", in the map's order. Numbers are printed in decimal (the
// shortest form that reads back the same), Booleans as 1 or 0, and every key and value is
// then percent-encoded; parameters without a value are left out.
[[nodiscard]] QString queryString(const QVariantMap& parameters);

// Appends a query to a URL text: after "?" when it has none yet, else after "&".
[[nodiscard]] QString urlStringByAppendingQuery(const QString& url, const QString& query);

} // namespace sv
