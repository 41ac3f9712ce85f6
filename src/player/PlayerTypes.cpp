#include "player/PlayerTypes.h"

#include "host/Fields.h"

void registerPlayerComponents() {
    auto& types = host::ComponentTypes::all();
    (void)types;
}
