// A fixed engine workload for comparing engine changes: a 40 x 40 walkable floor, 20 box triggers
// counting the bodies that stay in them, and N characters (kinematic capsule bodies on the crowd)
// each walking to a random trigger and picking another one on arrival.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "AllocationCount.h"
#include "host/Host.h"
#include "host/navigation/Navigation.h"
#include "host/physics/Physics.h"

namespace {

constexpr double kFrame = 1.0 / 60;
constexpr int kFrames = 600;
constexpr uint64_t kSeed = 7;
constexpr float kFloorSide = 40;
constexpr float kFloorThickness = 1;
constexpr int kTriggers = 20;
constexpr int kTriggersPerRow = 5;
constexpr float kTriggerOrigin = 4;
constexpr float kTriggerStepX = 8;
constexpr float kTriggerStepZ = 10;
constexpr float kTriggerHeight = 1;
constexpr float kTriggerHalfExtent = 1;
constexpr float kCharacterRadius = 0.3f;
constexpr float kCharacterHeight = 1.2f;
constexpr float kCharacterSpeed = 3;
/// A walker this close to its goal (along the path) has arrived.
constexpr float kArrivalDistance = 0.5f;
/// How far from a trigger's foot the walker's goal on the mesh may lie.
constexpr float kGoalSearchRadius = 2;
/// Characters start this far inside the floor's edge.
constexpr float kStartMargin = 0.5f;

/// Counts every stay reported to its node.
class StayCounter : public host::Component {
public:
    long long* stays = nullptr;
    void onBodyStay(host::SceneNode&) override { ++*stays; }
};

/// Walks to a random trigger, then to another one, for ever.
class Walker : public host::Component {
public:
    const std::vector<host::vec3>* goals = nullptr;
    host::NavAgent* agent = nullptr;
    void onBegin() override { pick(); }
    void onFrame(float) override {
        if (agent->remainingDistance() < kArrivalDistance) pick();
    }

private:
    void pick() {
        const host::vec3 goal =
            (*goals)[static_cast<size_t>(host().random().range(static_cast<int>(goals->size())))];
        agent->setDestination(host().navigation().nearestPoint(goal, kGoalSearchRadius));
    }
};

/// CPU time of the calling thread, seconds: on a busy machine it counts the frame's own work only.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/// One run: builds the workload, then times kFrames frames after setup. Prints one JSON line.
void MicroGym(benchmark::State& state) {
    const int characters = static_cast<int>(state.range(0));
    for (auto _ : state) {
        host::HostOptions options;
        options.seed = kSeed;
        host::Host host(options);
        host::Scene& scene = host.scene();
        host::SceneNode& floor = scene.createNode("Floor");
        floor.setLocalPosition({kFloorSide / 2, -kFloorThickness / 2, kFloorSide / 2});
        floor.addComponent<host::Collider>().setSize({kFloorSide, kFloorThickness, kFloorSide});
        floor.addComponent<host::NavWalkable>();
        host.navigation().bake();
        std::vector<host::vec3> goals;
        long long stays = 0;
        for (int m = 0; m < kTriggers; ++m) {
            const host::vec3 at(kTriggerOrigin + static_cast<float>(m % kTriggersPerRow) * kTriggerStepX,
                                kTriggerHeight,
                                kTriggerOrigin + static_cast<float>(m / kTriggersPerRow) * kTriggerStepZ);
            host::SceneNode& node = scene.createNode("Trigger");
            node.setLocalPosition(at);
            auto& box = node.addComponent<host::Collider>();
            box.setSize(host::vec3(2 * kTriggerHalfExtent));
            box.setTrigger(true);
            node.addComponent<StayCounter>().stays = &stays;
            goals.emplace_back(at.x, 0, at.z);
        }
        for (int i = 0; i < characters; ++i) {
            host::SceneNode& node = scene.createNode("Character");
            const float x = host.random().range(kStartMargin, kFloorSide - kStartMargin);
            const float z = host.random().range(kStartMargin, kFloorSide - kStartMargin);
            node.setLocalPosition({x, 0, z});
            node.addComponent<host::RigidBody>().isKinematic = true;
            auto& capsule = node.addComponent<host::Collider>();
            capsule.setShape(host::Collider::Shape::Capsule);
            capsule.setRadius(kCharacterRadius);
            capsule.setHeight(kCharacterHeight);
            capsule.setCenter({0, kCharacterHeight / 2, 0});
            auto& agent = node.addComponent<host::NavAgent>();
            agent.speed = kCharacterSpeed;
            agent.radius = kCharacterRadius;
            agent.height = kCharacterHeight;
            auto& walker = node.addComponent<Walker>();
            walker.goals = &goals;
            walker.agent = &agent;
        }
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadSeconds();
        const uint64_t allocationsBefore = bench_alloc::count();
        for (int f = 0; f < kFrames; ++f) host.tick(kFrame);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        const double cpuUsPerFrame = (threadSeconds() - cpuStart) * 1e6 / kFrames;
        const double allocsPerFrame =
            static_cast<double>(bench_alloc::count() - allocationsBefore) / static_cast<double>(kFrames);
        state.SetIterationTime(took.count());
        const double usPerFrame = took.count() * 1e6 / kFrames;
        state.counters["us_per_frame"] = usPerFrame;
        state.counters["cpu_us_per_frame"] = cpuUsPerFrame;
        state.counters["stays"] = static_cast<double>(stays);
        if (bench_alloc::kCounting) state.counters["allocs"] = allocsPerFrame;
        std::printf(
            "{\"characters\": %d, \"us_per_frame\": %.1f, \"cpu_us_per_frame\": %.1f, \"stays\": %lld, "
            "\"allocs_per_frame\": %.2f}\n",
            characters, usPerFrame, cpuUsPerFrame, stays, allocsPerFrame);
    }
}
BENCHMARK(MicroGym)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kMillisecond);

}  // namespace
