/*
 * Opens an area of the gym once the player has paid for it by standing in the zone. At the start
 * the zone hides if its area is open, then loads the paid amount, which has to be in place before
 * the price zone checks it against the price. Later, each stay of the player runs one payment
 * step. Full payment arrives at UnlockArea, which adds banner and sound to OpenArea; the startup
 * route uses OpenArea alone.
 */
#include "stations/AreaUnlocker.h"

#include <algorithm>

#include "core/AudioManager.h"
#include "core/GlobalVariables.h"
#include "core/Show.h"
#include "host/Host.h"
#include "host/scene/FieldCodec.h"
#include "player/PlayerController.h"
#include "stations/UnlockManager.h"

void AreaUnlocker::onBegin() {
    SetupUnlocker();
    LoadSpentAmount();
    priceZone.OpenIfPriceWentDown();
}

void AreaUnlocker::SetupUnlocker() {
    GlobalVariables* registry = GlobalVariables::instance.get();
    // Areas open cumulatively: with the registry at 3, the zones for areas 1, 2 and 3 all hide.
    if (registry && registry->area >= area) node().setActive(false);
}

void AreaUnlocker::LoadSpentAmount() {
    priceZone.LoadSpentAmount();
}

void AreaUnlocker::onBodyStay(host::SceneNode& other) {
    if (other.compareTag(PlayerController::kTag)) priceZone.PaymentStep();
}

void AreaUnlocker::UnlockArea() {
    OpenArea();
    if (UnlockManager::instance) show(UnlockManager::instance->areaBanner, true);
    if (AudioManager* audio = AudioManager::instance.get())
        audio->PlaySound(audio->expand, AudioManager::kFullVolume, false, nullptr);
}

void AreaUnlocker::OpenArea() {
    if (GlobalVariables* registry = GlobalVariables::instance.get())
        // Never lower the area number: a zone paid out of order must not close areas already open.
        registry->area = std::max(registry->area, area);
    if (UnlockManager::instance) UnlockManager::instance->RefreshAreas();
    node().setActive(false);
}

void AreaUnlocker::OpenPaidOffArea() {
    const GlobalVariables* registry = GlobalVariables::instance.get();
    // A zone that SetupUnlocker has hidden fails this test, so an open area is not opened again.
    if (registry && area > registry->area) OpenArea();
}

void AreaUnlocker::declare(host::TypeBuilder<AreaUnlocker>& t) {
    using A = AreaUnlocker;
    t.field("area", &A::area)
        .field("unlockPrice", &A::unlockPrice)
        .field("spentAmount", &A::spentAmount)
        .field("priceText", &A::priceText)
        .state<bool>("shown", [](const A& zone) { return zone.node().activeInHierarchy(); });
}
