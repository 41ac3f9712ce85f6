#pragma once
// The state registry: the one owner of the gym's progression and economy. Every component reads
// and writes these fields through `instance` at the moment it needs them and keeps no copy.
#include <string>
#include <vector>

#include "host/Math.h"
#include "host/scene/Component.h"
#include "host/scene/Fields.h"
#include "host/scene/Object.h"

class Equipment;
class AreaUnlocker;
class VendingMachine;

class GlobalVariables : public host::Component {
public:
    /// The registry of the scene; empty before one is created and once it is destroyed.
    static host::Ref<GlobalVariables> instance;
    /// The range of every upgrade level; the shop sells a level only below the top.
    static constexpr int kMinLevel = 1;
    static constexpr int kMaxLevel = 10;

    /// Scene: base of the player walk-speed formula.
    float playerStartSpeed = 3;
    /// Scene: walk speed added per player walk-speed level.
    float speedAddedOnEverylevel = 0.5f;
    /// Scene: palette of the plates on the player's barbell (at least one colour).
    std::vector<host::Color> plateColors;

    /// The most one banknote or drink may be worth: a scene's value beyond it is refused.
    static constexpr int kMaxCashValue = 1000000;

    /// Scene: cash worth of one banknote and of one drink paid into a vending machine
    /// [Limit: 1 to kMaxCashValue].
    int cashValue = 10;
    /// Seconds the player stands on the upgrade machine before its menu opens.
    float playerUpgradeTime = 0.5f;
    /// The player's cash balance.
    int cashAmount = 0;
    /// Derived: player speed, world units per second.
    float playerWalkSpeed = 0;
    /// Derived: how many plates the player can carry.
    int playerMaxPlates = 0;
    /// Derived: seconds per plate at the plate storage, for the player and the trainers.
    float playerPickUpTime = 0;
    /// Derived: trainer navigation speed, world units per second.
    float trainerWalkSpeed = 0;
    /// Derived: how many plates a trainer can carry.
    int trainerMaxPlates = 0;
    /// Upgrade level of the player's walk speed. [Limit: kMinLevel to kMaxLevel]
    int playerWalkSpeedLevel = 1;
    /// Upgrade level of the player's plate capacity. [Limit: kMinLevel to kMaxLevel]
    int playerMaxPlatesLevel = 1;
    /// Upgrade level of the pick-up speed. [Limit: kMinLevel to kMaxLevel]
    int playerPickUpTimeLevel = 1;
    /// Upgrade level of the trainers' walk speed. [Limit: kMinLevel to kMaxLevel]
    int trainerWalkSpeedLevel = 1;
    /// Upgrade level of the trainers' plate capacity. [Limit: kMinLevel to kMaxLevel]
    int trainerMaxPlatesLevel = 1;
    /// Number of the highest gym area opened. [Limit: 1 to the scene's number of areas]
    int area = 1;
    /// A cashier serves the main vending machine's queue.
    bool cashier = false;
    /// Number of hired trainers. [Limit: 0 to the trainer spawner's spawn points]
    int trainer = 0;
    /// Guidance: the first customer has finished a drink; the plate storage shows.
    bool barbellStorage = false;
    /// Guidance: the upgrade machine shows (only a loaded save sets it).
    bool upgradeMachine = false;
    /// Guidance: the first customer has reached a vending queue.
    bool firstVendingServed = false;
    /// Guidance: the player has walked onto the upgrade machine after the first unlock.
    bool firstPickUp = false;
    /// Guidance: the player has carried two plates from the storage.
    bool firstFill = false;
    /// Guidance: a machine has been filled after the first fill.
    bool firstUnlock = false;
    /// Guidance: the first machine has been bought; the next part of the gym shows.
    bool progress1 = false;

    /// Scene: every gym machine, in the fixed order of the save slots.
    std::vector<host::Ref<Equipment>> equipments;
    /// Per machine slot: the machine is unlocked.
    std::vector<bool> equipmentUnlocks;
    /// Per machine slot: cash paid so far towards its price.
    std::vector<int> equipmentSpent;
    /// Per machine slot: cash lying on its banknote pile, not yet picked up.
    std::vector<int> equipmentCash;
    /// Scene: every expansion zone, in the fixed order of the save slots.
    std::vector<host::Ref<AreaUnlocker>> areaUnlockers;
    /// Per expansion zone: cash paid so far.
    std::vector<int> areaUnlockersSpent;
    /// Scene: every vending machine, in the fixed order of the save slots.
    std::vector<host::Ref<VendingMachine>> vendingMachines;
    /// Per vending machine: cash paid so far towards its price.
    std::vector<int> vendingMachinesSpent;
    /// Per vending machine: takings waiting for the player.
    std::vector<int> vendingMachinesCash;

    void onCreate() override;
    /// Adds to `problems` every per-station list longer than its station list and `spare` more.
    void validate(std::vector<std::string>& problems, size_t spare) const;
    void onBegin() override;

    /// Recomputes the five derived stats from the levels; nothing else does, so a level changed
    /// without this call leaves them stale.
    void RefreshVariables();
    /// Appends every station's scene values to the value lists, so entry i belongs to station i.
    void FillLists();

    /// A station's slot: its index in its list, provided every value list of that station kind
    /// holds an entry there (a save made with fewer stations may not); -1 otherwise. Logs nothing.
    int findEquipmentSlot(const Equipment& equipment) const;
    int findAreaUnlockerSlot(const AreaUnlocker& zone) const;
    int findVendingMachineSlot(const VendingMachine& machine) const;
    /// The same, logging "Equipment not found in list" (and the like) when there is no slot.
    int equipmentSlot(const Equipment& equipment) const;
    int areaUnlockerSlot(const AreaUnlocker& zone) const;
    int vendingMachineSlot(const VendingMachine& machine) const;

    /// Warns about every station of the scene that its registry list leaves out: it could never be
    /// bought or saved.
    void WarnAboutUnlistedStations() const;

    /// Plate capacity for an upgrade level (shared by the player and the trainers).
    static int maxPlatesFor(int level);

    static void declare(host::TypeBuilder<GlobalVariables>& t);
};
