#include "core/SaveManager.h"

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include "characters/TrainerSpawner.h"
#include "core/GlobalVariables.h"
#include "core/Singleton.h"
#include "host/Host.h"
#include "host/SaveStore.h"

host::Ref<SaveManager> SaveManager::instance;

namespace {

/// Loads one whole-number slot; a stored value the game cannot hold loads as the nearest one it
/// can, with a warning naming the key.
void loadInt(host::SaveStore& store, host::Log& log, std::string_view key, int& field, int min, int max) {
    const int stored = store.load(key, field);
    const int held = std::clamp(stored, min, max);
    if (held != stored)
        log.warning("save slot \"" + std::string(key) + "\" holds " + std::to_string(stored) +
                    ", which the game cannot hold; loaded " + std::to_string(held));
    field = held;
}

void loadBool(host::SaveStore& store, std::string_view key, bool& field) {
    field = store.load(key, field);
}

/// Gives the stations past the end of a stored list (the scene gained stations since the save)
/// the entries FillLists gave them, so every station finds its slot.
template <class T>
void extendWithDefaults(host::Log& log, std::string_view key, std::vector<T>& stored,
                        const std::vector<T>& defaults) {
    if (stored.size() >= defaults.size()) return;
    log.info("save slot \"" + std::string(key) + "\" holds " + std::to_string(stored.size()) +
             " entries for " + std::to_string(defaults.size()) +
             " stations; the others start from the scene");
    stored.insert(stored.end(), defaults.begin() + static_cast<std::ptrdiff_t>(stored.size()),
                  defaults.end());
}

/// The stored list replaces the registry's list whole; a missing key keeps the one FillLists built.
void loadUnlockList(host::SaveStore& store, host::Log& log, std::string_view key, std::vector<bool>& field) {
    if (!store.has(key)) return;
    std::vector<bool> stored = store.load(key, field);
    extendWithDefaults(log, key, stored, field);
    field = std::move(stored);
}

/// As loadUnlockList, for cash paid per station; a negative amount loads as nothing paid.
void loadPaidList(host::SaveStore& store, host::Log& log, std::string_view key, std::vector<int>& field) {
    if (!store.has(key)) return;
    std::vector<int> stored = store.load(key, field);
    if (std::any_of(stored.begin(), stored.end(), [](int paid) { return paid < 0; })) {
        log.warning("save slot \"" + std::string(key) + "\" holds negative paid amounts; loaded them as 0");
        for (int& paid : stored) paid = std::max(paid, 0);
    }
    extendWithDefaults(log, key, stored, field);
    field = std::move(stored);
}

}  // namespace

void SaveManager::onCreate() {
    claimSingleton(instance, *this);
}

void SaveManager::onBegin() {
    LoadValues();
}

void SaveManager::onFrame(float dt) {
    if (counter > 0) {
        counter -= dt;
    } else {
        // Reset first: a save that fails is simply tried again at the next autosave.
        counter = kAutosaveInterval;
        SaveValues();
    }
}

void SaveManager::onQuit() {
    // Before the load nothing of this run exists yet, and saving would overwrite the stored game
    // with the scene's first-run defaults.
    if (begun()) SaveValues();
}

void SaveManager::LoadValues() {
    GlobalVariables* g = GlobalVariables::instance.get();
    if (!g) {
        host().log().warning("SaveManager: no GlobalVariables in the scene; the save was not loaded");
        return;
    }
    host::SaveStore& store = host().saveStore();
    host::Log& log = host().log();
    constexpr int kMinLevel = GlobalVariables::kMinLevel;
    constexpr int kMaxLevel = GlobalVariables::kMaxLevel;
    loadInt(store, log, "cashAmount", g->cashAmount, 0, INT_MAX);
    loadInt(store, log, "playerWalkSpeedLevel", g->playerWalkSpeedLevel, kMinLevel, kMaxLevel);
    loadInt(store, log, "playerMaxPlatesLevel", g->playerMaxPlatesLevel, kMinLevel, kMaxLevel);
    loadInt(store, log, "playerPickUpTimeLevel", g->playerPickUpTimeLevel, kMinLevel, kMaxLevel);
    loadInt(store, log, "trainerWalkSpeedLevel", g->trainerWalkSpeedLevel, kMinLevel, kMaxLevel);
    loadInt(store, log, "trainerMaxPlatesLevel", g->trainerMaxPlatesLevel, kMinLevel, kMaxLevel);
    g->area = store.load("area", g->area);
    loadBool(store, "cashier", g->cashier);
    // No more trainers than the spawner has spawn points for; without a spawner none can come in,
    // and the count is kept as saved.
    loadInt(store, log, "trainer", g->trainer, 0,
            TrainerSpawner::instance ? TrainerSpawner::instance->spawnPoints() : INT_MAX);
    loadBool(store, "barbellStorage", g->barbellStorage);
    loadBool(store, "upgradeMachine", g->upgradeMachine);
    loadBool(store, "firstVendingServed", g->firstVendingServed);
    loadBool(store, "firstPickUp", g->firstPickUp);
    loadBool(store, "firstFill", g->firstFill);
    loadBool(store, "firstUnlock", g->firstUnlock);
    loadBool(store, "progress1", g->progress1);
    loadUnlockList(store, log, "equipmentUnlocks", g->equipmentUnlocks);
    loadPaidList(store, log, "equipmentSpent", g->equipmentSpent);
    loadPaidList(store, log, "areaUnlockersSpent", g->areaUnlockersSpent);
    loadPaidList(store, log, "vendingMachinesSpent", g->vendingMachinesSpent);
}

void SaveManager::SaveValues() {
    const GlobalVariables* g = GlobalVariables::instance.get();
    if (!g) {
        host().log().warning("SaveManager: no GlobalVariables in the scene; nothing was saved");
        return;
    }
    host::SaveStore& store = host().saveStore();
    // One transaction: a crash mid-save leaves the previous save whole.
    host::SaveBatch batch(store);
    store.save("cashAmount", g->cashAmount);
    store.save("playerWalkSpeedLevel", g->playerWalkSpeedLevel);
    store.save("playerMaxPlatesLevel", g->playerMaxPlatesLevel);
    store.save("playerPickUpTimeLevel", g->playerPickUpTimeLevel);
    store.save("trainerWalkSpeedLevel", g->trainerWalkSpeedLevel);
    store.save("trainerMaxPlatesLevel", g->trainerMaxPlatesLevel);
    store.save("area", g->area);
    store.save("cashier", g->cashier);
    store.save("trainer", g->trainer);
    store.save("barbellStorage", g->barbellStorage);
    store.save("upgradeMachine", g->upgradeMachine);
    store.save("firstVendingServed", g->firstVendingServed);
    store.save("firstPickUp", g->firstPickUp);
    store.save("firstFill", g->firstFill);
    store.save("firstUnlock", g->firstUnlock);
    store.save("progress1", g->progress1);
    store.save("equipmentUnlocks", g->equipmentUnlocks);
    store.save("equipmentSpent", g->equipmentSpent);
    store.save("areaUnlockersSpent", g->areaUnlockersSpent);
    store.save("vendingMachinesSpent", g->vendingMachinesSpent);
}

void SaveManager::declare(host::TypeBuilder<SaveManager>& t) {
    t.state("counter", &SaveManager::counter);
}
