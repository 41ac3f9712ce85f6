#include "core/SaveManager.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/GlobalVariables.h"
#include "core/SaveSlots.h"
#include "core/Singleton.h"
#include "host/Host.h"
#include "host/save/SaveStore.h"
#include "host/scene/FieldCodec.h"

host::Ref<SaveManager> SaveManager::instance;

namespace {

/// Loads one whole-number slot; a stored value the game cannot hold loads as the nearest one it
/// can, with a warning naming the key.
void loadSlot(host::SaveStore& store, host::Log& log, std::string_view key, int& field, SlotBounds bounds) {
    const int stored = store.load(key, field);
    const int held = bounds.clamp(stored);
    if (held != stored)
        log.warning("save slot \"" + std::string(key) + "\" holds " + std::to_string(stored) +
                    ", which the game cannot hold; loaded " + std::to_string(held));
    field = held;
}

void loadSlot(host::SaveStore& store, host::Log&, std::string_view key, bool& field, SlotBounds) {
    field = store.load(key, field);
}

/// Fits a stored list to the scene's `defaults` (one entry per station, as FillLists gave them).
/// The stations past its end (the scene gained stations since the save) get the entries FillLists
/// gave them, so every station finds its slot. Entries past the last station are kept, and saved
/// again, for a scene that lost a station, but only up to kSpareEntries: a list longer than that
/// holds nothing any scene of the gym made, and would be rewritten at every save.
template <class T>
void fitToScene(host::Log& log, std::string_view key, std::vector<T>& stored,
                const std::vector<T>& defaults) {
    if (stored.size() > defaults.size() + SaveManager::kSpareEntries) {
        log.warning("save slot \"" + std::string(key) + "\" holds " + std::to_string(stored.size()) +
                    " entries for " + std::to_string(defaults.size()) + " stations; kept the first " +
                    std::to_string(defaults.size() + SaveManager::kSpareEntries));
        stored.resize(defaults.size() + SaveManager::kSpareEntries);
    }
    if (stored.size() >= defaults.size()) return;
    log.info("save slot \"" + std::string(key) + "\" holds " + std::to_string(stored.size()) +
             " entries for " + std::to_string(defaults.size()) +
             " stations; the others start from the scene");
    stored.insert(stored.end(), defaults.begin() + static_cast<std::ptrdiff_t>(stored.size()),
                  defaults.end());
}

/// The stored list replaces the registry's list whole; a missing key keeps the one FillLists built.
void loadSlot(host::SaveStore& store, host::Log& log, std::string_view key, std::vector<bool>& field,
              SlotBounds) {
    if (!store.has(key)) return;
    std::vector<bool> stored = store.load(key, field);
    fitToScene(log, key, stored, field);
    field = std::move(stored);
}

/// As for a list of unlocks, with every paid amount the game cannot hold (a negative one) loaded as
/// the nearest one it can.
void loadSlot(host::SaveStore& store, host::Log& log, std::string_view key, std::vector<int>& field,
              SlotBounds bounds) {
    if (!store.has(key)) return;
    std::vector<int> stored = store.load(key, field);
    fitToScene(log, key, stored, field);
    if (!std::all_of(stored.begin(), stored.end(), [&](int paid) { return bounds.contains(paid); })) {
        log.warning("save slot \"" + std::string(key) + "\" holds amounts outside " +
                    std::to_string(bounds.min) + " to " + std::to_string(bounds.max) +
                    "; loaded each as the nearest one the game can hold");
        for (int& paid : stored) paid = bounds.clamp(paid);
    }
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
    if (!begun()) return;
    SaveValues();
    // The game ends after this: it waits until the save is on disk, or has been reported lost.
    host().saveStore().flush();
}

void SaveManager::LoadValues() {
    GlobalVariables* g = GlobalVariables::instance.get();
    if (!g) {
        host().log().warning("SaveManager: no GlobalVariables in the scene; the save was not loaded");
        return;
    }
    host::SaveStore& store = host().saveStore();
    host::Log& log = host().log();
    for (const SaveSlot& slot : kSaveSlots) {
        const SlotBounds bounds = boundsInScene(slot);
        std::visit([&](auto member) { loadSlot(store, log, slot.key, g->*member, bounds); }, slot.member);
    }
}

void SaveManager::SaveValues() {
    const GlobalVariables* g = GlobalVariables::instance.get();
    if (!g) {
        host().log().warning("SaveManager: no GlobalVariables in the scene; nothing was saved");
        return;
    }
    host::SaveStore& store = host().saveStore();
    // One transaction: a crash mid-save leaves the previous save whole. The store copies the
    // values and writes them off this thread, so the frame does not wait for the disk.
    host::SaveBatch batch(store);
    for (const SaveSlot& slot : kSaveSlots)
        std::visit([&](auto member) { store.save(slot.key, g->*member); }, slot.member);
    store.save(kLastPlayedKey, host().unixTime());
}

void SaveManager::declare(host::TypeBuilder<SaveManager>& t) {
    t.state("counter", &SaveManager::counter);
}
