#include <ViewControllers/MapView/Data/TARNBookmarkList.h>

#include <Application/TARNBookmark.h>
#include <Application/TARNSettingsManager.h>
#include <Platform/Foundation/Values.h>
#include <Platform/Store/ManagedObjectContext.h>

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcBookmarks, "skyvane.mapscreen.bookmarks")

namespace {
const QString kBookmarkuuid = QStringLiteral("kBookmarkuuid");
} // namespace

TARNBookmarkList::TARNBookmarkList(sv::ManagedObjectContext* context, TARNSettingsManager& settings)
    : m_context(context)
    , m_settings(settings)
{
}

void TARNBookmarkList::fetchBookmarks()
{
    m_bookmarks.clear();
    if (!m_context)
        return;
    sv::FetchRequest request;
    request.sortDescriptors = { { QStringLiteral("sortOrder"), true }, { QStringLiteral("bookmarkName"), true } };
    m_bookmarks = m_context->fetch<TARNBookmark>(request);
}

bool TARNBookmarkList::isHome(const TARNBookmark& bookmark) const
{
    const QString home = m_settings.bookmarkUUID();
    return !home.isEmpty() && bookmark.bookmarkuuid() == home;
}

bool TARNBookmarkList::currentLocationIsHome() const
{
    return m_settings.bookmarkUUID().isEmpty();
}

sv::CoordinateRegion TARNBookmarkList::regionOf(const TARNBookmark& bookmark)
{
    return { { sv::doubleValue(bookmark.bookmarkLat()), sv::doubleValue(bookmark.bookmarkLon()) },
        { sv::doubleValue(bookmark.bookmarkLatSpan()), sv::doubleValue(bookmark.bookmarkLonSpan()) } };
}

std::optional<sv::StoreError> TARNBookmarkList::saveOrRollBack()
{
    if (!m_context)
        return sv::StoreError { QStringLiteral("There is no bookmark store") };
    std::optional<sv::StoreError> error = m_context->save();
    if (error) {
        qCWarning(lcBookmarks).noquote() << "Whoops, couldn't save:" << error->message;
        m_context->rollback();
        fetchBookmarks();
    }
    return error;
}

void TARNBookmarkList::storeHomeRegion(const TARNBookmark& bookmark)
{
    m_settings.setValueForSetting(bookmark.bookmarkLat(), QStringLiteral("kBookmarkLat"));
    m_settings.setValueForSetting(bookmark.bookmarkLon(), QStringLiteral("kBookmarkLon"));
    m_settings.setValueForSetting(bookmark.bookmarkLatSpan(), QStringLiteral("kBookmarkLatSpan"));
    m_settings.setValueForSetting(bookmark.bookmarkLonSpan(), QStringLiteral("kBookmarkLonSpan"));
}

std::optional<sv::StoreError> TARNBookmarkList::setHome(const BookmarkPtr& bookmark)
{
    if (!m_context)
        return sv::StoreError { QStringLiteral("There is no bookmark store") };
    // Every flag follows the new home, the previous home's included, in one save.
    for (const BookmarkPtr& each : m_bookmarks)
        if (sv::boolValue(each->bookmarkHomeSet()) != (each == bookmark))
            each->setBookmarkHomeSet(each == bookmark);
    if (auto error = saveOrRollBack())
        return error;
    if (bookmark) {
        storeHomeRegion(*bookmark);
        m_settings.setValueForSetting(bookmark->bookmarkuuid(), kBookmarkuuid);
    } else {
        m_settings.setValueForSetting(QVariant(), kBookmarkuuid);
    }
    return std::nullopt;
}

std::optional<sv::StoreError> TARNBookmarkList::moveBookmark(int from, int to)
{
    if (from < 0 || from >= int(m_bookmarks.size()) || to < 0)
        return sv::StoreError { QStringLiteral("No such bookmark") };
    BookmarkPtr moved = m_bookmarks[size_t(from)];
    m_bookmarks.erase(m_bookmarks.begin() + from);
    m_bookmarks.insert(m_bookmarks.begin() + std::min<size_t>(size_t(to), m_bookmarks.size()), moved);
    for (size_t i = 0; i < m_bookmarks.size(); ++i)
        m_bookmarks[i]->setSortOrder(qint64(i));
    if (auto error = saveOrRollBack())
        return error;
    fetchBookmarks();
    return std::nullopt;
}

std::optional<sv::StoreError> TARNBookmarkList::deleteBookmark(int index)
{
    if (!m_context || index < 0 || index >= int(m_bookmarks.size()))
        return sv::StoreError { QStringLiteral("No such bookmark") };
    const BookmarkPtr bookmark = m_bookmarks[size_t(index)];
    // The setting says which bookmark is home; a stale flag on another one says nothing.
    const bool wasHome = isHome(*bookmark);
    m_context->deleteObject(bookmark);
    if (auto error = saveOrRollBack())
        return error;
    m_bookmarks.erase(m_bookmarks.begin() + index);
    if (wasHome)
        m_settings.setValueForSetting(QVariant(), kBookmarkuuid);
    return std::nullopt;
}

std::optional<sv::StoreError> TARNBookmarkList::saveBookmark(
    const BookmarkPtr& existing, const QString& name, const sv::CoordinateRegion& region)
{
    if (!m_context)
        return sv::StoreError { QStringLiteral("There is no bookmark store") };
    BookmarkPtr bookmark = existing ? existing : m_context->insertNewObject<TARNBookmark>();
    if (!bookmark)
        return sv::StoreError { QStringLiteral("A bookmark cannot be made") };
    bookmark->setBookmarkLat(region.center.latitude);
    bookmark->setBookmarkLon(region.center.longitude);
    bookmark->setBookmarkLatSpan(region.span.latitudeDelta);
    bookmark->setBookmarkLonSpan(region.span.longitudeDelta);
    bookmark->setBookmarkName(name);
    if (auto error = saveOrRollBack())
        return error;
    if (isHome(*bookmark))
        storeHomeRegion(*bookmark);
    fetchBookmarks();
    return std::nullopt;
}
