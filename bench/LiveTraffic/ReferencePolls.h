#pragma once

// Full polls of the reference service's simulation of a whole-world traffic picture, taken
// 120 s apart, so that taking up each also creates and removes the aircraft that took off and
// landed in between.
//
// A model only takes up rows at least as new as the ones its aircraft hold: an older reply is
// skipped row by row at a fraction of the cost. So a benchmark that applies polls over and
// over takes each one from `takeNewerPoll`, which never hands out the same instant twice, and
// sets the model's server clock to the poll's instant, as its reply would when it arrives (the
// aircraft are reckoned forward from their last report to that instant).

#include <LiveTraffic/TARNPlaneDataManager.h>
#include <ReferenceService.h>

#include <QByteArray>
#include <QUrlQuery>

#include <memory>

struct ReferencePolls {
    std::unique_ptr<refsvc::ReferenceData> data;
    std::unique_ptr<refsvc::ReferenceService> service;
    QByteArray polls[2];
    qint64 start = 0;
    int taken = 0;
    qint64 lastInstant = 0;

    // The full poll the service answers at `instant`.
    QByteArray pollAt(qint64 instant) const
    {
        service->setFixedTime(instant);
        return service
            ->replyTo("GET", QStringLiteral("/APPAPIv5/planeUpdate.php"),
                QUrlQuery(QStringLiteral("FAA=1&ts=0&background=0")))
            .body;
    }

    // The next poll, 120 s after the last one handed out (the first two are `polls`); made
    // here, so call it before the clock starts.
    QByteArray takeNewerPoll()
    {
        const int step = taken++;
        lastInstant = start + 120 * step;
        TARNPlaneDataManager::sharedInstance().setCachedCurrentServerTS(double(lastInstant));
        return step < 2 ? polls[step] : pollAt(lastInstant);
    }
};

inline void takeReferencePolls(ReferencePolls& made, int aircraft, qint64 now)
{
    made.data = std::make_unique<refsvc::ReferenceData>();
    if (!made.data->loadAirports(QStringLiteral(SKYVANE_RESOURCES_DIR "/airports.json")))
        qFatal("airports.json missing");
    refsvc::ServiceOptions options;
    options.simulation.aircraftCount = aircraft;
    options.simulation.seed = 3;
    options.fixedTime = now;
    made.service = std::make_unique<refsvc::ReferenceService>(*made.data, options);
    made.start = now;
    for (int i = 0; i < 2; ++i)
        made.polls[i] = made.pollAt(now + 120 * i);
}
