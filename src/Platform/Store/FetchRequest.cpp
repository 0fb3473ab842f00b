#include <Platform/Store/FetchRequest.h>

#include <Platform/Store/ManagedObject.h>

#include <Platform/Foundation/Values.h>

#include <QDateTime>

namespace sv {

Predicate::Predicate(Test test)
    : m_test(std::move(test))
{
}

Predicate Predicate::keyEquals(const QString& key, const QVariant& value)
{
    return Predicate([key, value](const ManagedObject& object) { return valuesEqual(object.valueForKey(key), value); });
}

Predicate operator&&(Predicate a, Predicate b)
{
    return Predicate([a = std::move(a), b = std::move(b)](
                         const ManagedObject& object) { return a.evaluate(object) && b.evaluate(object); });
}

Predicate operator||(Predicate a, Predicate b)
{
    return Predicate([a = std::move(a), b = std::move(b)](
                         const ManagedObject& object) { return a.evaluate(object) || b.evaluate(object); });
}

Predicate operator!(Predicate a)
{
    return Predicate([a = std::move(a)](const ManagedObject& object) { return !a.evaluate(object); });
}

namespace {

bool isTime(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QDateTime;
}

template <typename T> int threeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

int compareValues(const QVariant& a, const QVariant& b)
{
    const bool aNil = isNil(a);
    const bool bNil = isNil(b);
    if (aNil || bNil)
        return aNil == bNil ? 0 : (aNil ? -1 : 1);
    if (isNumber(a) && isNumber(b)) {
        const bool integral = a.metaType().id() != QMetaType::Double && a.metaType().id() != QMetaType::Float
            && b.metaType().id() != QMetaType::Double && b.metaType().id() != QMetaType::Float;
        return integral ? threeWay(integerValue(a), integerValue(b)) : threeWay(doubleValue(a), doubleValue(b));
    }
    if (isTime(a) && isTime(b))
        return threeWay(a.toDateTime(), b.toDateTime());
    if (a.metaType().id() == QMetaType::QByteArray && b.metaType().id() == QMetaType::QByteArray)
        return threeWay(a.toByteArray(), b.toByteArray());
    return QString::compare(a.toString(), b.toString());
}

bool valuesEqual(const QVariant& a, const QVariant& b)
{
    if (isNil(a) || isNil(b))
        return isNil(a) && isNil(b);
    if (isNumber(a) != isNumber(b))
        return false;
    return compareValues(a, b) == 0;
}

} // namespace sv
