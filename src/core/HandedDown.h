#pragma once
// What the core, the ground of the game, needs to know of the game above it. The core includes no
// other game folder: the stations and the characters hand these down when they register their
// component types (registerStationsComponents, registerCharactersComponents). Until then an entry
// is null, and the core does without it, as for a scene without such a component.

namespace host {
class Component;
}

class Equipment;
class AreaUnlocker;
class VendingMachine;

/// How the registry reads the stations of one of its lists (`FillLists`, and the warning about
/// stations the lists leave out).
template <class Station>
struct StationReader {
    /// The component as a station of this kind, or null.
    const Station* (*of)(const host::Component& component) = nullptr;
    /// The paid amount the scene gave it: its slot's first-run value.
    int (*spentAmount)(const Station& station) = nullptr;
};

struct HandedDown {
    StationReader<Equipment> equipments;
    /// A machine's unlocked flag as the scene set it: its slot's first-run value.
    bool (*equipmentUnlocked)(const Equipment& machine) = nullptr;
    StationReader<AreaUnlocker> areaUnlockers;
    StationReader<VendingMachine> vendingMachines;
    /// The areas the scene's unlock manager opens; 0 without one, or without areas.
    int (*areasInScene)() = nullptr;
    /// The spawn points of the scene's trainer spawner; -1 without one.
    int (*trainerSpawnPoints)() = nullptr;
};

/// The one record of the program.
HandedDown& handedDown();
