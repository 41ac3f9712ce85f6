// What an autosave costs the frame that makes it: SaveManager::SaveValues on the default gym with
// its save in a file, every save with changed values (the cash grows), on a quiet disk and on a
// disk that another program keeps busy with synced writes. Each sample is one save's wall time on
// the main thread; between samples the bench waits for the save to reach the disk (untimed), as
// ten seconds of play would. The counters give the distribution: p50, p99 and max in
// microseconds, the main thread's CPU time per save, and the heap allocations the main thread
// makes per save once the first saves have warmed up.
//
// The save folder is made under $PLATEHOUSE_BENCH_DIR (the system's temporary folder without it);
// it should lie on a real disk, where a sync costs what it costs the player.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/TypeRegistration.h"
#include "core/GlobalVariables.h"
#include "core/SaveManager.h"
#include "host/Host.h"
#include "host/files/SceneFile.h"
#include "host/save/SaveStore.h"

namespace {

/// Heap allocations counted on the thread that sets `countAllocations`.
thread_local bool countAllocations = false;
thread_local long allocations = 0;

}  // namespace

// The replacements below pair malloc with free, which GCC cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (countAllocations) ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

namespace fs = std::filesystem;

constexpr double kFrame = 1.0 / 60;
/// Saves measured per run: enough for a p99 that is not the maximum.
constexpr int kSamples = 400;
/// Saves before the allocations are counted: the first ones make the room the later ones reuse.
constexpr int kWarmUpSaves = 10;

/// A fresh folder for the save, removed with everything in it at the end.
class SaveFolder {
public:
    SaveFolder() {
        const char* base = getenv("PLATEHOUSE_BENCH_DIR");
        std::string pattern =
            ((base && *base) ? fs::path(base) : fs::temp_directory_path()) / "platehouse-savebench-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~SaveFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    SaveFolder(const SaveFolder&) = delete;
    SaveFolder& operator=(const SaveFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

/// Another program on the same disk: writes 1 MB at a time into a 64 MB file, syncing each.
class BusyDisk {
public:
    explicit BusyDisk(const fs::path& file) : fd_(open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)) {
        if (fd_ >= 0) thread_ = std::thread([this] { run(); });
    }
    ~BusyDisk() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
    }
    BusyDisk(const BusyDisk&) = delete;
    BusyDisk& operator=(const BusyDisk&) = delete;
    bool running() const { return fd_ >= 0; }

private:
    void run() {
        constexpr size_t kChunk = 1 << 20;
        constexpr off_t kFileBytes = 64 << 20;
        std::vector<char> chunk(kChunk, 'x');
        off_t at = 0;
        while (!stop_) {
            if (pwrite(fd_, chunk.data(), chunk.size(), at) < 0) return;
            fdatasync(fd_);
            at = (at + static_cast<off_t>(kChunk)) % kFileBytes;
        }
    }

    int fd_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/// The value at fraction `q` of the sorted `samples`.
double quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return 0;
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(q * static_cast<double>(sorted.size())))];
}

/// Argument 0: a quiet disk; 1: a busy one.
void ChangedAutosave(benchmark::State& state) {
    app::registerAllComponents();
    SaveFolder folder;
    if (folder.path().empty()) {
        state.SkipWithError("cannot make a save folder");
        return;
    }
    host::HostOptions options;
    options.savePath = (folder.path() / "save.db").string();
    host::Host host(options);
    host::loadSceneFile(host, host.options().assetsDir + "/scenes/gym.json");
    host.tick(kFrame);  // the save manager loads the (empty) save
    GlobalVariables& g = *GlobalVariables::instance;
    SaveManager& saves = *SaveManager::instance;
    host::SaveStore& store = host.saveStore();
    saves.SaveValues();  // the file's first save lays out its table
    store.flush();

    std::optional<BusyDisk> busy;
    if (state.range(0) == 1) busy.emplace(folder.path() / "busy.bin");
    if (busy && !busy->running()) {
        state.SkipWithError("cannot start the busy writer");
        return;
    }
    std::vector<double> wall;
    wall.reserve(kSamples);
    double cpu = 0;
    long counted = 0;
    for (auto _ : state) {
        ++g.cashAmount;
        g.equipmentSpent[0] = g.cashAmount % 100;
        const bool warm = wall.size() >= kWarmUpSaves;
        const long allocationsBefore = allocations;
        const double cpuStart = threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        countAllocations = true;
        saves.SaveValues();
        countAllocations = false;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        cpu += threadCpuSeconds() - cpuStart;
        if (warm) counted += allocations - allocationsBefore;
        state.SetIterationTime(took.count());
        wall.push_back(took.count() * 1e6);
        store.flush();  // the next autosave comes ten seconds later, long after this one landed
    }
    std::sort(wall.begin(), wall.end());
    state.counters["p50_us"] = quantile(wall, 0.5);
    state.counters["p99_us"] = quantile(wall, 0.99);
    state.counters["max_us"] = wall.empty() ? 0 : wall.back();
    state.counters["cpu_us"] = wall.empty() ? 0 : cpu * 1e6 / static_cast<double>(wall.size());
    state.counters["allocs"] = static_cast<double>(counted) / (kSamples - kWarmUpSaves);
    state.SetLabel(state.range(0) ? "busy disk" : "quiet disk");
}
BENCHMARK(ChangedAutosave)
    ->ArgName("busyDisk")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(kSamples)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
