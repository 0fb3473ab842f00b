#pragma once

#include <ViewControllers/PlaneDetailView/PlaneDetailSectionContent.h>

#include <functional>
#include <optional>

class PlaneDetailAircraftImageCell;
class PlaneDetailData;
class PlaneDetailDaysOfOperationCell;
class PlaneDetailExpandedOverviewCell;
class PlaneDetailExpansionCell;
class PlaneDetailFlightHeaderCell;
class PlaneDetailGraphDataCell;
class PlaneDetailHeaderCell;
class PlaneDetailSingleColumnCell;
class PlaneDetailThreeColumnCell;
class PlaneDetailTwoColumnCell;
class QLabel;
class QObject;
class QWidget;
class TARNFlightDataManager;

namespace sv {
class AttributedLabel;
}

// Fill the aircraft detail's rows from its data. Each writes only what its row shows, so the
// half-second refresh can run the dynamic parts again without touching anything else; a label
// whose text has not changed is not written at all.
namespace PlaneDetailCellBuilders {

struct HeaderInputs {
    const PlaneDetailData* data = nullptr;
    const TARNFlightDataManager* units = nullptr;
    double altitude = 0; // feet, estimated
    double speed = 0; // knots, on screen
    bool forceFullscreen = false;
    bool showBoldAirportCodes = false;
    double now = 0; // seconds since 1970
    bool replay = false; // past traffic is replayed
};
// The header row, and with `updateStaticData` the detail's title line in `titleLabel`. Nothing
// at all before the first reply.
void configureHeaderCell(
    PlaneDetailHeaderCell& cell, const HeaderInputs& inputs, bool updateStaticData, sv::AttributedLabel* titleLabel);
// The status line alone: altitude · speed · type.
void updateHeaderStatus(PlaneDetailHeaderCell& cell, const HeaderInputs& inputs);
// The detail's title line alone: registration, then flight number or callsign, with "Replay"
// above it while past traffic is replayed (`replay`). Nothing before the first reply.
void updateTitleLine(sv::AttributedLabel& titleLabel, const PlaneDetailData& data, bool replay);

struct OverviewInputs {
    const PlaneDetailData* data = nullptr;
    const TARNFlightDataManager* units = nullptr;
    double listWidth = 0;
    bool showBoldAirportCodes = false;
    double now = 0;
};
void configureOverviewCell(PlaneDetailExpandedOverviewCell& cell, const OverviewInputs& inputs, bool updateStaticData);

void configureIdentifierCell(PlaneDetailThreeColumnCell& cell, const PlaneDetailAircraft& aircraft);
// The altitude, speed and course row; the first two columns switch the graph through `toggleGraph`.
void configureLiveValuesCell(PlaneDetailGraphDataCell& cell, const PlaneDetailLiveValuesContent& values,
    bool showingGraph, QObject* context, const std::function<void()>& toggleGraph);
// Only the three values and the compass arrow, as the refresh writes them.
void updateLiveValues(PlaneDetailGraphDataCell& cell, const PlaneDetailLiveValuesContent& values);
void configureExpansionCell(PlaneDetailExpansionCell& cell, DetailSections base, bool expanded, bool replay = false);

// Rows of three columns and of one; help columns call `help` with their button.
void configureThreeColumnCell(PlaneDetailThreeColumnCell& cell, const std::vector<DetailColumn>& columns, bool expanded,
    QObject* context = nullptr, const std::function<void(QWidget*)>& help = {});
void configureSingleColumnCell(PlaneDetailSingleColumnCell& cell, const DetailColumn& column, bool expanded);
void configureAircraftImageCell(PlaneDetailAircraftImageCell& cell, const PlaneDetailData& data);
// The type row; its History column calls `showHistory`.
void configureAircraftTypeCell(PlaneDetailTwoColumnCell& cell, const PlaneDetailData& data, QObject* context,
    const std::function<void()>& showHistory);
void configureFlightHeaderCell(PlaneDetailFlightHeaderCell& cell, const PlaneDetailData& data);
void configureDaysOfOperationCell(PlaneDetailDaysOfOperationCell& cell, const PlaneDetailData& data);

// The colour of strong separators (the picture, airline and weekday rows).
[[nodiscard]] QColor strongRowSeparatorColor();

} // namespace PlaneDetailCellBuilders
