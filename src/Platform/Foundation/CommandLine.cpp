#include <Platform/Foundation/CommandLine.h>

namespace sv {

std::optional<QString> commandLineOptionValue(const QStringList& arguments, const QString& name)
{
    std::optional<QString> value;
    const QString flag = QStringLiteral("--") + name;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == flag && i + 1 < arguments.size())
            value = arguments[++i];
        else if (arguments[i].startsWith(flag + QLatin1Char('=')))
            value = arguments[i].mid(flag.size() + 1);
    }
    return value;
}

} // namespace sv
