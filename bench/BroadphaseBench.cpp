// What a character's move costs the broadphase as the gym grows: N boxes the size of a
// character's walk about a floor that grows with N (one character for every 25 m², as in the
// stress gym), among N / 2 standing boxes the size of a machine, for 600 frames of 1/60 s. The
// walkers and the standing boxes pair with nothing (as kinematic characters and static colliders
// in the Bullet world), so only finding that out is timed. `GridBroadphase` is the engine's;
// `SweepAndPrune` is Bullet's 32-bit sweep and prune with the same margin, which the engine used
// before, for comparison.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "host/physics/GridBroadphase.h"

namespace {

constexpr float kMargin = 0.25f;
constexpr float kSquareMetresEach = 25;
constexpr int kFrames = 600;
constexpr float kDt = 1.0f / 60;
constexpr float kSpeed = 1.5f;
/// Kinematic and static objects, as the Bullet world files them: they never pair.
constexpr int kGroup = btBroadphaseProxy::StaticFilter;
constexpr int kMask = btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter;

/// Bullet's sweep and prune, keeping each box a margin wider until what it holds leaves it.
class SweepAndPrune : public bt32BitAxisSweep3 {
public:
    explicit SweepAndPrune(unsigned room)
        : bt32BitAxisSweep3(btVector3(-4096, -4096, -4096), btVector3(4096, 4096, 4096), room, nullptr,
                            true) {}
    btBroadphaseProxy* createProxy(const btVector3& min, const btVector3& max, int type, void* owner,
                                   int group, int mask, btDispatcher* dispatcher) override {
        const btVector3 m(kMargin, kMargin, kMargin);
        btBroadphaseProxy* p =
            bt32BitAxisSweep3::createProxy(min - m, max + m, type, owner, group, mask, dispatcher);
        p->m_aabbMin = min - m;
        p->m_aabbMax = max + m;
        return p;
    }
    void setAabb(btBroadphaseProxy* p, const btVector3& min, const btVector3& max,
                 btDispatcher* dispatcher) override {
        if (p->m_aabbMin.x() <= min.x() && p->m_aabbMin.z() <= min.z() && max.x() <= p->m_aabbMax.x() &&
            max.z() <= p->m_aabbMax.z())
            return;
        const btVector3 m(kMargin, kMargin, kMargin);
        bt32BitAxisSweep3::setAabb(p, min - m, max + m, dispatcher);
    }
};

struct Walker {
    btVector3 at, to;
    btBroadphaseProxy* proxy;
};

template <class Broadphase>
void run(benchmark::State& state, Broadphase& broadphase) {
    const int n = static_cast<int>(state.range(0));
    const float side = std::sqrt(static_cast<float>(n) * kSquareMetresEach);
    std::mt19937 engine(7);
    std::uniform_real_distribution<float> where(0, side);
    const btVector3 walkerHalf(0.3f, 0.9f, 0.3f), machineHalf(0.75f, 0.75f, 0.75f);
    // The machines in rows over the floor.
    const int perRow = static_cast<int>(std::ceil(std::sqrt(n / 2.0)));
    for (int m = 0; m < n / 2; ++m) {
        const btVector3 c((m % perRow + 0.5f) * side / perRow, 0.75f, (m / perRow + 0.5f) * side / perRow);
        broadphase.createProxy(c - machineHalf, c + machineHalf, 0, nullptr, kGroup, kMask, nullptr);
    }
    std::vector<Walker> walkers(static_cast<size_t>(n));
    for (Walker& w : walkers) {
        w.at = btVector3(where(engine), 0.9f, where(engine));
        w.to = btVector3(where(engine), 0.9f, where(engine));
        w.proxy =
            broadphase.createProxy(w.at - walkerHalf, w.at + walkerHalf, 0, nullptr, kGroup, kMask, nullptr);
    }
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame)
            for (Walker& w : walkers) {
                btVector3 way = w.to - w.at;
                const float left = way.length();
                if (left < kSpeed * kDt) {
                    w.to = btVector3(where(engine), 0.9f, where(engine));
                    continue;
                }
                w.at += way * (kSpeed * kDt / left);
                broadphase.setAabb(w.proxy, w.at - walkerHalf, w.at + walkerHalf, nullptr);
            }
    }
    // Moves a second, in items_per_second.
    state.SetItemsProcessed(state.iterations() * kFrames * n);
}

void GridBroadphaseMoves(benchmark::State& state) {
    host::GridBroadphase grid(4, kMargin);
    run(state, grid);
}

void SweepAndPruneMoves(benchmark::State& state) {
    auto sweep = std::make_unique<SweepAndPrune>(static_cast<unsigned>(state.range(0) * 2 + 16));
    run(state, *sweep);
}

BENCHMARK(GridBroadphaseMoves)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(SweepAndPruneMoves)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
