// What one frame of the default gym costs: the whole host frame (begin pass, physics steps, every
// component's frame step, navigation, timers, tweens, camera) at the game's 60 frames per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/Registry.h"
#include "characters/Customer.h"
#include "characters/CustomerSpawner.h"
#include "host/Host.h"
#include "host/Physics.h"
#include "host/SceneFile.h"

namespace {

constexpr double kFrame = 1.0 / 60;

void DefaultGymFrame(benchmark::State& state) {
    app::registerAllComponents();
    host::Host host;
    host::loadSceneFile(host, host.options().assetsDir + "/scenes/gym.json");
    for (int i = 0; i < 60; ++i) host.tick(kFrame);  // past the first begin pass
    for (auto _ : state) host.tick(kFrame);
    state.SetLabel("frames of 1/60 s");
}
BENCHMARK(DefaultGymFrame);

// A busy gym: as many customers as the argument walking to and fro across the first area at once,
// each on the crowd and with its body in the physics world.
void BusyGymFrame(benchmark::State& state) {
    constexpr int kFramesPerWalk = 120;
    constexpr float kAreaHalfWidth = 8;
    app::registerAllComponents();
    host::Host host;
    host::loadSceneFile(host, host.options().assetsDir + "/scenes/gym.json");
    host.tick(kFrame);
    for (int i = 0; i < state.range(0); ++i) CustomerSpawner::instance->SpawnCustomer();
    host.tick(kFrame);
    std::vector<host::Ref<Customer>> crowd;
    for (Customer* c : host.scene().findAll<Customer>()) {
        // Kept walking in a queue state, where arriving only makes them idle.
        c->currentState = Customer::State::InVendingQuee;
        crowd.emplace_back(c);
    }
    auto sendAll = [&] {
        for (const auto& c : crowd)
            if (c)
                c->GoTo(host::vec3(host.random().range(-kAreaHalfWidth, kAreaHalfWidth), 0,
                                   host.random().range(-kAreaHalfWidth, kAreaHalfWidth)));
    };
    int frame = 0;
    for (auto _ : state) {
        if (frame++ % kFramesPerWalk == 0) sendAll();
        host.tick(kFrame);
    }
    state.SetLabel("frames of 1/60 s");
}
BENCHMARK(BusyGymFrame)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

// Customers on their own visits through the default gym (to a machine, training, to the vending
// machines, paying, leaving), measured after a warm-up that spreads them over their visits; the
// gym is kept at that many customers. With 20 this is the gym in mid-game.
void GymVisitsFrame(benchmark::State& state) {
    constexpr int kWarmUpFrames = 600;
    app::registerAllComponents();
    host::Host host;
    host::loadSceneFile(host, host.options().assetsDir + "/scenes/gym.json");
    constexpr int kTopUpFrames = 30;
    const size_t customers = static_cast<size_t>(state.range(0));
    host.tick(kFrame);
    // A customer who finds every machine taken walks out again; a new one comes in for it.
    auto topUp = [&] {
        for (size_t n = host.scene().findAll<Customer>().size(); n < customers; ++n)
            CustomerSpawner::instance->SpawnCustomer();
    };
    for (int i = 0; i < kWarmUpFrames; ++i) {
        if (i % kTopUpFrames == 0) topUp();
        host.tick(kFrame);
    }
    int frame = 0;
    for (auto _ : state) {
        if (++frame % kTopUpFrames == 0) topUp();
        host.tick(kFrame);
    }
    state.counters["customers"] = static_cast<double>(host.scene().findAll<Customer>().size());
    state.SetLabel("frames of 1/60 s");
}
BENCHMARK(GymVisitsFrame)->Arg(10)->Arg(20)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// One node carrying many static colliders (a wall of shelves built as one piece): a frame should
// cost in proportion to the colliders, not to their square.
void ManyCollidersOnANodeFrame(benchmark::State& state) {
    constexpr float kSpacing = 0.5f;
    constexpr int kPerRow = 64;
    host::Host host;
    host::SceneNode& wall = host.scene().createNode("Wall");
    for (int i = 0; i < state.range(0); ++i) {
        auto& box = wall.addComponent<host::Collider>();
        box.center = {static_cast<float>(i % kPerRow) * kSpacing, 0,
                      static_cast<float>(i / kPerRow) * kSpacing};
        box.size = host::vec3(kSpacing / 2);
    }
    host.tick(kFrame);
    for (auto _ : state) host.tick(kFrame);
    state.SetLabel("frames of 1/60 s");
}
BENCHMARK(ManyCollidersOnANodeFrame)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

void GymSceneLoad(benchmark::State& state) {
    app::registerAllComponents();
    for (auto _ : state) {
        host::Host host;
        host::loadSceneFile(host, host.options().assetsDir + "/scenes/gym.json");
        benchmark::DoNotOptimize(host.scene().components().size());
    }
}
BENCHMARK(GymSceneLoad)->Unit(benchmark::kMillisecond);

}  // namespace
