#include "stations/AreaUnlocker.h"

#include <algorithm>
#include <string>

#include "core/GlobalVariables.h"
#include "guidance/AudioManager.h"
#include "host/FieldCodec.h"
#include "host/Host.h"
#include "player/PlayerController.h"
#include "stations/UnlockManager.h"

namespace {
constexpr const char* kPlayerTag = "Player";
constexpr const char* kLabelPrefix = "EXPAND\n";
constexpr const char* kPriceSuffix = "$";
constexpr float kFullVolume = 1;
}  // namespace

void AreaUnlocker::onBegin() {
    SetupUnlocker();
    LoadSpentAmount();
    // The price went down since the save: what was paid already opens the area.
    GlobalVariables* registry = GlobalVariables::instance.get();
    if (registry && area > registry->area && spentAmount >= unlockPrice) OpenArea();
}

void AreaUnlocker::SetupUnlocker() {
    GlobalVariables* registry = GlobalVariables::instance.get();
    if (registry && registry->area >= area) node().setActive(false);
}

void AreaUnlocker::LoadSpentAmount() {
    GlobalVariables* registry = GlobalVariables::instance.get();
    if (!registry) return;
    const int slot = registry->areaUnlockerSlot(*this);
    if (slot < 0) return;
    spentAmount = registry->areaUnlockersSpent[slot];
    ShowPrice();
}

void AreaUnlocker::onBodyStay(host::SceneNode& other) {
    if (!other.compareTag(kPlayerTag)) return;
    PlayerController* player = PlayerController::instance.get();
    GlobalVariables* registry = GlobalVariables::instance.get();
    if (!player || !registry || player->isMoving || !player->SpendCash(1)) return;
    ++spentAmount;
    ShowPrice();
    // A zone without a slot still opens at its price; only its payments go unsaved.
    if (const int slot = registry->areaUnlockerSlot(*this); slot >= 0) registry->areaUnlockersSpent[slot] = spentAmount;
    if (spentAmount == unlockPrice) UnlockArea();
}

void AreaUnlocker::UnlockArea() {
    OpenArea();
    if (AudioManager* audio = AudioManager::instance.get()) audio->PlaySound(audio->expand, kFullVolume, false, nullptr);
}

void AreaUnlocker::OpenArea() {
    if (GlobalVariables* registry = GlobalVariables::instance.get())
        // Never lower the area number: a zone paid out of order must not close areas already open.
        registry->area = std::max(registry->area, area);
    if (UnlockManager::instance) UnlockManager::instance->RefreshAreas();
    node().setActive(false);
}

void AreaUnlocker::ShowPrice() {
    if (priceText) priceText->text = kLabelPrefix + std::to_string(unlockPrice - spentAmount) + kPriceSuffix;
}


void AreaUnlocker::declare(host::TypeBuilder<AreaUnlocker>& t) {
    using A = AreaUnlocker;
    t.field("area", &A::area)
        .field("unlockPrice", &A::unlockPrice)
        .field("spentAmount", &A::spentAmount)
        .field("priceText", &A::priceText)
        .state<bool>("shown", [](const A& zone) { return zone.node().activeInHierarchy(); });
}
