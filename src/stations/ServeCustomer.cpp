/*
 * Relays the player's contact with the zone to the linked vending machine. Stepping in plays the
 * effect and may end the arrow's guidance, and each later step of contact asks a machine that is
 * not automatic to serve.
 */
#include "stations/ServeCustomer.h"

#include "core/GlobalVariables.h"
#include "guidance/ArrowIndicator.h"
#include "host/scene/FieldCodec.h"
#include "host/scene/SceneNode.h"
#include "player/PlayerController.h"
#include "stations/VendingMachine.h"

void ServeCustomer::onBodyEnter(host::SceneNode& other) {
    if (!other.compareTag(PlayerController::kTag)) return;
    if (HOLO) HOLO->play();
    // Guidance: the player has found the serve zone the arrow pointed at.
    const GlobalVariables* registry = GlobalVariables::instance.get();
    if (registry && !registry->barbellStorage && ArrowIndicator::instance)
        ArrowIndicator::instance->StopIndicating();
}

void ServeCustomer::onBodyStay(host::SceneNode& other) {
    // The request repeats while the player stays; the machine ignores it during a drink or with no
    // one queued.
    if (other.compareTag(PlayerController::kTag) && vendingMachine && !vendingMachine->automatic)
        vendingMachine->ServeCustomer();
}

void ServeCustomer::declare(host::TypeBuilder<ServeCustomer>& t) {
    t.field("vendingMachine", &ServeCustomer::vendingMachine).field("HOLO", &ServeCustomer::HOLO);
}
