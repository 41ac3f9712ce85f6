#include "characters/CharactersTypes.h"

#include "characters/CustomerSpawner.h"
#include "host/FieldCodec.h"

void registerCharactersComponents() {
    auto& types = host::ComponentTypes::all();
    types.add<CustomerSpawner>("CustomerSpawner");
}
