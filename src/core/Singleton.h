#pragma once
// The scene-singleton rule every manager follows: the first one created registers itself as its
// class's `instance`; a later one, finding a live instance already there, destroys its own node.
#include "host/Object.h"
#include "host/Scene.h"
#include "host/SceneNode.h"

/// Registers `self` in `instance`, or destroys self's node when another one is registered.
/// True when `self` is (now) the instance.
template <class T>
bool claimSingleton(host::Ref<T>& instance, T& self) {
    if (instance && instance.get() != &self) {
        self.scene().destroy(self.node());
        return false;
    }
    instance = &self;
    return true;
}
