/*
 * Registers the character components by name for the scene loader and gives the core a callback
 * for the spawner's spawn points.
 */
#include "characters/CharactersTypes.h"

#include "characters/Customer.h"
#include "characters/CustomerSpawner.h"
#include "characters/Trainer.h"
#include "characters/TrainerSpawner.h"
#include "core/HandedDown.h"
#include "host/FieldCodec.h"

void registerCharactersComponents() {
    auto& types = host::ComponentTypes::all();
    types.add<Customer>("Customer");
    types.add<CustomerSpawner>("CustomerSpawner");
    types.add<Trainer>("Trainer");
    types.add<TrainerSpawner>("TrainerSpawner");
    // The save slots hold the trainer count to the spawner's spawn points.
    handedDown().trainerSpawnPoints = [] {
        const TrainerSpawner* spawner = TrainerSpawner::instance.get();
        // -1 marks a missing spawner, which stays distinct from one with zero spawn points.
        return spawner ? spawner->spawnPoints() : -1;
    };
}
