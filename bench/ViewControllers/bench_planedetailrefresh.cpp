// The aircraft detail's half-second refresh with the detail open beside a live collection of
// 12,000 aircraft: the header's status line and times, the route overview and the live values
// rewritten in place. Only labels whose text changed are written, so a refresh in which the
// aircraft has not moved costs a few formatter calls; the second row makes every value change.
//
//   scripts/headless.sh build/release/bench/ViewControllers/bench_planedetailrefresh

#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/MediaTime.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/Window.h>
#include <ViewControllers/DetailPaneView/DetailNavigationController.h>
#include <ViewControllers/DetailPaneView/FadingView.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailData.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailInfo.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailViewController.h>

#include <benchmark/benchmark.h>

#include "LiveTraffic/ApplyBatch.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kAircraft = 12000;

TARNPlanePtr makePlane(int index)
{
    TARNPlaneRow row;
    row.type = "A320";
    row.reg = "EI-ABC";
    row.callsign = "EIN123";
    row.fltno = "EI123";
    row.latitude = -60 + (index % 120);
    row.longitude = -170 + (index % 340);
    row.altitude = 35000;
    row.heading = 90;
    row.speed = 420;
    row.mtime = int64_t(sv::currentUnixTime());
    return std::make_shared<TARNPlane>(TARNPlaneDataManager::sharedInstance().context(),
        QStringLiteral("%1").arg(index, 6, 16, QLatin1Char('0')), "0", row);
}

const char* kPayload = R"({"aircraftData":{"aircraftFullType":"Airbus A320","airlineICAO":"EIN"},
    "statusData":{"departureApt":"DUB","arrivalApt":"LHR","depSchdUTC":1700000000,"arrSchdUTC":1700004000,
                  "depOffset":0,"arrOffset":0},
    "flightData":{"journeyTime":"4000"},"dynamic":{"vertRate":"0"}})";

struct Fixture {
    QTemporaryDir root;
    std::unique_ptr<sv::Window> window;
    QPointer<PlaneDetailViewController> detail;
    TARNPlanePtr plane;

    Fixture()
    {
        sv::ApplicationPaths::setRootForTesting(root.path());
        (void)sv::ServiceConfiguration::shared().setServiceURL(QStringLiteral("http://127.0.0.1:9/"));
        auto batch = std::make_shared<TARNMarkerBatch>();
        for (int i = 0; i < kAircraft; ++i)
            batch->add.push_back(makePlane(i));
        plane = std::static_pointer_cast<TARNPlane>(batch->add.front());
        applyBatch(std::move(batch));

        window = std::make_unique<sv::Window>();
        window->resize(390, 844);
        detail = new PlaneDetailViewController(plane, true);
        window->setRootViewController(new DetailNavigationController(detail));
        window->makeKeyAndVisible();
        QTest::qWait(300);
        PlaneDetailData& data = detail->data();
        const QVariantMap payload = QJsonDocument::fromJson(kPayload).object().toVariantMap();
        data.takeFullReply(data.requestNumber(), PlaneDetailReply::parseFullPayload(payload));
        QTest::qWait(100);
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void BM_RefreshUnchanged(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        f.detail->updateDynamicValues();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_RefreshUnchanged)->Unit(benchmark::kMicrosecond);

void BM_RefreshEveryValueChanged(benchmark::State& state)
{
    Fixture& f = fixture();
    TARNPlaneRow row;
    row.type = "A320";
    row.reg = "EI-ABC";
    row.callsign = "EIN123";
    row.fltno = "EI123";
    row.latitude = 10;
    row.longitude = 10;
    double altitude = 30000;
    for (auto _ : state) {
        state.PauseTiming();
        altitude += 100;
        row.altitude = altitude;
        row.speed = 300 + int(altitude) % 200;
        row.heading = int(altitude) % 360;
        row.mtime = int64_t(sv::currentUnixTime());
        f.plane->updateWithData(row, "0", TARNPlaneDataManager::sharedInstance().context());
        f.detail->data().retargetGlides(sv::currentMediaTime() - 10);
        state.ResumeTiming();
        f.detail->updateDynamicValues();
    }
    QCoreApplication::processEvents();
}
BENCHMARK(BM_RefreshEveryValueChanged)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture().window.reset();
    return 0;
}
