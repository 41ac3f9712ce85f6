#pragma once
// Brings hired trainers into the gym. Each child of the spawner's node is the spawn point and idle
// point of one trainer that can be hired, in hiring order.
#include "host/scene/Component.h"
#include "host/scene/Fields.h"
#include "host/scene/Object.h"
#include "host/scene/SceneNode.h"

class TrainerSpawner : public host::Component {
public:
    /// The spawner of the scene.
    static inline host::Ref<TrainerSpawner> instance;

    /// Trainers spawned so far, and the child that the next one starts at.
    int count = 0;

    void onCreate() override;
    /// Creates the next trainer at its spawn point; logs and does nothing once every point is taken.
    void SpawnTrainer();
    /// How many trainers the scene has room for.
    int spawnPoints() const { return static_cast<int>(node().childCount()); }

    static void declare(host::TypeBuilder<TrainerSpawner>& t);
};
