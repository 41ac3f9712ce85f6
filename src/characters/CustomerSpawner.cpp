#include "characters/CustomerSpawner.h"

#include "host/Host.h"
#include "host/Scene.h"

void CustomerSpawner::onCreate() {
    if (instance && instance.get() != this) {
        scene().destroy(node());
        return;
    }
    instance = this;
}

void CustomerSpawner::SpawnCustomer() {
    ++calls_;
    host().log().info("customer called");
}
