#pragma once

// Two full polls of the reference service's simulation of a whole-world traffic picture,
// taken 120 s apart, so that taking up the second also creates and removes the aircraft that
// took off and landed in between.

#include <ReferenceService.h>

#include <QByteArray>
#include <QUrlQuery>

#include <memory>

struct ReferencePolls {
    std::unique_ptr<refsvc::ReferenceData> data;
    std::unique_ptr<refsvc::ReferenceService> service;
    QByteArray polls[2];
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
    for (int i = 0; i < 2; ++i) {
        made.service->setFixedTime(now + 120 * i);
        made.polls[i] = made.service
                            ->replyTo("GET", QStringLiteral("/APPAPIv5/planeUpdate.php"),
                                      QUrlQuery(QStringLiteral("FAA=1&ts=0&background=0")))
                            .body;
    }
}
