/*
 * Adds the four character components to the host's type table, each under the name of its class,
 * in a single call.
 */
#include "characters/CharactersTypes.h"

#include "characters/Customer.h"
#include "characters/CustomerSpawner.h"
#include "characters/Trainer.h"
#include "characters/TrainerSpawner.h"
#include "host/FieldCodec.h"

void registerCharactersComponents() {
    auto& types = host::ComponentTypes::all();
    types.add<Customer>("Customer");
    types.add<CustomerSpawner>("CustomerSpawner");
    types.add<Trainer>("Trainer");
    types.add<TrainerSpawner>("TrainerSpawner");
}
