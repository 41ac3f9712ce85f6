#include "stations/BarbellStorage.h"

#include <string>

#include "core/GlobalVariables.h"
#include "core/Show.h"
#include "guidance/ArrowIndicator.h"
#include "guidance/FocusAndPoint.h"
#include "host/Host.h"
#include "host/scene/FieldCodec.h"
#include "player/PlayerController.h"
#include "stations/UnlockManager.h"

namespace {
constexpr const char* kCapacityFull = "capacity Full";
/// Plates the player must hold before the guidance moves on to the first machine to fill.
constexpr int kPlatesToMoveOn = 2;
}  // namespace

void BarbellStorage::onBegin() {
    StopLoading();
}

void BarbellStorage::StopLoading() {
    currentlyLoading = false;
    timeSpent = 0;
    show(capacityText, false);
    if (PlayerController* player = PlayerController::instance.get()) player->ShowPlateCount(true);
    if (loadingCircle) {
        loadingCircle->setFillAmount(0);
        loadingCircle->node().setActive(false);
    }
}

void BarbellStorage::StartLoading() {
    PlayerController* player = PlayerController::instance.get();
    GlobalVariables* registry = GlobalVariables::instance.get();
    if (!player || !registry) return;
    if (capacityText) {
        // One count at the storage: its own, in place of the one by the carried plates.
        player->ShowPlateCount(false);
        show(capacityText, true);
        capacityText->text =
            std::to_string(player->pickedPlatesAmount()) + "/" + std::to_string(registry->playerMaxPlates);
    }
    show(loadingCircle, true);
    if (player->isCapacityFull()) {
        // Said at every full load: a line for looking closely, noise in a long game's log.
        host().log().debug(kCapacityFull);
        currentlyLoading = false;
        if (loadingCircle) loadingCircle->setFillAmount(1);
    } else {
        currentlyLoading = true;
        timeSpent = 0;
        if (loadingCircle) loadingCircle->setFillAmount(0);
    }
}

void BarbellStorage::onBodyEnter(host::SceneNode& other) {
    if (!other.compareTag(PlayerController::kTag)) return;
    if (holoEffect) holoEffect->play();
    StartLoading();
    // Guidance: the player has reached the storage the arrow pointed at.
    if (guidingToStorage() && ArrowIndicator::instance) ArrowIndicator::instance->StopIndicating();
}

void BarbellStorage::onBodyExit(host::SceneNode& other) {
    if (other.compareTag(PlayerController::kTag)) StopLoading();
}

void BarbellStorage::onFrame(float dt) {
    if (!currentlyLoading) return;
    PlayerController* player = PlayerController::instance.get();
    GlobalVariables* registry = GlobalVariables::instance.get();
    if (!player || !registry) return;
    // The interval is read every frame, so a pick-up-speed upgrade counts from the next frame.
    const float interval = registry->playerPickUpTime;
    if (timeSpent < interval) {
        // With an interval of 0.5 s and a `dt` of 0.1 s, each frame adds 0.2 to the circle. An
        // interval of 0 never gets here, since `timeSpent` is then not below it, so the division
        // is sound.
        if (loadingCircle) loadingCircle->setFillAmount(loadingCircle->fillAmount() + dt / interval);
        timeSpent += dt;
        return;
    }
    const host::SceneNode* origin = node().child(0);
    player->PickUpPlate(origin ? origin->position() : node().position());
    // Has to follow the pick-up, so that the count and the capacity test take the new plate into
    // account.
    StartLoading();

    // Guidance: two plates on the bar, so point at the first machine to fill.
    if (player->pickedPlatesAmount() >= kPlatesToMoveOn && guidingToStorage()) {
        // Setting this makes `guidingToStorage` false, so later plates do not move the focus
        // again. `Equipment::RefreshCompletion` also waits for it before it opens the buying
        // stage.
        registry->firstFill = true;
        if (UnlockManager* manager = UnlockManager::instance.get())
            focusAndPoint(manager->toCompleteForIndicator);
    }
}

bool BarbellStorage::guidingToStorage() {
    const GlobalVariables* registry = GlobalVariables::instance.get();
    return registry && registry->barbellStorage && !registry->firstFill && !registry->upgradeMachine;
}

void BarbellStorage::declare(host::TypeBuilder<BarbellStorage>& t) {
    t.field("loadingCircle", &BarbellStorage::loadingCircle)
        .field("capacityText", &BarbellStorage::capacityText)
        .field("holoEffect", &BarbellStorage::holoEffect)
        .state("currentlyLoading", &BarbellStorage::currentlyLoading)
        .state("timeSpent", &BarbellStorage::timeSpent);
}
