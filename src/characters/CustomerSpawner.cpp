#include "characters/CustomerSpawner.h"

#include "core/Singleton.h"
#include "host/Host.h"
#include "host/Scene.h"

void CustomerSpawner::onCreate() {
    claimSingleton(instance, *this);
}

void CustomerSpawner::SpawnCustomer() {
    ++calls_;
    host().log().info("customer called");
}
