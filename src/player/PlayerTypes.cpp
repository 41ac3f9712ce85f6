/*
 * Registers the player controller and the HUD manager as component types under their names.
 */
#include "player/PlayerTypes.h"

#include "host/FieldCodec.h"
#include "player/PlayerController.h"
#include "player/UIManager.h"

void registerPlayerComponents() {
    auto& types = host::ComponentTypes::all();
    types.add<PlayerController>("PlayerController");
    types.add<UIManager>("UIManager");
}
