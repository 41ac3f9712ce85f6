/*
 * Fetches the host's component type table and adds nothing to it.
 */
#include "guidance/GuidanceTypes.h"

#include "host/Fields.h"

void registerGuidanceComponents() {
    auto& types = host::ComponentTypes::all();
    (void)types;
}
