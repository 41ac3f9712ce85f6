#include "stations/ServeCustomer.h"

#include "core/GlobalVariables.h"
#include "guidance/ArrowIndicator.h"
#include "host/SceneNode.h"
#include "stations/VendingMachine.h"

namespace {
constexpr const char* kPlayerTag = "Player";
}  // namespace

void ServeCustomer::onBodyEnter(host::SceneNode& other) {
    if (!other.compareTag(kPlayerTag)) return;
    if (HOLO) HOLO->play();
    // Guidance: the player has found the serve zone the arrow pointed at.
    const GlobalVariables* registry = GlobalVariables::instance.get();
    if (registry && !registry->barbellStorage && ArrowIndicator::instance)
        ArrowIndicator::instance->StopIndicating();
}

void ServeCustomer::onBodyStay(host::SceneNode& other) {
    if (other.compareTag(kPlayerTag) && vendingMachine && !vendingMachine->automatic)
        vendingMachine->ServeCustomer();
}

void ServeCustomer::declare(host::TypeBuilder<ServeCustomer>& t) {
    t.field("vendingMachine", &ServeCustomer::vendingMachine).field("HOLO", &ServeCustomer::HOLO);
}
