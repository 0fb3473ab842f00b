#include <ViewControllers/FilterView/TARNFilterDataManager.h>

#include <ViewControllers/FilterView/FilterLogging.h>

#include <Application/TARNCoreDataManager.h>
#include <Application/TARNFilter.h>
#include <Application/TARNFilterDetail.h>
#include <LiveTraffic/TARNMarkerKinds.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Store/ManagedObjectContext.h>
#include <Platform/UI/Control.h>
#include <Platform/UI/Image.h>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextOption>

#include <algorithm>
#include <array>

namespace {

using Text = TARNPlanePredicate::TextField;

constexpr QSize kIconSize(30, 30);
constexpr double kBadgeMinimumSide = 14;
constexpr double kBadgeTextMargin = 5;
constexpr int kBadgeFontPixels = 11;
const QColor kBadgeColour(253, 99, 111);

// A stored limit as the comparison sees it: the fraction times the scale in single precision,
// then to six decimals, as the limits were always written.
double scaledLimit(const QVariant& fraction, float scale)
{
    const float product = fraction.toFloat() * scale;
    return QString::number(double(product), 'f', 6).toDouble();
}

// The route text an airport's code must appear as: at the end of the route for arrivals,
// at its start for departures, anywhere for both.
QString routeTerm(const QString& code, const QVariant& airportType)
{
    if (code.isEmpty())
        return {};
    switch (airportType.toInt()) {
    case 1:
        return code + QLatin1Char('-');
    case 0:
        return QLatin1Char('-') + code;
    default:
        return code;
    }
}

// The visibility flags a source mask excludes, in the order the source rows are listed.
std::vector<int32_t> excludedVisFlags(int mask)
{
    std::vector<int32_t> flags;
    if (mask < 1)
        return flags;
    if (mask & TARNFilterSourceADSB)
        flags.push_back(visFlagNumber(TARNVisFlag::adsb));
    if (mask & TARNFilterSourceFAA)
        flags.push_back(visFlagNumber(TARNVisFlag::faa));
    if (mask & TARNFilterSourceMLAT)
        flags.push_back(visFlagNumber(TARNVisFlag::mlat));
    if (mask & TARNFilterSourceFLARM)
        flags.push_back(visFlagNumber(TARNVisFlag::flarm));
    if (mask & TARNFilterSourceEstimated)
        flags.push_back(visFlagNumber(TARNVisFlag::estimated));
    return flags;
}

sv::ManagedObjectContext* applicationContext()
{
    return TARNCoreDataManager::sharedInstance().managedObjectContext();
}

} // namespace

TARNFilterDataManager& TARNFilterDataManager::sharedInstance()
{
    static std::once_flag once;
    static TARNFilterDataManager* engine = nullptr;
    std::call_once(once, [] {
        engine = new TARNFilterDataManager(applicationContext, TARNQuadTreeManager::sharedInstance());
        sv::DispatchQueue::main().async([] { engine->recacheFilters(); });
    });
    return *engine;
}

TARNFilterDataManager::TARNFilterDataManager(ContextProvider context, TARNQuadTreeManager& quadTree)
    : m_context(std::move(context))
    , m_quadTree(quadTree)
{
}

std::optional<TARNFilterDataManager::Filters> TARNFilterDataManager::filtersIncludingInactive(
    bool includeInactive) const
{
    sv::ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return std::nullopt;
    sv::FetchRequest request { TARNFilter::entityName() };
    request.sortDescriptors = { { QStringLiteral("sortOrder"), true }, { QStringLiteral("filterName"), true } };
    if (!includeInactive)
        request.predicate = sv::Predicate::keyEquals(QStringLiteral("filterActive"), true);
    std::optional<sv::StoreError> error;
    const auto objects = context->executeFetchRequest(request, &error);
    if (error)
        return std::nullopt;
    Filters filters;
    filters.reserve(objects.size());
    for (const auto& object : objects) {
        if (auto filter = std::dynamic_pointer_cast<TARNFilter>(object))
            filters.push_back(std::move(filter));
    }
    return filters;
}

