#include "stations/StationsTypes.h"

#include "host/Fields.h"
#include "stations/AreaUnlocker.h"
#include "stations/Equipment.h"
#include "stations/VendingMachine.h"

void registerStationsComponents() {
    auto& types = host::ComponentTypes::all();
    types.add<Equipment>("Equipment");
    types.add<AreaUnlocker>("AreaUnlocker");
    types.add<VendingMachine>("VendingMachine");
}
