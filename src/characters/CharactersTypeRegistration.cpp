#include "characters/CharactersTypeRegistration.h"

#include "characters/Customer.h"
#include "characters/CustomerSpawner.h"
#include "characters/Trainer.h"
#include "characters/TrainerSpawner.h"
#include "core/HandedDown.h"
#include "host/scene/FieldCodec.h"

void registerCharactersComponents() {
    auto& types = host::ComponentTypes::all();
    types.add<Customer>("Customer");
    types.add<CustomerSpawner>("CustomerSpawner");
    types.add<Trainer>("Trainer");
    types.add<TrainerSpawner>("TrainerSpawner");
    HandedDown& above = handedDown();
    // The save slots hold the trainer count to the spawner's spawn points.
    above.trainerSpawnPoints = [] {
        const TrainerSpawner* spawner = TrainerSpawner::instance.get();
        return spawner ? spawner->spawnPoints() : -1;
    };
    // The machines call customers in, the unlock manager and the shop bring the hired trainers.
    above.spawnCustomer = [] {
        CustomerSpawner* spawner = CustomerSpawner::instance.get();
        if (spawner) spawner->SpawnCustomer();
        return spawner != nullptr;
    };
    above.spawnTrainer = [] {
        TrainerSpawner* spawner = TrainerSpawner::instance.get();
        if (spawner) spawner->SpawnTrainer();
        return spawner != nullptr;
    };
}
