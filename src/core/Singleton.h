#pragma once
// The scene-singleton rule every manager follows: the first one created registers itself as its
// class's `instance`; a later one, finding a live instance already there, destroys its own node.
#include <string>

#include "host/Host.h"
#include "host/scene/Fields.h"
#include "host/scene/Object.h"
#include "host/scene/Scene.h"
#include "host/scene/SceneNode.h"

/// Registers `self` in `instance`, or destroys self's node when another one is registered, with
/// a warning: the node may carry other managers, which go with it. True when `self` is (now) the
/// instance.
template <class T>
bool claimSingleton(host::Ref<T>& instance, T& self) {
    if (instance && instance.get() != &self) {
        const std::string type = self.typeInfo() ? self.typeInfo()->name : "manager";
        self.host().log().warning("a second " + type + " on " + self.node().path() +
                                  " removes that node and " + "everything on it (the first " + type +
                                  " is on " + instance->node().path() + ")");
        self.scene().destroy(self.node());
        return false;
    }
    instance = &self;
    return true;
}
