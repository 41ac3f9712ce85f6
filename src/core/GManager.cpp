#include "core/GManager.h"

#include "host/AnalyticsClient.h"
#include "host/Host.h"

host::Ref<GManager> GManager::instance;

void GManager::onCreate() {
    host().analytics().initialize();
    if (instance)
        scene().destroy(node());
    else
        instance = this;
    // Also from a duplicate on its way out: whichever bootstrap comes first, the target is set.
    host().setTargetFrameRate(kTargetFrameRate);
}

void GManager::onBegin() {
    host().analytics().progressionEvent(host::ProgressionStatus::Start, kProgressionName);
}
