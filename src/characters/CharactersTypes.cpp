#include "characters/CharactersTypes.h"

#include "host/Fields.h"

void registerCharactersComponents() {
    auto& types = host::ComponentTypes::all();
    (void)types;
}
