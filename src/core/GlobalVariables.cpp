#include "core/GlobalVariables.h"

#include <cmath>

#include "core/HandedDown.h"
#include "core/Singleton.h"
#include "host/Host.h"
#include "host/scene/FieldCodec.h"

host::Ref<GlobalVariables> GlobalVariables::instance;

namespace {

/// Capacity before any capacity upgrade.
constexpr int kBasePlates = 4;
/// Plates added by each of the cheap early levels (2 to 4).
constexpr int kEarlyPlatesPerLevel = 2;
/// The last level that adds the early amount; later levels add one plate each.
constexpr int kLastEarlyLevel = 4;
/// Pick-up time formula: seconds at level 0, and seconds saved per level.
constexpr float kPickUpTimeBase = 1.1f;
constexpr float kPickUpTimePerLevel = 0.1f;
/// Trainer walk-speed formula; fixed in code, unlike the player's scene-set base and step.
constexpr double kTrainerStartSpeed = 2.0;
constexpr double kTrainerSpeedPerLevel = 0.5;

/// First index of `target` in `list`, or -1.
template <class T>
int indexOf(const std::vector<host::Ref<T>>& list, const T& target) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == &target) return static_cast<int>(i);
    return -1;
}

/// `c` as a station the reader reads, or null (and null while nothing was handed down).
template <class Station>
const Station* as(const StationReader<Station>& reader, const host::Component& c) {
    return reader.of ? reader.of(c) : nullptr;
}

/// The first-run paid amount of a listed station; 0 for an empty reference.
template <class Station>
int spentOf(const StationReader<Station>& reader, const host::Ref<Station>& station) {
    return station && reader.spentAmount ? reader.spentAmount(*station) : 0;
}

template <class T>
bool hasEntry(int slot, const std::vector<T>& values) {
    return slot >= 0 && static_cast<size_t>(slot) < values.size();
}

}  // namespace

void GlobalVariables::onCreate() {
    if (claimSingleton(instance, *this)) WarnAboutUnlistedStations();
    FillLists();
}

void GlobalVariables::WarnAboutUnlistedStations() const {
    // The whole scene is made before any onCreate, hidden areas included, so every station is seen.
    const HandedDown& above = handedDown();
    for (const host::Component* c : scene().components()) {
        const char* list = nullptr;
        if (auto* e = as(above.equipments, *c))
            list = indexOf(equipments, *e) < 0 ? "equipments" : nullptr;
        else if (auto* z = as(above.areaUnlockers, *c))
            list = indexOf(areaUnlockers, *z) < 0 ? "areaUnlockers" : nullptr;
        else if (auto* v = as(above.vendingMachines, *c))
            list = indexOf(vendingMachines, *v) < 0 ? "vendingMachines" : nullptr;
        if (list)
            host().log().warning(c->node().path() + " is missing from the registry's " + list +
                                 ": it keeps no save slot and takes no cash");
    }
}

void GlobalVariables::onBegin() {
    RefreshVariables();
}

int GlobalVariables::maxPlatesFor(int level) {
    if (level <= 1) return kBasePlates;
    if (level <= kLastEarlyLevel) return kBasePlates + kEarlyPlatesPerLevel * (level - 1);
    return kBasePlates + kEarlyPlatesPerLevel * (kLastEarlyLevel - 1) + (level - kLastEarlyLevel);
}

void GlobalVariables::RefreshVariables() {
    // Walk speeds are whole numbers: level 1's 3.5 walks at 3, never 4. The player's sums run in
    // single precision and the trainers' in double, as the game was tuned, so every stat keeps its
    // value to the last digit (level 2 picks up every 0.90000004 s).
    playerWalkSpeed =
        std::trunc(playerStartSpeed + speedAddedOnEverylevel * static_cast<float>(playerWalkSpeedLevel));
    playerMaxPlates = maxPlatesFor(playerMaxPlatesLevel);
    playerPickUpTime = kPickUpTimeBase - kPickUpTimePerLevel * static_cast<float>(playerPickUpTimeLevel);
    trainerWalkSpeed = static_cast<float>(
        std::trunc(kTrainerStartSpeed + kTrainerSpeedPerLevel * static_cast<double>(trainerWalkSpeedLevel)));
    trainerMaxPlates = maxPlatesFor(trainerMaxPlatesLevel);
}