TARNPlanePredicatePtr TARNFilterDataManager::predicateForFilter(const TARNFilter& filter)
{
    TARNPlanePredicate::Clause clause;
    // Terms of one kind are alternatives; the kinds are joined after the ranges and sources.
    struct Term {
        uint8_t fields;
        QString text;
    };
    std::array<std::vector<Term>, 4> groups;
    for (const auto& detail : filter.childFilter()) {
        // A detail without a kind is no condition at all, like one of an unknown kind.
        const QVariant kindValue = detail->filterDetailType();
        if (!kindValue.isValid())
            continue;
        const int kind = kindValue.toInt();
        switch (TARNFilterDetailType(kind)) {
        case TARNFilterDetailType::Airline:
            groups[0].push_back({ uint8_t(uint8_t(Text::Fltno) | uint8_t(Text::Callsign)), detail->filterDetail() });
            break;
        case TARNFilterDetailType::AircraftType:
            groups[1].push_back({ uint8_t(Text::Type), detail->filterDetail() });
            break;
        case TARNFilterDetailType::Airport:
            groups[2].push_back(
                { uint8_t(Text::Route), routeTerm(detail->filterDetail(), detail->filterAirportType()) });
            break;
        case TARNFilterDetailType::Squawk:
            groups[3].push_back({ uint8_t(Text::Squawk), detail->filterDetail() });
            break;
        case TARNFilterDetailType::Altitude:
            clause.requireRange(TARNPlanePredicate::NumberField::Altitude,
                scaledLimit(detail->filterLowerLimit(), float(kAltitudeScale)),
                scaledLimit(detail->filterUpperLimit(), float(kAltitudeScale)));
            break;
        case TARNFilterDetailType::Speed:
            clause.requireRange(TARNPlanePredicate::NumberField::Speed,
                scaledLimit(detail->filterLowerLimit(), float(kSpeedScale)),
                scaledLimit(detail->filterUpperLimit(), float(kSpeedScale)));
            break;
        case TARNFilterDetailType::Source:
            for (int32_t flag : excludedVisFlags(detail->filterSource().toInt()))
                clause.excludeVisFlag(flag);
            break;
        default:
            break;
        }
    }
    for (const auto& group : groups) {
        if (group.empty())
            continue;
        clause.beginGroup();
        for (const Term& term : group)
            clause.addContainment(term.fields, term.text);
    }
    if (clause.isEmpty())
        return nullptr;
    return std::make_shared<const TARNPlanePredicate>(std::vector<TARNPlanePredicate::Clause> { std::move(clause) });
}

void TARNFilterDataManager::recacheFilters()
{
    const std::optional<Filters> active = filtersIncludingInactive(false);
    if (!active) {
        qCWarning(lcFilters) << "Could not read the stored filters; the map keeps the filters it had";
    } else if (active->empty()) {
        setPredicate(nullptr);
    } else {
        // Filters without a condition add nothing: when every active filter is such, the OR
        // of nothing lets no aircraft through, matching the 0 their rows count.
        std::vector<TARNPlanePredicate::Clause> clauses;
        for (const auto& filter : *active) {
            if (TARNPlanePredicatePtr own = predicateForFilter(*filter))
                clauses.insert(clauses.end(), own->clauses().begin(), own->clauses().end());
        }
        setPredicate(std::make_shared<const TARNPlanePredicate>(std::move(clauses)));
    }
    m_quadTree.updateObjects(nullptr);
}

void TARNFilterDataManager::setPredicate(TARNPlanePredicatePtr predicate)
{
    {
        std::lock_guard lock(m_predicateMutex);
        m_predicate = predicate;
    }
    qCDebug(lcFilters) << "Filter predicate:" << (predicate ? predicate->description() : QStringLiteral("none"));
    if (!predicate) {
        m_quadTree.setFilterPredicate(nullptr);
        return;
    }
    // The collection tests aircraft only, so every marker handed over is a TARNPlane.
    m_quadTree.setFilterPredicate(
        std::make_shared<const TARNFilterPredicate>([predicate](const TARNAnnotation& marker) {
            return predicate->evaluate(static_cast<const TARNPlane&>(marker));
        }));
}

TARNPlanePredicatePtr TARNFilterDataManager::predicate() const
{
    std::lock_guard lock(m_predicateMutex);
    return m_predicate;
}

