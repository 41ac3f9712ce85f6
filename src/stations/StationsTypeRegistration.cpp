/*
 * Gives the scene loader the station components and fills the station entries of the shared
 * callback table returned by handedDown. The callbacks look up live objects when they are called,
 * so neither the registry nor an unlock manager has to exist when registration runs.
 */
#include "stations/StationsTypeRegistration.h"

#include "core/GlobalVariables.h"
#include "core/HandedDown.h"
#include "host/scene/FieldCodec.h"
#include "stations/AreaUnlocker.h"
#include "stations/AutomaticDoor.h"
#include "stations/BarbellStorage.h"
#include "stations/EarnHint.h"
#include "stations/Equipment.h"
#include "stations/ServeCustomer.h"
#include "stations/UnlockManager.h"
#include "stations/UpgradeItem.h"
#include "stations/UpgradeMachine.h"
#include "stations/VendingMachine.h"

void registerStationsComponents() {
    auto& types = host::ComponentTypes::all();
    types.add<Equipment>("Equipment");
    types.add<AreaUnlocker>("AreaUnlocker");
    types.add<VendingMachine>("VendingMachine");
    types.add<ServeCustomer>("ServeCustomer");
    types.add<AutomaticDoor>("AutomaticDoor");
    types.add<BarbellStorage>("BarbellStorage");
    types.add<UnlockManager>("UnlockManager");
    types.add<UpgradeMachine>("UpgradeMachine");
    types.add<UpgradeItem>("UpgradeItem");
    types.add<EarnHint>("EarnHint");

    // The registry's station lists, the last of its fields, are declared here, where reading a
    // reference to a station knows the station; they take their first-run values from the
    // stations, and the save slots hold the area number to the unlock manager's areas.
    types.extend<GlobalVariables>([](host::TypeBuilder<GlobalVariables>& t) {
        t.field("equipments", &GlobalVariables::equipments)
            .field("areaUnlockers", &GlobalVariables::areaUnlockers)
            .field("vendingMachines", &GlobalVariables::vendingMachines);
    });
    HandedDown& above = handedDown();
    // The first function narrows a component to a machine and yields null for other kinds; the
    // second reads the paid amount from a machine so found. The zone and vending entries below
    // follow the same pattern.
    above.equipments = {[](const host::Component& c) { return dynamic_cast<const Equipment*>(&c); },
                        [](const Equipment& machine) { return machine.spentAmount; }};
    above.equipmentUnlocked = [](const Equipment& machine) { return machine.equipmentUnlocked; };
    above.areaUnlockers = {[](const host::Component& c) { return dynamic_cast<const AreaUnlocker*>(&c); },
                           [](const AreaUnlocker& zone) { return zone.spentAmount; }};
    above.vendingMachines = {[](const host::Component& c) { return dynamic_cast<const VendingMachine*>(&c); },
                             [](const VendingMachine& machine) { return machine.spentAmount; }};
    // A node without an AreaUnlocker is passed over, so the unlock manager can hand in its
    // second-stage nodes without knowing which of them are zones.
    above.setupUnlockerOn = [](host::SceneNode& node) {
        if (auto* zone = node.getComponent<AreaUnlocker>()) zone->SetupUnlocker();
    };
    above.refreshProgressMachines = [] {
        if (UnlockManager::instance) UnlockManager::instance->RefreshProgressMachines();
    };
    // Counts the entries of the list, the starting area included. A result of 0 means an empty
    // list or no registered manager.
    above.areasInScene = [] {
        const UnlockManager* manager = UnlockManager::instance.get();
        return manager ? static_cast<int>(manager->areas.size()) : 0;
    };
}
