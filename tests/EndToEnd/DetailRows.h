#pragma once

// Rows of an aircraft's detail brought into view.

#include "WaitFor.h"

#include <Platform/UI/CollectionView.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailAircraftImageCell.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailViewController.h>

#include <optional>

// Scrolls the first row of the detail's `section` to the middle of its list and answers the row
// once it is on show; null if the detail has no such section or the row does not show in time.
template <typename Cell> [[nodiscard]] Cell* showDetailRow(PlaneDetailViewController& detail, DetailSections section)
{
    const std::optional<int> index = detail.indexOfSection(section);
    if (!index)
        return nullptr;
    sv::CollectionView* list = detail.detailCollectionView();
    const sv::IndexPath first(*index, 0);
    list->scrollToItemAtIndexPathAtScrollPosition(first, sv::CollectionView::ScrollPosition::CenteredVertically, false);
    Cell* row = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            row = dynamic_cast<Cell*>(list->cellForItemAtIndexPath(first));
            return row && row->isVisible();
        },
        waitfor::kTimeout);
    return shown ? row : nullptr;
}

// The aircraft section's picture of the type.
[[nodiscard]] inline PlaneDetailAircraftImageCell* showTypePicture(PlaneDetailViewController& detail)
{
    return showDetailRow<PlaneDetailAircraftImageCell>(detail, DetailSections::aircraft);
}
