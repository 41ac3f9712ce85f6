// What one frame of the gym costs: the whole host frame (begin pass, physics steps, every
// component's frame step, navigation, timers, tweens, camera) at the game's 60 frames per second.
// Frame benchmarks report, besides the time, the heap allocations per frame (`allocs`) and what
// the gym held while it was timed (`customers`, `trainers`: averages over the timed frames).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AllocationCount.h"
#include "app/TypeRegistration.h"
#include "app/input/GameInput.h"
#include "app/record/RecordingWriter.h"
#include "app/run/StateDump.h"
#include "characters/Customer.h"
#include "characters/CustomerSpawner.h"
#include "characters/Trainer.h"
#include "core/GlobalVariables.h"
#include "host/Host.h"
#include "host/files/SceneFile.h"
#include "host/physics/Physics.h"
#include "host/save/SaveStore.h"
#include "host/scene/Scene.h"
#include "stations/AreaUnlocker.h"
#include "stations/Equipment.h"
#include "stations/VendingMachine.h"

namespace {

constexpr double kFrame = 1.0 / 60;
/// How often the loop counts the gym's characters (untimed).
constexpr int kCountEveryFrames = 30;

std::string gymScene(const host::Host& host) {
    return host.options().assetsDir + "/scenes/gym.json";
}

/// The live components of type T in the scene.
template <class T>
int live(host::Host& host) {
    int n = 0;
    host.scene().template forEachLive<T>([&](T&) { ++n; });
    return n;
}

/// The customers on their way somewhere: to a machine, to a drinks queue or out.
int walking(host::Host& host) {
    int n = 0;
    host.scene().forEachLive<Customer>([&](Customer& c) {
        using S = Customer::State;
        n += c.currentState == S::GoingToEquipment || c.currentState == S::GoingToVending ||
             c.currentState == S::Leaving;
    });
    return n;
}

/// Times frames of `host`, with the counters every frame benchmark reports; `beforeFrame` runs
/// untimed work of the benchmark's own before each frame (it is part of the timing: keep it
/// small); `tick` runs the frame (the host's own tick unless told).
template <class BeforeFrame, class Tick>
void timeFrames(benchmark::State& state, host::Host& host, BeforeFrame beforeFrame, Tick tick) {
    double customers = 0, walkers = 0, trainers = 0;
    int counts = 0;
    int64_t frames = 0;
    const uint64_t allocationsBefore = bench_alloc::count();
    for (auto _ : state) {
        beforeFrame();
        tick();
        if (++frames % kCountEveryFrames == 1) {
            // Untimed: the first count also builds the scene's index of trainers, a scan of every
            // component (tens of milliseconds in the gym of a thousand).
            state.PauseTiming();
            customers += static_cast<double>(live<Customer>(host));
            walkers += static_cast<double>(walking(host));
            trainers += static_cast<double>(live<Trainer>(host));
            ++counts;
            state.ResumeTiming();
        }
    }
    const uint64_t allocations = bench_alloc::count() - allocationsBefore;
    if (bench_alloc::kCounting)
        state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(frames);
    if (counts > 0) {
        state.counters["customers"] = customers / counts;
        state.counters["walking"] = walkers / counts;
        state.counters["trainers"] = trainers / counts;
    }
    state.SetLabel("frames of 1/60 s");
}
template <class BeforeFrame>
void timeFrames(benchmark::State& state, host::Host& host, BeforeFrame beforeFrame) {
    timeFrames(state, host, beforeFrame, [&host] { host.tick(kFrame); });
}
void timeFrames(benchmark::State& state, host::Host& host) {
    timeFrames(state, host, [] {});
}

/// A fresh gym: the starting area, two machines, nobody in it.
void DefaultGymFrame(benchmark::State& state) {
    app::registerAllComponents();
    host::Host host;
    host::loadSceneFile(host, gymScene(host));
    for (int i = 0; i < 60; ++i) host.tick(kFrame);  // past the first begin pass
    timeFrames(state, host);
}
BENCHMARK(DefaultGymFrame)->Unit(benchmark::kMicrosecond);

/// Writes into the store the save of a player who has bought the whole default gym: every area,
/// machine and vending machine paid for, the cashier and both trainers hired, upgrades at
/// `level`, the guidance done. The scene must be loaded (its prices are read from it) and not yet
/// begun: the save manager reads the store in its first frame.
void saveBoughtGym(host::Host& host, int level) {
    GlobalVariables& registry = *GlobalVariables::instance;
    host::SaveStore& store = host.saveStore();
    std::vector<bool> unlocks;
    std::vector<int> equipmentSpent, areaSpent, vendingSpent;
    for (const auto& e : registry.equipments) {
        unlocks.push_back(true);
        equipmentSpent.push_back(e ? e->unlockPrice : 0);
    }
    for (const auto& zone : registry.areaUnlockers) areaSpent.push_back(zone ? zone->unlockPrice : 0);
    for (const auto& v : registry.vendingMachines) vendingSpent.push_back(v ? v->unlockPrice : 0);
    store.save("area", static_cast<int>(registry.areaUnlockers.size()) + 1);
    store.save("equipmentUnlocks", unlocks);
    store.save("equipmentSpent", equipmentSpent);
    store.save("areaUnlockersSpent", areaSpent);
    store.save("vendingMachinesSpent", vendingSpent);
    for (const char* key : {"playerWalkSpeedLevel", "playerMaxPlatesLevel", "playerPickUpTimeLevel",
                            "trainerWalkSpeedLevel", "trainerMaxPlatesLevel"})
        store.save(key, level);
    store.save("trainer", 2);
    for (const char* key : {"cashier", "barbellStorage", "upgradeMachine", "firstVendingServed",
                            "firstPickUp", "firstFill", "firstUnlock", "progress1"})
        store.save(key, true);
}

/// The default gym in mid-game, from a save that has bought all of it (every area and machine,
/// both vending machines, the cashier, two trainers), upgrades at level 5. The trainers haul
/// plates from the storage to the machines and every filled machine calls a customer, as in play;
/// the avatar stands in the second vending machine's serve zone (the cashier serves the first),
/// so both queues move. Five machines and six queue places keep about a dozen customers on their
/// visits; strollers, customers who found no free machine and walk from one spot of the gym to
/// another, make up the rest of the 20 characters of a busy gym. Timed after two game minutes,
/// once the visitors are spread over training, walking, queuing, drinking and leaving.
template <class Time>
void midGame(Time time) {
    constexpr size_t kStrollers = 8;
    constexpr int kUpgradeLevel = 5;
    constexpr int kWarmUpFrames = 120 * 60;
    // Strollers pick their spots in the three areas' square.
    constexpr float kGymLow = -6, kGymHigh = 22;
    app::registerAllComponents();
    Customer::customerNumber = 0;
    host::Host host;
    host::loadSceneFile(host, gymScene(host));
    saveBoughtGym(host, kUpgradeLevel);
    host.tick(kFrame);
    host::SceneNode* serveZone = host.scene().findPath("Gym/Areas/Area2/VendingMachine2/ServeZone");
    host::SceneNode* player = host.scene().findPath("Gym/Player");
    std::vector<host::Ref<Customer>> strollers;
    auto stroll = [&](Customer& c) {
        c.GoTo(host::vec3(host.random().range(kGymLow, kGymHigh), 0, host.random().range(kGymLow, kGymHigh)));
    };
    auto beforeFrame = [&] {
        if (serveZone && player) player->setPosition(serveZone->position() + host::vec3(0, 1, 0));
        for (const auto& c : strollers)
            if (c && c->agent && c->agent->remainingDistance() < NavWalker::kArrivalDistance) stroll(*c);
        if (strollers.size() >= kStrollers) return;
        // A customer called with no machine free turns about at the door: keep it walking.
        host.scene().forEachLive<Customer>([&](Customer& c) {
            if (c.currentState == Customer::State::Leaving && !c.muscular && strollers.size() < kStrollers) {
                c.currentState = Customer::State::InVendingQuee;
                strollers.emplace_back(&c);
                stroll(c);
            }
        });
        if (strollers.size() < kStrollers) CustomerSpawner::instance->SpawnCustomer();
    };
    for (int i = 0; i < kWarmUpFrames; ++i) {
        beforeFrame();
        host.tick(kFrame);
    }
    time(host, beforeFrame);
}
void MidGameFrame(benchmark::State& state) {
    midGame([&](host::Host& host, const std::function<void()>& beforeFrame) {
        timeFrames(state, host, beforeFrame);
    });
}
BENCHMARK(MidGameFrame)->Unit(benchmark::kMicrosecond);

/// What recording a game costs a frame (--record): the mid-game gym, its frames run through the
/// game's input door, with a finger dragging round the screen and the stick following it, so that
/// every frame has a line to write; without a recording (0) and with one written to a file (1),
/// the state's checksums every 5 s included. `bytes` is what the recording grew by a frame,
/// `check_us` what one set of checksums takes.
void MidGameRecordedFrame(benchmark::State& state) {
    constexpr float kDragRadius = 200;
    const bool recording = state.range(0) != 0;
    midGame([&](host::Host& host, const std::function<void()>& beforeFrame) {
        const app::GameTypes types;
        app::GameInput input(host, types);
        const std::string path =
            (std::filesystem::temp_directory_path() / "platehouse-bench-recording.jsonl").string();
        app::RecordingWriter writer(host, types, {});
        std::string problem;
        if (recording) {
            if (!writer.open(path, problem)) return state.SkipWithError(problem.c_str());
            input.recordTo(&writer);
        }
        input.begin(0);
        host::Joystick* stick = input.joystick();
        int frame = 0;
        auto drag = [&] {
            beforeFrame();
            const float a = static_cast<float>(++frame) * 0.05f;
            host.input().press(1, host::vec2(540, 960) + kDragRadius * host::vec2(std::cos(a), std::sin(a)));
            if (stick) stick->setAxes(std::cos(a), std::sin(a));
        };
        timeFrames(state, host, drag, [&] { input.tick(kFrame); });
        if (recording) {
            std::error_code ignored;
            state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path, ignored)) / frame;
            std::filesystem::remove(path, ignored);
            // What one set of checksums takes, the frame every 5 s that has one (untimed above).
            constexpr int kChecks = 20;
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kChecks; ++i)
                benchmark::DoNotOptimize(app::Recording::checksums(app::StateDump::capture(host, types)));
            state.counters["check_us"] =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                kChecks;
        }
    });
}
BENCHMARK(MidGameRecordedFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

/// A gym built for `customers` at once: a square floor with one machine for every two customers
/// in a grid, one drinks machine with a cashier and three queue places for every ten (half along
/// the back wall, half along the left one), one spawn point for every ten along the front. Every machine
/// starts filled and calls its customer; a machine freed by its customer is filled again at once (as by a
/// hauler who never runs out, the banknote taken away) and calls the next one, so the customers come and go
/// on full visits: to a machine, training, to a queue, drinking, out (or straight out when every queue is
/// full).
host::Json stressScene(int customers) {
    constexpr float kMachineStepX = 5;
    constexpr float kMachineStepZ = 6;
    constexpr float kMargin = 6;
    constexpr float kVendingStep = 3;
    constexpr int kQueuePlaces = 3;
    const int machines = std::max(1, customers / 2);
    const int vendings = std::max(1, customers / 10);
    const int perRow = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(machines))));
    const int perWall = (vendings + 1) / 2;
    const float side =
        std::max(static_cast<float>(perRow) * kMachineStepX, static_cast<float>(perWall) * kVendingStep) +
        2 * kMargin;
    using host::Json;
    Json nodes = Json::array();
    Json equipmentRefs = Json::array(), vendingRefs = Json::array();
    Json machineNodes = Json::array(), vendingNodes = Json::array();
    for (int m = 0; m < machines; ++m) {
        const std::string name = "M" + std::to_string(m);
        equipmentRefs.push_back("@Machines/" + name);
        machineNodes.push_back(
            {{"template", "Machine"},
             {"name", name},
             {"position",
              {kMargin + static_cast<float>(m % perRow) * kMachineStepX, 0,
               2 * kMargin + static_cast<float>(m / perRow) * kMachineStepZ}},
             {"components",
              {{{"type", "Equipment"}, {"equipmentUnlocked", true}, {"equipmentStartsReady", true}}}}});
    }
    // Drinks machines along the back and the left wall, facing the gym, queues leading into it.
    for (int v = 0; v < vendings; ++v) {
        const std::string name = "V" + std::to_string(v);
        const std::string at = "@Vending/" + name;
        vendingRefs.push_back(at);
        Json queue = Json::array();
        for (int q = 0; q < kQueuePlaces; ++q)
            queue.push_back({{"name", "Q" + std::to_string(q)}, {"position", {0, 0, -1.5 - q}}});
        Json cash = Json::array();
        for (int c = 0; c < 4; ++c) cash.push_back({{"name", "N" + std::to_string(c)}, {"active", false}});
        vendingNodes.push_back(
            {{"name", name},
             {"tag", "VendingMachine"},
             {"position", v % 2 == 0 ? Json{kMargin + static_cast<float>(v / 2) * kVendingStep, 0, side - 1}
                                     : Json{1, 0, 2 * kMargin + static_cast<float>(v / 2) * kVendingStep}},
             {"rotation", {0, v % 2 == 0 ? 0 : -90, 0}},
             {"components",
              {{{"type", "Collider"}, {"isTrigger", true}, {"center", {0, 1, 0}}, {"size", {2, 2, 2}}},
               {{"type", "VendingMachine"},
                {"hasCashierSystem", true},
                {"unlocked", true},
                {"vendingMachine", at + "/Model"},
                {"queePositions", at + "/Queue"},
                {"cashHolder", at + "/Cash"},
                {"interactionTransform", at + "/Counter"},
                {"cashier", at + "/Cashier"},
                {"HOLO", at + "/HOLO"}}}},
             {"children",
              {{{"name", "Model"}},
               {{"name", "Queue"}, {"children", queue}},
               {{"name", "Cash"}, {"children", cash}},
               {{"name", "Counter"}, {"position", {0, 0, -1.5}}},
               {{"name", "Cashier"}, {"active", false}},
               {{"name", "HOLO"}}}}});
    }
    Json spawnPoints = Json::array();
    const int doors = std::max(4, customers / 10);
    for (int d = 0; d < doors; ++d)
        spawnPoints.push_back(
            {{"name", "S" + std::to_string(d)},
             {"position", {side * static_cast<float>(d + 1) / static_cast<float>(doors + 1), 0, 1}}});
    nodes.push_back({{"name", "Registry"},
                     {"components",
                      {{{"type", "GlobalVariables"},
                        {"plateColors", {{1, 0, 0, 1}, {0, 0, 1, 1}}},
                        {"equipments", equipmentRefs},
                        {"vendingMachines", vendingRefs}}}}});
    nodes.push_back(
        {{"name", "Spawner"}, {"components", {{{"type", "CustomerSpawner"}}}}, {"children", spawnPoints}});
    nodes.push_back(
        {{"name", "Floor"},
         {"position", {side / 2, -0.5, side / 2}},
         {"components", {{{"type", "Collider"}, {"size", {side, 1, side}}}, {{"type", "NavWalkable"}}}}});
    nodes.push_back({{"name", "Machines"}, {"children", machineNodes}});
    nodes.push_back({{"name", "Vending"}, {"children", vendingNodes}});
    return Json{{"nodes", nodes}};
}

