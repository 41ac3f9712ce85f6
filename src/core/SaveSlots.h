#pragma once
// The save slots: the registry fields that survive a restart, each stored under its field's name,
// in the fixed order in which they are loaded and saved. The save manager loads, clamps and saves
// by this one table, and the registry's saved fields are declared from it (declareSavedFields).
#include <algorithm>
#include <array>
#include <climits>
#include <string_view>
#include <variant>
#include <vector>

#include "core/GlobalVariables.h"

/// The values a whole number of the registry can hold. A loaded value outside them is clamped into
/// them; scene files and scripts can refuse one.
struct SlotBounds {
    int min;
    int max;

    constexpr bool contains(int value) const { return value >= min && value <= max; }
    constexpr int clamp(int value) const { return std::clamp(value, min, max); }
};

/// One save slot.
struct SaveSlot {
    /// The registry field the slot holds; its type is the slot's kind in the save store (an
    /// integer, a boolean, a list of booleans or a list of integers).
    using Member = std::variant<int GlobalVariables::*, bool GlobalVariables::*,
                                std::vector<bool> GlobalVariables::*, std::vector<int> GlobalVariables::*>;

    /// The key the value is stored under: the name of its field.
    const char* key;
    Member member;
    /// For an integer, its bounds; for a list of integers, the bounds of every entry. The area
    /// number is narrowed further to the scene's areas (`boundsInScene`).
    SlotBounds bounds;
    /// For a per-station list, the registry's list of the stations its entries belong to, entry
    /// for entry ("equipments"); null for any other slot.
    const char* stations = nullptr;
};

/// Every upgrade level.
inline constexpr SlotBounds kLevelBounds{GlobalVariables::kMinLevel, GlobalVariables::kMaxLevel};
/// Cash, counts and paid amounts: never below nothing.
inline constexpr SlotBounds kAmountBounds{0, INT_MAX};
/// The area number: the starting area is always open.
inline constexpr SlotBounds kAreaBounds{1, INT_MAX};
/// Slots whose values cannot leave a range (booleans, lists of booleans).
inline constexpr SlotBounds kAnyValue{INT_MIN, INT_MAX};

/// The slots in load and save order. The cash waiting on the piles and in the vending machines
/// came last: a save made before them loads with nothing waiting.
inline constexpr std::array<SaveSlot, 22> kSaveSlots{{
    {"cashAmount", &GlobalVariables::cashAmount, kAmountBounds},
    {"playerWalkSpeedLevel", &GlobalVariables::playerWalkSpeedLevel, kLevelBounds},
    {"playerMaxPlatesLevel", &GlobalVariables::playerMaxPlatesLevel, kLevelBounds},
    {"playerPickUpTimeLevel", &GlobalVariables::playerPickUpTimeLevel, kLevelBounds},
    {"trainerWalkSpeedLevel", &GlobalVariables::trainerWalkSpeedLevel, kLevelBounds},
    {"trainerMaxPlatesLevel", &GlobalVariables::trainerMaxPlatesLevel, kLevelBounds},
    {"area", &GlobalVariables::area, kAreaBounds},
    {"cashier", &GlobalVariables::cashier, kAnyValue},
    {"trainer", &GlobalVariables::trainer, kAmountBounds},
    {"barbellStorage", &GlobalVariables::barbellStorage, kAnyValue},
    {"upgradeMachine", &GlobalVariables::upgradeMachine, kAnyValue},
    {"firstVendingServed", &GlobalVariables::firstVendingServed, kAnyValue},
    {"firstPickUp", &GlobalVariables::firstPickUp, kAnyValue},
    {"firstFill", &GlobalVariables::firstFill, kAnyValue},
    {"firstUnlock", &GlobalVariables::firstUnlock, kAnyValue},
    {"progress1", &GlobalVariables::progress1, kAnyValue},
    {"equipmentUnlocks", &GlobalVariables::equipmentUnlocks, kAnyValue, "equipments"},
    {"equipmentSpent", &GlobalVariables::equipmentSpent, kAmountBounds, "equipments"},
    {"areaUnlockersSpent", &GlobalVariables::areaUnlockersSpent, kAmountBounds, "areaUnlockers"},
    {"vendingMachinesSpent", &GlobalVariables::vendingMachinesSpent, kAmountBounds, "vendingMachines"},
    {"equipmentCash", &GlobalVariables::equipmentCash, kAmountBounds, "equipments"},
    {"vendingMachinesCash", &GlobalVariables::vendingMachinesCash, kAmountBounds, "vendingMachines"},
}};

/// Beside the slots, in the same save: the moment of the save by the wall clock, Unix seconds
/// (UTC). A save without it was made before the game kept it. The game only writes it; the app
/// reads it at start to let the gym run through the time the player was away.
inline constexpr const char* kLastPlayedKey = "lastPlayed";

/// The money of the gym: the wallet, the piles and the takings. Salvage takes them from one moment,
/// or cash already collected would be paid again (or cash waiting lost).
inline constexpr std::array<const char*, 3> kMoneyKeys{"cashAmount", "equipmentCash", "vendingMachinesCash"};

/// Tells the save store the keys the game saves (the slots and `kLastPlayedKey`), with the money
/// keys as one group, for salvaging a damaged save.
void tellSaveStoreTheKeys();

/// Declares the saved fields of the registry, in slot order: a scene file may set them as a
/// first-run default, within the bounds a loaded save is clamped to, so no stat is ever computed
/// from a value a save could not hold.
void declareSavedFields(host::TypeBuilder<GlobalVariables>& t);

/// The slot stored under `key`, or null.
const SaveSlot* findSaveSlot(std::string_view key);

/// The bounds of `slot` in the running scene: its own, for the area number no more than the areas
/// the scene's UnlockManager lists (when it lists any), and for the trainer count no more than the
/// TrainerSpawner's spawn points (when there is one).
SlotBounds boundsInScene(const SaveSlot& slot);
