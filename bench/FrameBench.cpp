// What one frame of the default gym costs: the whole host frame (begin pass, physics steps, every
// component's frame step, navigation, timers, tweens, camera) at the game's 60 frames per second.
#include <benchmark/benchmark.h>

#include "app/Registry.h"
#include "host/Host.h"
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
