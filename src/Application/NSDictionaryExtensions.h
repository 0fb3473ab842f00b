#pragma once

#include <QStringList>
#include <QVariantMap>

// The keys that only one of the two dictionaries has; keys in both are not reported,
// whatever their values. Each key appears once.
[[nodiscard]] QStringList diffKeys(const QVariantMap& receiver, const QVariantMap& other);

// A copy whose nested dictionaries and arrays are copies too, so that changing the result
// never changes the original.
[[nodiscard]] QVariantMap mutableDeepCopy(const QVariantMap& receiver);
