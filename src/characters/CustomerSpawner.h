#pragma once
// Calls customers into the gym. For now a full machine's call is only logged; the customers
// themselves arrive with their own component.
#include "host/Component.h"
#include "host/Object.h"

class CustomerSpawner : public host::Component {
public:
    /// The spawner of the scene.
    static inline host::Ref<CustomerSpawner> instance;

    void onCreate() override;
    /// A machine is full and calls one more customer.
    void SpawnCustomer();
    /// Customers called so far.
    int calls() const { return calls_; }

private:
    int calls_ = 0;
};
