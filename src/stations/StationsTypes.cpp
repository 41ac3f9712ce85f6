/*
 * Fills the host's table of component types with the station classes, each under a string equal to
 * its class name. A station class added here needs its own line and its header among the includes.
 */
#include "stations/StationsTypes.h"

#include "host/FieldCodec.h"
#include "stations/AreaUnlocker.h"
#include "stations/AutomaticDoor.h"
#include "stations/BarbellStorage.h"
#include "stations/ColorChanger.h"
#include "stations/Equipment.h"
#include "stations/ServeCustomer.h"
#include "stations/UnlockManager.h"
#include "stations/UpgradeItem.h"
#include "stations/UpgradeMachine.h"
#include "stations/VendingMachine.h"

void registerStationsComponents() {
    // `all()` is bound by reference, so the additions land in the shared table and not in a copy
    // of it.
    auto& types = host::ComponentTypes::all();
    types.add<Equipment>("Equipment");
    types.add<AreaUnlocker>("AreaUnlocker");
    types.add<VendingMachine>("VendingMachine");
    types.add<ServeCustomer>("ServeCustomer");
    types.add<AutomaticDoor>("AutomaticDoor");
    types.add<ColorChanger>("ColorChanger");
    types.add<BarbellStorage>("BarbellStorage");
    types.add<UnlockManager>("UnlockManager");
    types.add<UpgradeMachine>("UpgradeMachine");
    types.add<UpgradeItem>("UpgradeItem");
}
