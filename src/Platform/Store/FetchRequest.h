#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

namespace sv {

class ManagedObject;

// A test of one object, written in C++ rather than parsed from text, so that no value a user
// typed can change what is asked. Combine with &&, || and !.
class Predicate {
public:
    using Test = std::function<bool(const ManagedObject&)>;

    // Matches every object.
    Predicate() = default;
    Predicate(Test test); // NOLINT: a lambda reads naturally as a predicate

    // A test written against an entity class: Predicate::of<TARNAlert>([](const TARNAlert& a) { … }).
    template <typename T> static Predicate of(std::function<bool(const T&)> test)
    {
        return Predicate([test = std::move(test)](const ManagedObject& object) {
            const T* typed = dynamic_cast<const T*>(&object);
            return typed && test(*typed);
        });
    }
    // key == value, numbers compared as numbers; a nil value matches a nil attribute.
    static Predicate keyEquals(const QString& key, const QVariant& value);

    [[nodiscard]] bool evaluate(const ManagedObject& object) const { return !m_test || m_test(object); }

    friend Predicate operator&&(Predicate a, Predicate b);
    friend Predicate operator||(Predicate a, Predicate b);
    friend Predicate operator!(Predicate a);

private:
    Test m_test;
};

struct SortDescriptor {
    QString key;
    bool ascending = true;
};

struct FetchRequest {
    QString entityName;
    Predicate predicate = {};
    // Applied in turn; nil sorts before any value when ascending.
    std::vector<SortDescriptor> sortDescriptors = {};
    // 0: no limit.
    int fetchLimit = 0;
};

// Orders two attribute values the way a sort descriptor does (numbers numerically, text
// literally, nil first): negative, zero or positive.
[[nodiscard]] int compareValues(const QVariant& a, const QVariant& b);
[[nodiscard]] bool valuesEqual(const QVariant& a, const QVariant& b);

} // namespace sv
