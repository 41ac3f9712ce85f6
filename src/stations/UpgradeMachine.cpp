/*
 * Times how long the player stands in the zone and opens the upgrade menu when the hold is
 * complete. Entering starts the timer, each frame advances it and the circle together, and
 * completion or leaving resets both through StopLoading.
 */
#include "stations/UpgradeMachine.h"

#include "core/GlobalVariables.h"
#include "guidance/ArrowIndicator.h"
#include "host/scene/FieldCodec.h"
#include "player/UIManager.h"

namespace {
constexpr const char* kPlayerTag = "Player";
}  // namespace

void UpgradeMachine::onBegin() {
    StopLoading();
}

void UpgradeMachine::StartLoading() {
    if (loadingCircle) {
        loadingCircle->node().setActive(true);
        loadingCircle->setFillAmount(0);
    }
    currentlyLoading = true;
    timeSpent = 0;
}

void UpgradeMachine::StopLoading() {
    currentlyLoading = false;
    timeSpent = 0;
    if (loadingCircle) {
        loadingCircle->setFillAmount(0);
        loadingCircle->node().setActive(false);
    }
}

void UpgradeMachine::onFrame(float dt) {
    const GlobalVariables* registry = GlobalVariables::instance.get();
    // Without a registry the hold time is unknown, so the timer pauses where it is.
    if (!currentlyLoading || !registry) return;
    // The test comes before the increment: the menu opens on the first frame that starts with the
    // hold time reached.
    const float holdTime = registry->playerUpgradeTime;
    if (timeSpent >= holdTime) {
        // Clears the loading flag, so the menu opens once per visit; the player must leave and
        // enter again for another hold.
        StopLoading();
        if (UIManager::instance) UIManager::instance->ShowUpgradeMenu();
        return;
    }
    // The hold time is above 0 here, because timeSpent is never negative and was just found to be
    // below it. A hold of 2 seconds and a frame of 0.5 fill a quarter of the circle.
    if (loadingCircle) loadingCircle->setFillAmount(loadingCircle->fillAmount() + dt / holdTime);
    timeSpent += dt;
}

void UpgradeMachine::onBodyEnter(host::SceneNode& other) {
    if (!other.compareTag(kPlayerTag)) return;
    if (holoEffect) holoEffect->play();
    StartLoading();
    // Guidance: reaching the upgrade machine after the first fill and unlock ends the guidance.
    GlobalVariables* registry = GlobalVariables::instance.get();
    if (registry && registry->firstFill && registry->firstUnlock && !registry->firstPickUp) {
        // Setting the flag makes this branch run only once for a registry.
        registry->firstPickUp = true;
        if (ArrowIndicator::instance) ArrowIndicator::instance->StopIndicating();
    }
}

void UpgradeMachine::onBodyExit(host::SceneNode& other) {
    if (!other.compareTag(kPlayerTag)) return;
    // Leaving early discards the progress, and the next entry starts from 0.
    StopLoading();
    if (UIManager::instance) UIManager::instance->HideUpgradeMenu();
}

void UpgradeMachine::declare(host::TypeBuilder<UpgradeMachine>& t) {
    t.field("loadingCircle", &UpgradeMachine::loadingCircle)
        .field("holoEffect", &UpgradeMachine::holoEffect)
        .state("currentlyLoading", &UpgradeMachine::currentlyLoading)
        .state("timeSpent", &UpgradeMachine::timeSpent);
}
