#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace sv {

// The value of "--name value" or "--name=value" among the arguments; the last one given wins.
[[nodiscard]] std::optional<QString> commandLineOptionValue(const QStringList& arguments, const QString& name);

} // namespace sv
