#pragma once

#include <Platform/Map/MapGeometry.h>
#include <Platform/Store/StoreTypes.h>

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class TARNBookmark;
class TARNSettingsManager;

namespace sv {
class ManagedObjectContext;
}

// The bookmarks in the list's order and the home region the map opens on. "kBookmarkuuid" is
// the one truth about which bookmark is home; the bookmarks' own home flags are written in step
// with it in the same save. Every change is saved first: only a save that succeeded changes the
// list and the home settings, and a failed one is rolled back and reported. Main thread only.
class TARNBookmarkList {
public:
    using BookmarkPtr = std::shared_ptr<TARNBookmark>;

    // Without a context the list stays empty and nothing is saved.
    TARNBookmarkList(sv::ManagedObjectContext* context, TARNSettingsManager& settings);

    // Every bookmark, by sort order then name.
    void fetchBookmarks();
    [[nodiscard]] const std::vector<BookmarkPtr>& bookmarks() const { return m_bookmarks; }
    [[nodiscard]] bool hasContext() const { return m_context != nullptr; }

    // Whether the bookmark is the home region; with none, "Current Location" is home.
    [[nodiscard]] bool isHome(const TARNBookmark& bookmark) const;
    [[nodiscard]] bool currentLocationIsHome() const;
    // Makes the bookmark the home region, or the current location for null.
    std::optional<sv::StoreError> setHome(const BookmarkPtr& bookmark);
    // Moves a bookmark and numbers the list 0, 1, 2 … in its new order.
    std::optional<sv::StoreError> moveBookmark(int from, int to);
    // Deletes a bookmark; deleting the home bookmark makes the current location home.
    std::optional<sv::StoreError> deleteBookmark(int index);
    // Stores `region` and `name` in `existing`, or in a new bookmark when it is null. Editing
    // the home bookmark moves the home region with it.
    std::optional<sv::StoreError> saveBookmark(
        const BookmarkPtr& existing, const QString& name, const sv::CoordinateRegion& region);

    [[nodiscard]] static sv::CoordinateRegion regionOf(const TARNBookmark& bookmark);

private:
    std::optional<sv::StoreError> saveOrRollBack();
    void storeHomeRegion(const TARNBookmark& bookmark);

    sv::ManagedObjectContext* m_context;
    TARNSettingsManager& m_settings;
    std::vector<BookmarkPtr> m_bookmarks;
};
