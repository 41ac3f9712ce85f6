#pragma once
// The first-run guidance's way of sending the player to the next goal: the camera glides to it and
// the pointer arrow shows above it.
#include "host/Math.h"
#include "host/scene/Object.h"

namespace host {
class SceneNode;
}

/// Focuses the camera on `focus` for the guidance's focus time and points the arrow at `pointAt`,
/// shifted by the world-space `arrowOffset`, once `arrowDelay` seconds have passed. An empty target
/// skips its half; so does a scene without a camera manager or an arrow.
void focusAndPoint(const host::Ref<host::SceneNode>& focus, const host::Ref<host::SceneNode>& pointAt,
                   float arrowDelay = 0, host::vec3 arrowOffset = host::vec3(0));

/// The camera and the arrow both go to `target`.
inline void focusAndPoint(const host::Ref<host::SceneNode>& target, float arrowDelay = 0,
                          host::vec3 arrowOffset = host::vec3(0)) {
    focusAndPoint(target, target, arrowDelay, arrowOffset);
}
