#include "stations/AutomaticDoor.h"

#include "host/Host.h"
#include "host/devices/Animation.h"
#include "host/scene/FieldCodec.h"

void AutomaticDoor::onBegin() {
    host::SceneNode* model = node().child(0);
    host::SceneNode* rig = model ? model->child(0) : nullptr;
    anim = rig ? rig->getComponent<host::Animator>() : nullptr;
    if (!anim) host().log().warning("AutomaticDoor: no Animator on child 0 of child 0 of " + node().path());
}

// A leaving customer closes the door even with another still inside; that one's next stay, one
// physics step later, opens it again.
void AutomaticDoor::onBodyStay(host::SceneNode& other) {
    if (anim && other.compareTag(kCustomerTag)) anim->setBool(kOpenParameter, true);
}

void AutomaticDoor::onBodyExit(host::SceneNode& other) {
    if (anim && other.compareTag(kCustomerTag)) anim->setBool(kOpenParameter, false);
}

void AutomaticDoor::declare(host::TypeBuilder<AutomaticDoor>& t) {
    t.state("anim", &AutomaticDoor::anim);
}
