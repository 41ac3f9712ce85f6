#include "characters/CharactersTypes.h"

#include "characters/CustomerSpawner.h"
#include "host/Fields.h"

void registerCharactersComponents() {
    auto& types = host::ComponentTypes::all();
    types.add<CustomerSpawner>("CustomerSpawner");
}
