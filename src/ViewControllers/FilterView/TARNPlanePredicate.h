#pragma once

// The user's active filters as one test over an aircraft marker: typed comparisons of its
// numbers, case-insensitive containment in its texts, alternatives within a kind and every
// kind required. Built once whenever the filters change, then evaluated for every aircraft
// of every poll without allocating. Nothing here is parsed from text, so a term the user
// typed is only ever a term: it cannot change what the filter asks.
//
// A predicate is immutable once built and may be evaluated on any thread at once; the
// aircraft's fields must be read where the marker collection allows (its collection queue).

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

class TARNPlane;

class TARNPlanePredicate {
public:
    // The texts of an aircraft a containment may look in.
    enum class TextField : uint8_t { Fltno = 1, Callsign = 2, Type = 4, Route = 8, Squawk = 16 };
    enum class NumberField : uint8_t { Altitude, Speed };

    // One filter: every range holds, the aircraft's visibility flag is none of the excluded
    // ones, and in every group at least one containment holds.
    class Clause {
    public:
        // Both ends included.
        void requireRange(NumberField field, double lower, double upper);
        void excludeVisFlag(int32_t flag);
        // Starts a group of alternatives; the containments added next belong to it.
        void beginGroup();
        // The term in any of `fields` (a combination of TextField bits), ignoring case. An empty
        // term is in no text.
        void addContainment(uint8_t fields, const QString& term);

        [[nodiscard]] bool isEmpty() const { return m_ranges.empty() && m_excluded.empty() && m_groupEnds.empty(); }
        [[nodiscard]] QString description() const;

    private:
        friend class TARNPlanePredicate;
        struct Range {
            NumberField field;
            double lower;
            double upper;
        };
        struct Containment {
            uint8_t fields;
            QString folded;
            bool ascii;
        };
        std::vector<Range> m_ranges;
        std::vector<int32_t> m_excluded;
        std::vector<Containment> m_containments;
        // The containments of group g are [end of g − 1, end of g).
        std::vector<uint32_t> m_groupEnds;
    };

    // Matches an aircraft that satisfies any of the clauses; none matches no aircraft.
    explicit TARNPlanePredicate(std::vector<Clause> clauses);

    [[nodiscard]] bool evaluate(const TARNPlane& plane) const;
    [[nodiscard]] const std::vector<Clause>& clauses() const { return m_clauses; }
    // The test in words, for the log: "(altitude >= 0 AND …) OR (…)".
    [[nodiscard]] QString description() const;

    // Case-insensitive containment of a term already folded by foldTerm().
    [[nodiscard]] static bool containsFolded(QStringView text, QStringView foldedTerm, bool asciiTerm);
    [[nodiscard]] static QString foldTerm(const QString& term);

private:
    std::vector<Clause> m_clauses;
};

using TARNPlanePredicatePtr = std::shared_ptr<const TARNPlanePredicate>;
