#pragma once
// Showing and hiding the scene-wired parts of a station: a reference the scene left empty (or one
// whose node is gone) is skipped, so a half-wired station still runs.
#include <concepts>

#include "host/scene/Component.h"
#include "host/scene/Object.h"
#include "host/scene/SceneNode.h"

/// Shows or hides `node`.
inline void show(const host::Ref<host::SceneNode>& node, bool shown) {
    if (node) node->setActive(shown);
}

/// Shows or hides the node that carries `component` (a label, an image).
template <std::derived_from<host::Component> T>
void show(const host::Ref<T>& component, bool shown) {
    if (component) component->node().setActive(shown);
}
