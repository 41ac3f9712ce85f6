// What drawing a frame costs on software GL (Mesa's llvmpipe, SDL's offscreen driver) in a
// 720x1280 portrait window: the scene pass, the HUD pass and the wait for the pixels. Frames per
// second are reported as a counter; the game wants at least 60 for the default gym and 30 with a
// thousand customers on the floor.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stdlib.h>

#include <memory>

#include "app/Registry.h"
#include "host/Animation.h"
#include "host/Host.h"
#include "host/SceneFile.h"
#include "host/platform/Window.h"
#include "host/render/GlRenderer.h"
#include "host/render/HudLayout.h"
#include "host/render/SceneDraw.h"

namespace {

constexpr double kFrame = 1.0 / 60;
/// Game seconds played before measuring: machines filled, customers about, cash on the floor.
constexpr int kWarmFrames = 60 * 40;
constexpr int kStressCustomers = 1000;
constexpr int kStressColumns = 40;
constexpr float kStressSpacing = 1.0f;

struct Drawer {
    std::unique_ptr<host::platform::Window> window;
    host::render::GlRenderer renderer;
    host::render::SceneDraw draw;
    host::render::DrawList list;
    host::render::HudFrame hud;
    bool ready = false;

    Drawer() {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        std::string error;
        bool noDisplay = false;
        window = host::platform::Window::open({}, error, noDisplay);
        ready = window && renderer.init(error);
    }
    void frame(host::Host& host) {
        const host::vec2 size = window->size();
        draw.collect(host, size, static_cast<float>(kFrame), list);
        host::render::HudLayout::layout(host.scene(), host.options().screenSize, size, hud);
        renderer.drawScene(list, size);
        renderer.drawHud(list, hud.items, size);
        renderer.endFrame();
        glFinish();
    }
};

void measure(benchmark::State& state, host::Host& host, Drawer& d) {
    for (auto _ : state) {
        host.tick(kFrame);
        d.frame(host);
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["instances"] = static_cast<double>(d.list.instanceCount());
}

void DefaultGymDrawnFrame(benchmark::State& state) {
    app::registerAllComponents();
    Drawer d;
    if (!d.ready) return state.SkipWithError("no off-screen GL");
    host::Host host;
    host::loadSceneFile(host, host.options().assetsDir + "/scenes/gym.json");
    for (int i = 0; i < kWarmFrames; ++i) host.tick(kFrame);
    measure(state, host, d);
}
BENCHMARK(DefaultGymDrawnFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void ThousandCustomersDrawnFrame(benchmark::State& state) {
    app::registerAllComponents();
    Drawer d;
    if (!d.ready) return state.SkipWithError("no off-screen GL");
    host::Host host;
    host::loadSceneFile(host, host.options().assetsDir + "/scenes/gym.json");
    host::SceneNode* player = host.scene().findWithTag("Player");
    const host::vec3 around = player ? player->position() * host::vec3(1, 0, 1) : host::vec3(0);
    for (int i = 0; i < kStressCustomers; ++i) {
        // Walking bodies of all three shapes, crowded around the avatar so they fill the view.
        host::SceneNode& n = host.scene().createNode("Customer");
        n.setPosition(around + host::vec3((i % kStressColumns - kStressColumns / 2) * kStressSpacing, 0,
                                          (i / kStressColumns - 5) * kStressSpacing));
        n.addComponent<host::SkinnedMesh>().setBlendShapeWeight(i % 3, 100);
        host::SceneNode& rig = host.scene().createNode("Rig", &n);
        rig.addComponent<host::Animator>().setTrigger("Walk");
        host.scene().instantiate(host::Template{i % 2 ? "CustomerMaleBody" : "CustomerFemaleBody"}, &rig);
    }
    for (int i = 0; i < 60; ++i) host.tick(kFrame);
    measure(state, host, d);
}
BENCHMARK(ThousandCustomersDrawnFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