void GymStressFrame(benchmark::State& state) {
    // A visit to the gym of a thousand takes about two minutes; after three the queues are full
    // and the customers spread over the steps of their visits as they stay.
    constexpr int kWarmUpFrames = 3 * 60 * 60;
    const int customers = static_cast<int>(state.range(0));
    app::registerAllComponents();
    Customer::customerNumber = 0;
    host::Host host;
    host::loadScene(host, stressScene(customers), "stress scene");
    for (const char* key : {"cashier", "barbellStorage", "firstVendingServed"})
        host.saveStore().save(key, true);
    host.tick(kFrame);
    const std::vector<Equipment*> machines = host.scene().findAll<Equipment>();
    // What a trainer's hand-over does when the last plate goes in: the machine counts itself full
    // and calls a customer. The banknote the last customer left goes too, as if the player had
    // taken it.
    auto refill = [&] {
        for (Equipment* e : machines)
            if (!e->equipmentReady && !e->equipmentReserved) {
                if (e->moneyContainer)
                    for (host::SceneNode* note : e->moneyContainer->children()) host.scene().destroy(*note);
                e->amountAcquired = e->amountNeeded;
                e->RefreshCompletion();
            }
    };
    for (int i = 0; i < kWarmUpFrames; ++i) {
        refill();
        host.tick(kFrame);
    }
    timeFrames(state, host, refill);
}
BENCHMARK(GymStressFrame)->Arg(10)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

