#pragma once
// Calls customers into the gym: each call creates one male or female customer at a random spawn
// point (a child of the spawner's node), never more than three of one gender in a row.
#include "host/scene/Component.h"
#include "host/scene/Fields.h"
#include "host/scene/Object.h"

class CustomerSpawner : public host::Component {
public:
    /// The spawner of the scene.
    static inline host::Ref<CustomerSpawner> instance;

    /// Gender of the last customer spawned: true = male.
    bool lastSpawnMale = false;
    /// How many customers in a row after the first of the current run had the same gender.
    int lastSpawnSame = 0;

    /// How far from a spawn point the navmesh point a customer appears at may lie.
    static constexpr float kMeshSearchRadius = 1;

    void onCreate() override;
    /// Creates one customer (a machine is full and calls it).
    void SpawnCustomer();

    static void declare(host::TypeBuilder<CustomerSpawner>& t);

private:
    /// The missing spawn points have been reported.
    bool reportedNoSpawnPoint = false;
};
