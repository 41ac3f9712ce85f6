/*
 * Hides a node once a countdown, restarted at each enabling, runs out.
 */
#include "core/BriefShow.h"

#include "host/Host.h"
#include "host/scene/FieldCodec.h"
#include "host/scene/SceneNode.h"

void BriefShow::onEnabled() {
    left_ = seconds;
    // Zero left makes the next onFrame hide the node.
    if (host().time() < kLoading) left_ = 0;
}

void BriefShow::onFrame(float dt) {
    left_ -= dt;
    if (left_ <= 0) node().setActive(false);
}

void BriefShow::declare(host::TypeBuilder<BriefShow>& t) {
    t.field("seconds", &BriefShow::seconds);
}