void GlobalVariables::FillLists() {
    // A reference the scene left empty still takes its slot, so the entries after it keep their
    // stations.
    const HandedDown& above = handedDown();
    for (const auto& machine : equipments) {
        equipmentUnlocks.push_back(machine && above.equipmentUnlocked ? above.equipmentUnlocked(*machine)
                                                                      : false);
        equipmentSpent.push_back(spentOf(above.equipments, machine));
        equipmentCash.push_back(0);
    }
    for (const auto& zone : areaUnlockers) areaUnlockersSpent.push_back(spentOf(above.areaUnlockers, zone));
    for (const auto& machine : vendingMachines) {
        vendingMachinesSpent.push_back(spentOf(above.vendingMachines, machine));
        vendingMachinesCash.push_back(0);
    }
}

int GlobalVariables::findEquipmentSlot(const Equipment& equipment) const {
    const int slot = indexOf(equipments, equipment);
    return hasEntry(slot, equipmentUnlocks) && hasEntry(slot, equipmentSpent) ? slot : -1;
}

int GlobalVariables::findAreaUnlockerSlot(const AreaUnlocker& zone) const {
    const int slot = indexOf(areaUnlockers, zone);
    return hasEntry(slot, areaUnlockersSpent) ? slot : -1;
}

int GlobalVariables::findVendingMachineSlot(const VendingMachine& machine) const {
    const int slot = indexOf(vendingMachines, machine);
    return hasEntry(slot, vendingMachinesSpent) ? slot : -1;
}

int GlobalVariables::equipmentSlot(const Equipment& equipment) const {
    const int slot = findEquipmentSlot(equipment);
    if (slot < 0) host().log().info("Equipment not found in list");
    return slot;
}

int GlobalVariables::areaUnlockerSlot(const AreaUnlocker& zone) const {
    const int slot = findAreaUnlockerSlot(zone);
    if (slot < 0) host().log().info("AreaUnlocker not found in list");
    return slot;
}

int GlobalVariables::vendingMachineSlot(const VendingMachine& machine) const {
    const int slot = findVendingMachineSlot(machine);
    if (slot < 0) host().log().info("VendingMachine not found in list");
    return slot;
}

void GlobalVariables::declare(host::TypeBuilder<GlobalVariables>& t) {
    using G = GlobalVariables;
    t.field("playerStartSpeed", &G::playerStartSpeed)
        .field("speedAddedOnEverylevel", &G::speedAddedOnEverylevel)
        .field("plateColors", &G::plateColors)
        .field("cashValue", &G::cashValue, host::IntRange{1, kMaxCashValue})
        .field("playerUpgradeTime", &G::playerUpgradeTime)
        .state("playerWalkSpeed", &G::playerWalkSpeed)
        .state("playerMaxPlates", &G::playerMaxPlates)
        .state("playerPickUpTime", &G::playerPickUpTime)
        .state("trainerWalkSpeed", &G::trainerWalkSpeed)
        .state("trainerMaxPlates", &G::trainerMaxPlates);
    // The saved fields follow, declared by the save slots (declareSavedFields, at registration);
    // the station lists come last: the stations declare them (StationsTypeRegistration.cpp), since reading a
    // reference to a station takes the station's own type.
}

void GlobalVariables::validate(std::vector<std::string>& problems, size_t spare) const {
    // A save may hold fewer values than the scene has stations (a station without a slot shows its
    // full price), and keeps `spare` more for stations a scene lost; never more than that.
    const auto fits = [&](size_t values, size_t stations, const char* what) {
        if (values > stations + spare)
            problems.push_back(std::string("registry: ") + what + " holds " + std::to_string(values) +
                               " values for " + std::to_string(stations) + " stations");
    };
    fits(equipmentUnlocks.size(), equipments.size(), "equipmentUnlocks");
    fits(equipmentSpent.size(), equipments.size(), "equipmentSpent");
    fits(equipmentCash.size(), equipments.size(), "equipmentCash");
    fits(areaUnlockersSpent.size(), areaUnlockers.size(), "areaUnlockersSpent");
    fits(vendingMachinesSpent.size(), vendingMachines.size(), "vendingMachinesSpent");
    fits(vendingMachinesCash.size(), vendingMachines.size(), "vendingMachinesCash");
}
