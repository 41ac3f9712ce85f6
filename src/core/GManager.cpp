#include "core/GManager.h"

#include "core/Singleton.h"
#include "host/Host.h"
#include "host/files/AnalyticsClient.h"

host::Ref<GManager> GManager::instance;

void GManager::onCreate() {
    host().analytics().initialize();
    claimSingleton(instance, *this);
    // Also from a duplicate on its way out: whichever bootstrap comes first, the target is set.
    host().setTargetFrameRate(kTargetFrameRate);
}

void GManager::onBegin() {
    host().analytics().progressionEvent(host::ProgressionStatus::Start, kProgressionName);
}