int TARNFilterDataManager::numberOfPlanesMatching(const TARNPlanePredicatePtr& predicate) const
{
    if (!predicate)
        return 0;
    int count = 0;
    // Inside the collection queue: no batch changes the aircraft while they are tested, and
    // nothing is copied out. The markers lie scattered over the heap, so the test waits on
    // memory far more than it computes: the markers are listed first and each is fetched a few
    // markers ahead of its test.
    m_quadTree.iterateAllObjects([&](const TARNMarkerCollection& collection) {
        thread_local std::vector<const TARNPlane*> planes;
        planes.clear();
        for (const QString& name : aircraftClassNames()) {
            const auto markers = collection.constFind(name);
            if (markers == collection.cend())
                continue;
            // These classes hold aircraft only.
            for (const TARNAnnotationPtr& marker : *markers)
                planes.push_back(static_cast<const TARNPlane*>(marker.get()));
        }
        constexpr std::size_t kAhead = 12;
        const std::size_t total = planes.size();
        for (std::size_t i = 0; i < total; ++i) {
            if (i + kAhead < total) {
                const auto* bytes = reinterpret_cast<const char*>(planes[i + kAhead]);
                for (std::size_t line = 0; line < sizeof(TARNPlane); line += 64)
                    __builtin_prefetch(bytes + line);
            }
            if (predicate->evaluate(*planes[i]))
                ++count;
        }
    });
    return count;
}

void TARNFilterDataManager::calculateNumberOfPlanes(const TARNFilter& filter, std::function<void(int)> callback)
{
    TARNPlanePredicatePtr predicate = predicateForFilter(filter);
    {
        std::lock_guard lock(m_countsMutex);
        ++m_countsRunning;
    }
    sv::DispatchQueue::global().async([this, predicate = std::move(predicate), callback = std::move(callback)] {
        const int count = numberOfPlanesMatching(predicate);
        sv::DispatchQueue::main().async([callback, count] {
            if (callback)
                callback(count);
        });
        std::lock_guard lock(m_countsMutex);
        if (--m_countsRunning == 0)
            m_countsDone.notify_all();
    });
}

TARNFilterDataManager::~TARNFilterDataManager()
{
    std::unique_lock lock(m_countsMutex);
    m_countsDone.wait(lock, [this] { return m_countsRunning == 0; });
}

QImage TARNFilterDataManager::filterIconWithBadge() const
{
    const std::optional<Filters> active = filtersIncludingInactive(false);
    if (!active || active->empty())
        return filterIconWithBadgeValue({});
    return filterIconWithBadgeValue(QString::number(active->size()));
}

QImage TARNFilterDataManager::filterIconWithBadgeValue(const QString& value)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal scale = std::max<qreal>(1.0, screen ? screen->devicePixelRatio() : 1.0);
    QImage icon = sv::imageNamed(QStringLiteral("filters"), kIconSize * scale);
    icon.setDevicePixelRatio(scale);
    if (value.isNull())
        return sv::imageWithRenderingMode(icon, sv::ImageRenderingMode::AlwaysTemplate);

    QImage badged(kIconSize * scale, QImage::Format_ARGB32_Premultiplied);
    badged.setDevicePixelRatio(scale);
    badged.fill(Qt::transparent);
    QPainter painter(&badged);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QPointF(0, 0), sv::tintedImage(icon, sv::tintColor(nullptr)));

    QFont font = painter.font();
    font.setPixelSize(kBadgeFontPixels);
    const QFontMetricsF metrics(font);
    const QSizeF text = metrics.size(Qt::TextSingleLine, value);
    const double width = std::max(text.width() + kBadgeTextMargin, kBadgeMinimumSide);
    const double height = std::max(text.height(), kBadgeMinimumSide);
    const QRectF badge(kIconSize.width() - width, kIconSize.height() - height, width, height);
    QPainterPath capsule;
    capsule.addRoundedRect(badge, height / 2, height / 2);
    painter.fillPath(capsule, kBadgeColour);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignHCenter | Qt::AlignTop, value);
    painter.end();
    return sv::imageWithRenderingMode(badged, sv::ImageRenderingMode::AlwaysOriginal);
}
