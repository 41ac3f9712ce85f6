/*
 * Registers the player and HUD components with the scene loader's type table and routes the
 * wallet's credit and spend callbacks to whichever HUD exists when they fire.
 */
#include "player/PlayerTypeRegistration.h"

#include "core/HandedDown.h"
#include "host/scene/FieldCodec.h"
#include "player/PlayerController.h"
#include "player/UIManager.h"

void registerPlayerComponents() {
    auto& types = host::ComponentTypes::all();
    types.add<PlayerController>("PlayerController");
    types.add<UIManager>("UIManager");
    // The wallet tells the counter of its changes.
    HandedDown& above = handedDown();
    above.cashCredited = [](host::vec3 from) {
        if (UIManager::instance) UIManager::instance->CashTransfer(from);
    };
    // Spending launches no icon, so the counter is rewritten at once.
    above.cashSpent = [] {
        if (UIManager::instance) UIManager::instance->RefreshCash();
    };
}
