#include <MenuAndAccount/TARNAlertKinds.h>

#include <Platform/UI/Localization.h>

#include <QRegularExpression>

namespace TARNAlertKind {

namespace {
// Letters without their accents, as a diacritic-insensitive comparison sees them.
QString withoutDiacritics(const QString& value)
{
    const QString decomposed = value.normalized(QString::NormalizationForm_KD);
    QString plain;
    plain.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_SpacingCombining
            && c.category() != QChar::Mark_Enclosing)
            plain.append(c);
    }
    return plain;
}
} // namespace

std::optional<QString> pattern(qint64 kind)
{
    switch (kind) {
    case kRegistration:
        return QStringLiteral("[A-Z0-9\\-]+");
    case kHexCode:
        return QStringLiteral("[A-Z0-9]{6}");
    case kSquawk:
        return QStringLiteral("[0-7]{1,4}");
    case kAirlineOrFlight:
        return QStringLiteral("([A-Z]{2,3}[0-9]([0-9A-Z]+)?)|([A-Z]{2,4})");
    default:
        return std::nullopt;
    }
}

bool valueMatchesKind(const QString& value, qint64 kind)
{
    if (value.isEmpty())
        return false;
    const std::optional<QString> kindPattern = pattern(kind);
    if (!kindPattern)
        return true;
    const QRegularExpression expression(
        QRegularExpression::anchoredPattern(*kindPattern), QRegularExpression::CaseInsensitiveOption);
    return expression.match(withoutDiacritics(value)).hasMatch();
}

QString doubtMessage(const QString& value, qint64 kind)
{
    switch (kind) {
    case kRegistration:
        return sv::stringWithFormat(
            sv::localizedString(
                "'%@' may be an invalid %@ value. If you set up an alert with this value it may not trigger!"),
            { value, sv::localizedString("reg") });
    case kHexCode:
        return sv::stringWithFormat(
            sv::localizedString(
                "'%@' may be an invalid hex value. If you set up an alert with this value it may not trigger!"),
            { value });
    case kSquawk:
        return sv::stringWithFormat(
            sv::localizedString(
                "'%@' may be an invalid squawk value. If you setup an alert with this value it may not trigger!"),
            { value });
    case kAirlineOrFlight:
        return sv::stringWithFormat(
            sv::localizedString("'%@' may be an invalid airline code or flight number. If you set up an "
                                "alert with this value it may not trigger!"),
            { value });
    default:
        return {};
    }
}

qint64 alertTypeForCategoryIndex(qint64 index)
{
    static constexpr std::array<qint64, kCategoryCount> kinds { kAirlineOrFlight, kAircraftType, kRegistration, kSquawk,
        kHexCode };
    return index >= 0 && index < kCategoryCount ? kinds[std::size_t(index)] : 0;
}

int categoryIndexForAlertType(qint64 kind)
{
    static constexpr std::array<int, 6> indexes { 2, 0, 4, 3, 1, 0 };
    return kind >= 0 && kind < qint64(indexes.size()) ? indexes[std::size_t(kind)] : 0;
}

qint64 sectionToNumberTranslation(int section)
{
    switch (section) {
    case 0:
        return kSquawk;
    case 1:
        return kAircraftType;
    case 2:
        return kAirlineOrFlight;
    case 4:
        return kHexCode;
    default:
        return kRegistration;
    }
}

QString sectionTitle(int section)
{
    switch (section) {
    case 0:
        return sv::localizedString("Squawk");
    case 1:
        return sv::localizedString("Aircraft Type");
    case 2:
        return sv::localizedString("Airline / Flight No");
    case 3:
        return sv::localizedString("Registration");
    case 4:
        return sv::localizedString("Hex Code");
    default:
        return {};
    }
}

} // namespace TARNAlertKind
