#include <LiveTraffic/TARNLiveTrafficContext.h>

TARNLiveTrafficContext& TARNLiveTrafficContext::shared()
{
    static auto* context = new TARNLiveTrafficContext;
    return *context;
}

TARNLiveTrafficContext::TARNLiveTrafficContext()
    : m_flightPathQueue("com.tarnwick.flightpath.queue")
{
}
