#include <ViewControllers/PlaneDetailView/DetailActivityProvider.h>

#include <Application/StringUtilities.h>
#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <ViewControllers/PlaneDetailView/PlaneIdentifiers.h>

#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/Localization.h>

#include <QUrl>

namespace {

constexpr const char* kShareHandle = "@SkyvaneApp";

std::optional<QString> present(const QString& text)
{
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

// The English sentence with the handle or host name appended is the string table's key.
QString localized(const QString& english)
{
    const QByteArray key = english.toUtf8();
    return sv::localizedString(key.constData());
}

enum class Wording { Twitter, WebSite, None };

Wording wordingForActivityType(const QString& activityType)
{
    if (activityType == sv::ActivityType::PostToTwitter)
        return Wording::Twitter;
    if (activityType == sv::ActivityType::PostToFacebook || activityType == sv::ActivityType::Mail)
        return Wording::WebSite;
    return Wording::None;
}

} // namespace

DetailActivityProvider::DetailActivityProvider(std::shared_ptr<TARNAnnotation> placeholderItem)
    : sv::ActivityItemProvider(QVariant(QString()))
    , m_annotation(std::move(placeholderItem))
{
}

QString DetailActivityProvider::shareHandle()
{
    return QString::fromLatin1(kShareHandle);
}

QString DetailActivityProvider::webHostName()
{
    return QUrl(sv::ServiceConfiguration::shared().websiteURL()).host();
}

DetailActivityProvider::Subject DetailActivityProvider::subject() const
{
    Subject subject;
    if (!m_annotation)
        return subject;
    TARNQuadTreeManager::sharedInstance().performWithMarkers([&] {
        if (const auto* plane = dynamic_cast<const TARNPlane*>(m_annotation.get())) {
            subject.kind = Subject::Kind::Aircraft;
            subject.first = plane->reg();
            subject.second = plane->fltno();
            subject.third = plane->callsign();
            subject.fourth = plane->adshex();
        } else if (const auto* airport = dynamic_cast<const TARNAirport*>(m_annotation.get())) {
            subject.kind = Subject::Kind::Airport;
            subject.first = airport->name();
            subject.second = airport->formattedCode();
        }
    });
    return subject;
}

std::optional<QString> DetailActivityProvider::textForActivityType(const QString& activityType) const
{
    return textForSubject(subject(), activityType, shareHandle(), webHostName());
}

QVariant DetailActivityProvider::itemForActivityType(const QString& activityType)
{
    const auto text = textForActivityType(activityType);
    return text ? QVariant(*text) : QVariant();
}

std::optional<QString> DetailActivityProvider::textForSubject(
    const Subject& subject, const QString& activityType, const QString& handle, const QString& hostName)
{
    const Wording wording = wordingForActivityType(activityType);
    const QString ending = wording == Wording::Twitter ? handle : hostName;
    switch (subject.kind) {
    case Subject::Kind::Aircraft: {
        const QString reg = subject.first, fltno = subject.second, callsign = subject.third, adshex = subject.fourth;
        // Placeholder registrations and callsigns are no identifiers.
        const auto shownReg = PlaneIdentifiers::registration(reg);
        const auto shownCallsign = PlaneIdentifiers::callsign(callsign);
        const QString first = firstNonEmptyString(QString(), { shownReg, present(fltno), shownCallsign });
        const QString second = firstNonEmptyString(QString(), { present(fltno), shownCallsign, present(adshex) });
        if (first.isEmpty())
            return localized(QStringLiteral("Flight Tracking with ") + hostName + QStringLiteral("!"));
        if (wording == Wording::None)
            return std::nullopt;
        if (second.isEmpty())
            return sv::stringWithFormat(localized(QStringLiteral("Tracking %@ using ") + ending), { first });
        return sv::stringWithFormat(localized(QStringLiteral("Tracking %@ (%@) using ") + ending), { first, second });
    }
    case Subject::Kind::Airport: {
        const QString name = subject.first, code = subject.second;
        if (name.isNull())
            return localized(QStringLiteral("Tracking arrivals and departures with ") + hostName);
        if (wording == Wording::None)
            return std::nullopt;
        if (code.isNull())
            return sv::stringWithFormat(localized(QStringLiteral("Tracking flights to %@ using ") + ending), { name });
        return sv::stringWithFormat(
            localized(QStringLiteral("Tracking flights to %@ (%@) using ") + ending), { name, code });
    }
    case Subject::Kind::None:
        break;
    }
    return std::nullopt;
}
