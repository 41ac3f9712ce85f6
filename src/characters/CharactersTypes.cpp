#include "characters/CharactersTypes.h"

#include "characters/CustomerSpawner.h"
#include "characters/Trainer.h"
#include "characters/TrainerSpawner.h"
#include "host/Fields.h"

void registerCharactersComponents() {
    auto& types = host::ComponentTypes::all();
    types.add<CustomerSpawner>("CustomerSpawner");
    types.add<Trainer>("Trainer");
    types.add<TrainerSpawner>("TrainerSpawner");
}
