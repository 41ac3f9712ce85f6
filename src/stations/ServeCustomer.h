#pragma once
// The serve zone beside a vending machine: while the player stands in it, the machine serves its
// queue one customer after another (until a cashier does it instead).
#include "host/devices/Particles.h"
#include "host/scene/Component.h"
#include "host/scene/Fields.h"
#include "host/scene/Object.h"

class VendingMachine;

class ServeCustomer : public host::Component {
public:
    /// Scene: the machine this zone serves.
    host::Ref<VendingMachine> vendingMachine;
    /// Scene: played when the player steps in.
    host::Ref<host::ParticleEffect> HOLO;

    void onBodyEnter(host::SceneNode& other) override;
    void onBodyStay(host::SceneNode& other) override;

    static void declare(host::TypeBuilder<ServeCustomer>& t);
};
