#pragma once

#include <TARNUI/TARNBaseViewController.h>

#include <Platform/UI/AlertController.h>
#include <ViewControllers/MapView/Data/TARNBookmarkList.h>

#include <QPointer>

#include <functional>

class QLineEdit;

namespace sv {
class MapView;
}

// The bookmark screen: a map on the region to keep (the main map's, or the bookmark's being
// edited) and its name. "Save" keeps the map's region under the name in the field, asking for
// one only when the field is empty; the screen goes back only once the bookmark is stored.
class TARNBookmarksCreateViewController : public TARNBaseViewController {
    Q_OBJECT
public:
    TARNBookmarksCreateViewController(
        TARNBookmarkList& list, TARNBookmarkList::BookmarkPtr existingBookmark, QObject* parent = nullptr);

    [[nodiscard]] const TARNBookmarkList::BookmarkPtr& existingBookmark() const { return m_existingBookmark; }
    [[nodiscard]] sv::MapView* mapView() const { return m_mapView; }
    [[nodiscard]] QLineEdit* bookmarkNameField() const { return m_bookmarkNameField; }
    // The name alert while it is open.
    [[nodiscard]] sv::AlertController* nameAlert() const { return m_nameAlert; }

    // Runs after a bookmark has been stored (the list shows it on return).
    void setSavedHandler(std::function<void()> handler) { m_savedHandler = std::move(handler); }

    void savePress();
    // Stores the map's region under `name`; an empty name or a failed save is explained and
    // keeps the screen.
    void saveWithName(const QString& name);

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    void showStartRegion();

    TARNBookmarkList& m_list;
    TARNBookmarkList::BookmarkPtr m_existingBookmark;
    sv::MapView* m_mapView = nullptr;
    QLineEdit* m_bookmarkNameField = nullptr;
    QPointer<sv::AlertController> m_nameAlert;
    std::function<void()> m_savedHandler;
    bool m_startRegionShown = false;
};