/// One node carrying many static colliders (a wall of shelves built as one piece): a frame should
/// cost in proportion to the colliders, not to their square.
void ManyCollidersOnANodeFrame(benchmark::State& state) {
    constexpr float kSpacing = 0.5f;
    constexpr int kPerRow = 64;
    host::Host host;
    host::SceneNode& wall = host.scene().createNode("Wall");
    for (int i = 0; i < state.range(0); ++i) {
        auto& box = wall.addComponent<host::Collider>();
        box.setCenter(
            {static_cast<float>(i % kPerRow) * kSpacing, 0, static_cast<float>(i / kPerRow) * kSpacing});
        box.setSize(host::vec3(kSpacing / 2));
    }
    host.tick(kFrame);
    timeFrames(state, host);
}
BENCHMARK(ManyCollidersOnANodeFrame)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

/// From nothing to the first frame of the default gym on a fresh save.
void GymSceneLoad(benchmark::State& state) {
    app::registerAllComponents();
    for (auto _ : state) {
        host::Host host;
        host::loadSceneFile(host, gymScene(host));
        host.tick(kFrame);
        benchmark::DoNotOptimize(host.scene().components().slots());
    }
}
BENCHMARK(GymSceneLoad)->Unit(benchmark::kMillisecond);

}  // namespace
