#include <Application/NSDictionaryExtensions.h>

namespace {

QVariant deepCopied(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return mutableDeepCopy(value.toMap());
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList copy;
        for (const QVariant& element : value.toList())
            copy.append(deepCopied(element));
        return copy;
    }
    return value;
}

} // namespace

QStringList diffKeys(const QVariantMap& receiver, const QVariantMap& other)
{
    QStringList keys;
    for (auto it = receiver.keyBegin(); it != receiver.keyEnd(); ++it) {
        if (!other.contains(*it))
            keys.append(*it);
    }
    for (auto it = other.keyBegin(); it != other.keyEnd(); ++it) {
        if (!receiver.contains(*it))
            keys.append(*it);
    }
    return keys;
}

QVariantMap mutableDeepCopy(const QVariantMap& receiver)
{
    QVariantMap copy;
    for (auto it = receiver.cbegin(); it != receiver.cend(); ++it)
        copy.insert(it.key(), deepCopied(it.value()));
    return copy;
}
