#include <LiveTraffic/TARNLiveTrafficSettings.h>

#include <Application/TARNSettingsManager.h>

void TARNLiveTrafficSettings::refreshFromSettingsManager()
{
    const TARNSettingsManager& settings = TARNSettingsManager::sharedInstance();
    setMovePlanes(settings.movePlanes());
    setInjectSanta(settings.injectSanta());
    setHighlightMarkerMatch(settings.highlightMarkerMatch());
    setPlaneLabelContent(settingNumber(settings.planeLabelContent()));
}
