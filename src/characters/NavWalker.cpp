/*
 * Sends a character towards a destination and, when asked, holds its arrival watch off until a
 * delayed call.
 */
#include "characters/NavWalker.h"

#include "host/Host.h"
#include "host/scene/Component.h"

void NavWalker::GoTo(host::vec3 pos) {
    moving = true;
    if (agent) agent->setDestination(character.host().navigation().nearestPoint(pos, kMeshSearchRadius));
}

void NavWalker::ArmLater() {
    moving = false;
    character.scheduleCall(kMovingTrue, kRearmDelay);
}
