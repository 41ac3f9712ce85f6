#pragma once
// What the game's lower folders need of the folders above them. Each folder includes only those
// below it (core < carry < player < guidance < stations < characters, tests/layout states the
// order): the player, the stations and the characters hand these down when they register their
// component types (registerPlayerComponents, registerStationsComponents,
// registerCharactersComponents). Until then an entry is null, and its user does without it, as for
// a scene without such a component.
#include "host/Math.h"

namespace host {
class Component;
class SceneNode;
}  // namespace host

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
    /// The HUD's cash counter was credited from world position `from`: a cash icon flies from
    /// there, and the counter shows the new amount when it lands.
    void (*cashCredited)(host::vec3 from) = nullptr;
    /// The HUD's cash counter shows a spend at once.
    void (*cashSpent)() = nullptr;
    /// The unlock manager shows or hides what the guidance's progress gates hold (the camera focus
    /// calls it halfway through).
    void (*refreshProgressMachines)() = nullptr;
    /// The expansion zone on `node`, if it carries one, hides again when its area is open (the
    /// unlock manager calls it on each progress node it shows; the zone itself reaches the manager
    /// by name, so the manager reaches the zone this way).
    void (*setupUnlockerOn)(host::SceneNode& node) = nullptr;
    /// Brings one more customer into the gym (a full machine calls one); false when the scene
    /// has no customer spawner.
    bool (*spawnCustomer)() = nullptr;
    /// Brings one more trainer into the gym (a hired one); false when the scene has no trainer
    /// spawner.
    bool (*spawnTrainer)() = nullptr;
};

/// The one record of the program.
HandedDown& handedDown();
