/*
 * Fetches the host's shared component-type table and registers nothing in it.
 */
#include "core/CoreTypes.h"

#include "host/Fields.h"

void registerCoreComponents() {
    auto& types = host::ComponentTypes::all();
    (void)types;
}
