#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace refsvc {

// The fields of a form POST's body, names and values decoded, in order: an
// "application/x-www-form-urlencoded" body ('+' is a space) or a "multipart/form-data" one (parts
// with a "name" in their Content-Disposition; a part's body is its value, as UTF-8). Anything else,
// or a malformed body, gives nothing and says why.
[[nodiscard]] std::optional<QList<std::pair<QString, QString>>> parseFormBody(
    const QByteArray& contentType, const QByteArray& body, QString* problem);

} // namespace refsvc
