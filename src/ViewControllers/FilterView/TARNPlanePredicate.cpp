#include <ViewControllers/FilterView/TARNPlanePredicate.h>

#include <Application/StringUtilities.h>
#include <LiveTraffic/TARNPlane.h>

#include <QStringList>

#include <array>
#include <bit>

namespace {

constexpr int kTextFieldCount = 5;

// An aircraft's text as it sits in the marker, or widened into the buffer; nothing is allocated
// for the short ASCII texts nearly every field holds.
QStringView textOf(const TARNPlane& plane, int index, TARNPlane::TextBuffer& buffer)
{
    switch (index) {
    case 0:
        return plane.fltnoView(buffer);
    case 1:
        return plane.callsignView(buffer);
    case 2:
        return plane.typeView();
    case 3:
        return plane.routeView(buffer);
    default:
        return plane.squawkView(buffer);
    }
}

QString fieldName(int index)
{
    static const std::array<QString, kTextFieldCount> names { QStringLiteral("fltno"), QStringLiteral("callsign"),
        QStringLiteral("type"), QStringLiteral("route"), QStringLiteral("squawk") };
    return names[size_t(index)];
}

QString quoted(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

void TARNPlanePredicate::Clause::requireRange(NumberField field, double lower, double upper)
{
    m_ranges.push_back({ field, lower, upper });
}

void TARNPlanePredicate::Clause::excludeVisFlag(int32_t flag)
{
    m_excluded.push_back(flag);
}

void TARNPlanePredicate::Clause::beginGroup()
{
    m_groupEnds.push_back(uint32_t(m_containments.size()));
}

void TARNPlanePredicate::Clause::addContainment(uint8_t fields, const QString& term)
{
    if (m_groupEnds.empty())
        beginGroup();
    const QString folded = foldTerm(term);
    bool ascii = true;
    for (QChar c : folded)
        ascii = ascii && c.unicode() < 0x80;
    m_containments.push_back({ fields, folded, ascii });
    m_groupEnds.back() = uint32_t(m_containments.size());
}

QString TARNPlanePredicate::Clause::description() const
{
    QStringList parts;
    for (const Range& range : m_ranges) {
        const QString name
            = range.field == NumberField::Altitude ? QStringLiteral("altitude") : QStringLiteral("speed");
        parts << QStringLiteral("%1 >= %2 AND %1 <= %3")
                     .arg(name, QString::number(range.lower, 'f', 6), QString::number(range.upper, 'f', 6));
    }
    for (int32_t flag : m_excluded)
        parts << QStringLiteral("visFlag != %1").arg(flag);
    uint32_t begin = 0;
    for (uint32_t end : m_groupEnds) {
        QStringList alternatives;
        for (uint32_t i = begin; i < end; ++i) {
            const Containment& containment = m_containments[i];
            QStringList fields;
            for (int index = 0; index < kTextFieldCount; ++index) {
                if (containment.fields & (1u << index))
                    fields << QStringLiteral("%1 CONTAINS[c] %2").arg(fieldName(index), quoted(containment.folded));
            }
            alternatives << fields.join(QStringLiteral(" OR "));
        }
        parts << QLatin1Char('(') + alternatives.join(QStringLiteral(" OR ")) + QLatin1Char(')');
        begin = end;
    }
    return parts.join(QStringLiteral(" AND "));
}

TARNPlanePredicate::TARNPlanePredicate(std::vector<Clause> clauses)
    : m_clauses(std::move(clauses))
{
}

bool TARNPlanePredicate::evaluate(const TARNPlane& plane) const
{
    for (const Clause& clause : m_clauses) {
        bool holds = true;
        for (const Clause::Range& range : clause.m_ranges) {
            const double value = range.field == NumberField::Altitude ? plane.altitude() : plane.speed();
            if (!(value >= range.lower && value <= range.upper)) {
                holds = false;
                break;
            }
        }
        if (holds && !clause.m_excluded.empty()) {
            const int32_t flag = plane.visFlag();
            for (int32_t excluded : clause.m_excluded)
                holds = holds && flag != excluded;
        }
        uint32_t begin = 0;
        TARNPlane::TextBuffer buffer;
        for (auto end = clause.m_groupEnds.cbegin(); holds && end != clause.m_groupEnds.cend(); ++end) {
            bool any = false;
            for (uint32_t i = begin; !any && i < *end; ++i) {
                const Clause::Containment& containment = clause.m_containments[i];
                for (uint8_t fields = containment.fields; !any && fields; fields &= uint8_t(fields - 1)) {
                    const int index = std::countr_zero(fields);
                    if (index < kTextFieldCount)
                        any = containsFolded(textOf(plane, index, buffer), containment.folded, containment.ascii);
                }
            }
            holds = any;
            begin = *end;
        }
        if (holds)
            return true;
    }
    return false;
}

QString TARNPlanePredicate::description() const
{
    if (m_clauses.empty())
        return QStringLiteral("FALSEPREDICATE");
    QStringList clauses;
    for (const Clause& clause : m_clauses)
        clauses << QLatin1Char('(') + clause.description() + QLatin1Char(')');
    return clauses.join(QStringLiteral(" OR "));
}

QString TARNPlanePredicate::foldTerm(const QString& term)
{
    return term.toCaseFolded();
}

bool TARNPlanePredicate::containsFolded(QStringView text, QStringView foldedTerm, bool asciiTerm)
{
    if (foldedTerm.isEmpty())
        return false;
    if (!asciiTerm)
        return text.contains(foldedTerm, Qt::CaseInsensitive);
    return indexOfIgnoringCase(text, foldedTerm) >= 0;
}
