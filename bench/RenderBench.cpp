// What a drawn frame costs on software GL (Mesa's llvmpipe, SDL's offscreen driver) in a 720x1280
// portrait window: the whole default gym mid-game (bought by the autopilot, which plays on while
// it is measured), and a thousand customers' bodies on the floor around the avatar. Besides the whole frame's
// rate (`fps`), each frame is split into the simulation tick and the render side: the scene walk (culling,
// character poses, sorting), the scene pass (corners placed and lit, uploaded, one draw call), the HUD
// (layout, labels, text) and the wait for llvmpipe's threads to fill the pixels. Phases are in milliseconds
// per frame, main-thread CPU time
// (`_cpu`) or wall time; `gl_threads_cpu` is what the driver's own threads spent per frame, and
// `render_fps` the rate of the render side alone. The game wants at least 60 frames per second for
// the default gym and 30 with a thousand customers on the floor. RENDER_BENCH_SHOTS=DIR keeps each
// benchmark's last frame as a PNG there.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <epoxy/gl.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "app/TypeRegistration.h"
#include "app/autopilot/Autopilot.h"
#include "host/Host.h"
#include "host/devices/Animation.h"
#include "host/files/SceneFile.h"
#include "host/platform/Window.h"
#include "host/render/GlRenderer.h"
#include "host/render/HudLayout.h"
#include "host/render/SceneDraw.h"

namespace {

constexpr double kFrame = 1.0 / 60;
/// Longest the autopilot plays the default gym to buy all of it (it needs about 800 game seconds).
constexpr int kBuyEverythingFrames = 60 * 1500;
/// Game seconds it plays on after that: machines filled, customers about, cash on the floor.
constexpr int kBusyFrames = 60 * 30;
constexpr int kStressCustomers = 1000;
constexpr int kStressColumns = 40;
constexpr float kStressSpacing = 1.0f;

double seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// The driver's rasterizer threads in this process (llvmpipe names them llvmpipe-N).
int driverThreads() {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(dir)) {
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string name;
            if (std::getline(comm, name) && name.rfind("llvmpipe", 0) == 0) ++n;
        }
        closedir(dir);
    }
    return n;
}

/// Main-thread CPU and wall seconds summed over the measured frames.
struct Phase {
    double cpu = 0, wall = 0;
    template <class F>
    void time(F&& f) {
        const double c = seconds(CLOCK_THREAD_CPUTIME_ID), w = now();
        f();
        cpu += seconds(CLOCK_THREAD_CPUTIME_ID) - c;
        wall += now() - w;
    }
};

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
        ready = window && renderer.init(PLATEHOUSE_ASSETS_DIR, error);
    }
};

/// `pilot`, when given, plays before every frame (it counts as part of the tick).
void measure(benchmark::State& state, const char* name, host::Host& host, Drawer& d,
             app::Autopilot* pilot = nullptr) {
    Phase tick, walk, scene, hud, fill;
    const host::vec2 size = d.window->size();
    const double process = seconds(CLOCK_PROCESS_CPUTIME_ID), thread = seconds(CLOCK_THREAD_CPUTIME_ID);
    for (auto _ : state) {
        tick.time([&] {
            if (pilot) pilot->beforeFrame();
            host.tick(kFrame);
        });
        walk.time([&] { d.draw.collect(host, size, static_cast<float>(kFrame), d.list); });
        scene.time([&] { d.renderer.drawScene(d.list, size); });
        hud.time([&] {
            host::render::HudLayout::layout(host.scene(), host.options().screenSize, size, d.hud);
            d.renderer.drawHud(d.list, d.hud.items, size);
            d.renderer.endFrame();
        });
        fill.time([] { glFinish(); });
    }
    const double driver =
        (seconds(CLOCK_PROCESS_CPUTIME_ID) - process) - (seconds(CLOCK_THREAD_CPUTIME_ID) - thread);
    const double frames = static_cast<double>(state.iterations());
    auto ms = [frames](double s) { return benchmark::Counter(s * 1000 / frames); };
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    const double renderWall = walk.wall + scene.wall + hud.wall + fill.wall;
    state.counters["render_fps"] = renderWall > 0 ? frames / renderWall : 0;
    state.counters["tick_cpu"] = ms(tick.cpu);
    state.counters["walk_cpu"] = ms(walk.cpu);
    state.counters["scene_cpu"] = ms(scene.cpu);
    state.counters["hud_cpu"] = ms(hud.cpu);
    state.counters["fill_wall"] = ms(fill.wall);
    state.counters["render_cpu"] = ms(walk.cpu + scene.cpu + hud.cpu + fill.cpu);
    state.counters["gl_threads_cpu"] = ms(driver);
    state.counters["gl_threads"] = driverThreads();
    state.counters["instances"] = static_cast<double>(d.list.instanceCount());
    // RENDER_BENCH_SHOTS=DIR keeps the last frame of each benchmark as DIR/<name>.png, to look at.
    if (const char* dir = getenv("RENDER_BENCH_SHOTS")) {
        std::string error;
        if (!d.renderer.writePng(std::string(dir) + "/" + name + ".png", size, error))
            state.SkipWithError(error.c_str());
    }
}

void DefaultGymDrawnFrame(benchmark::State& state) {
    app::registerAllComponents();
    Drawer d;
    if (!d.ready) return state.SkipWithError("no off-screen GL");
    host::Host host;
    host::loadSceneFile(host, host.options().assetsDir + "/scenes/gym.json");
    // The autopilot buys every machine, vending machine and area, then keeps the gym busy.
    const app::GameTypes types;
    app::GameInput input(host, types);
    app::Autopilot pilot(input);
    for (int i = 0; i < kBuyEverythingFrames && !pilot.boughtTheGym(); ++i) {
        pilot.beforeFrame();
        host.tick(kFrame);
    }
    if (!pilot.boughtTheGym()) return state.SkipWithError("the autopilot did not buy the whole gym");
    for (int i = 0; i < kBusyFrames; ++i) {
        pilot.beforeFrame();
        host.tick(kFrame);
    }
    measure(state, __func__, host, d, &pilot);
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
    measure(state, __func__, host, d);
}
BENCHMARK(ThousandCustomersDrawnFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
