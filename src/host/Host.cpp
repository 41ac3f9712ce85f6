#include "host/Host.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>

#include "host/devices/Camera.h"
#include "host/devices/Haptics.h"
#include "host/devices/Input.h"
#include "host/devices/Sound.h"
#include "host/files/AnalyticsClient.h"
#include "host/files/SceneFile.h"
#include "host/navigation/Navigation.h"
#include "host/physics/Physics.h"
#include "host/save/SaveStore.h"
#include "host/scene/Fields.h"

namespace host {

struct Host::DelayedCall {
    Ref<Component> target;
    std::function<void(Component&)> call;
    double due;
    uint64_t frame;   // frame in which it was scheduled; it fires in a later one
    uint64_t serial;  // ties broken by scheduling order
};

struct Host::RunningSequence {
    Sequence::Handle handle;
    Ref<Component> runner;
    std::vector<Ref<Component>> alsoFor;
    WaitKind kind = WaitKind::Seconds;
    double due = 0;
    uint64_t frame = 0;    // frame in which the current wait began
    bool stopped = false;  // ended or stopped; freed by the next sweep, never while it may run
    ~RunningSequence() {
        if (handle) handle.destroy();
    }
};

namespace {
std::string analyticsPathFor(const std::string& savePath) {
    if (savePath.empty()) return {};
    return (std::filesystem::path(savePath).parent_path() / "analytics.jsonl").string();
}
}  // namespace

Host::Host(HostOptions options) : options_(std::move(options)), random_(options_.seed), tweens_(time_) {
    if (options_.assetsDir.empty()) options_.assetsDir = PLATEHOUSE_ASSETS_DIR;
    log_.setEcho(options_.echoLog);
    sound_ = std::make_unique<SoundManager>();
    haptics_ = std::make_unique<Haptics>();
    saveStore_ = std::make_unique<SaveStore>(
        log_, options_.savePath,
        options_.saveThisRunOnly ? SaveStore::Keeping::ThisRunOnly : SaveStore::Keeping::Kept);
    analytics_ = std::make_unique<AnalyticsClient>(analyticsPathFor(options_.savePath));
    input_ = std::make_unique<Input>();
    templates_ = std::make_unique<TemplateCache>();
    physics_ = std::make_unique<Physics>(*this);
    navigation_ = std::make_unique<Navigation>(*this);
    scene_ = std::make_unique<Scene>(*this);
}

Host::~Host() {
    // Sequences and calls hold references into the scene; drop them before it goes.
    sequences_.clear();
    delayed_.clear();
    scene_.reset();
}

void Host::setSound(std::unique_ptr<SoundManager> sound) {
    sound_ = std::move(sound);
}
void Host::tick(double dt) {
    ++frame_;
    time_ += dt;
    physicsAccumulator_ += dt;
    // Every step begins what an earlier step's trigger hooks showed or made, so no hook ever
    // reaches a component before its onBegin.
    scene_->beginPass();
    for (int steps = 0; physicsAccumulator_ + kTimeEpsilon >= kFixedStep; ++steps) {
        if (steps == kMaxStepsPerTick) {
            log_.debug("frame " + std::to_string(frame_) + " dropped " + std::to_string(physicsAccumulator_) +
                       " s of physics past " + std::to_string(kMaxStepsPerTick) + " steps");
            physicsAccumulator_ = 0;
            break;
        }
        if (steps > 0) scene_->beginPass();
        physicsAccumulator_ -= kFixedStep;
        scene_->physicsStepHooks();
        physics_->step(kFixedStep);
    }
    input_->dispatch();
    scene_->frameHooks(static_cast<float>(dt));
    navigation_->update(static_cast<float>(dt));
    runDelayedCalls();
    resumeSequences(WaitKind::Seconds);
    tweens_.advance();
    if (options_.drawsFrames)
        scene_->forEachLive<VirtualCamera>([&](VirtualCamera& rig) {
            if (rig.begun() && rig.enabled()) rig.step(static_cast<float>(dt));
        });
    resumeSequences(WaitKind::EndOfFrame);
    scene_->destroyPending();
    assert(validate().empty());
    if (const auto& check = afterEveryTick()) check(*this);
}

std::vector<std::string> Host::validate() const {
    std::vector<std::string> problems;
    scene_->validate(problems);
    physics_->validate(problems);
    return problems;
}

std::function<void(Host&)>& Host::afterEveryTick() {
    static std::function<void(Host&)> check;
    return check;
}

void Host::checkAfterEveryTick(std::function<void(Host&)> check) {
    afterEveryTick() = std::move(check);
}

double Host::stepFraction() const {
    // The step loop runs a step up to kTimeEpsilon early, which can leave a hair below zero.
    return std::clamp(physicsAccumulator_ / kFixedStep, 0.0, std::nextafter(1.0, 0.0));
}

int64_t Host::unixTime() const {
    if (wallClock_) return wallClock_();
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void Host::quit() {
    scene_->quitHooks();
}

void Host::scheduleCall(Component& c, std::string_view method, double delay) {
    const TypeInfo* type = c.typeInfo();
    auto it = type ? type->methods.find(method) : decltype(type->methods.end()){};
    if (!type || it == type->methods.end()) {
        log_.error("scheduleCall: " + (type ? type->name : std::string("component")) +
                   " declares no method \"" + std::string(method) + "\"");
        return;
    }
    delayed_.push_back(DelayedCall{&c, it->second, time_ + delay, frame_, nextSerial_++});
}

void Host::runDelayedCalls() {
    // The due calls move to a list of their own (kept, like the waiting list, with its room) before
    // any runs: a call may schedule more, which wait at least until the next frame.
    dueCalls_.clear();
    size_t kept = 0;
    for (size_t i = 0; i < delayed_.size(); ++i) {
        DelayedCall& d = delayed_[i];
        if (d.frame < frame_ && time_ + kTimeEpsilon >= d.due)
            dueCalls_.push_back(std::move(d));
        else if (kept++ != i)
            delayed_[kept - 1] = std::move(d);
    }
    delayed_.erase(delayed_.begin() + static_cast<std::ptrdiff_t>(kept), delayed_.end());
    // Serials are unique, so this order is total: in due time, then in scheduling order.
    std::sort(dueCalls_.begin(), dueCalls_.end(), [](const DelayedCall& a, const DelayedCall& b) {
        return a.due != b.due ? a.due < b.due : a.serial < b.serial;
    });
    for (DelayedCall& d : dueCalls_)
        if (Component* c = d.target.get()) d.call(*c);
    dueCalls_.clear();
}

void Host::startSequence(Component& runner, Sequence sequence, std::vector<Ref<Component>> alsoFor) {
    auto s = std::make_unique<RunningSequence>();
    s->handle = sequence.release();
    if (!s->handle) return;
    s->runner = &runner;
    s->alsoFor = std::move(alsoFor);
    if (!runner.node().activeInHierarchy()) {
        log_.warning("a sequence cannot start on inactive " + runner.node().path());
        return;
    }
    RunningSequence* started = s.get();
    runner.ranSequence_ = true;
    sequences_.push_back(std::move(s));
    if (!resume(*started)) started->stopped = true;
}

void Host::stopSequences(const Component& runner) {
    if (!runner.ranSequence_) return;  // a hidden customer's parts need no look at every sequence
    for (auto& s : sequences_)
        if (s->runner.get() == &runner) s->stopped = true;
}

bool Host::shouldDrop(const RunningSequence& s) const {
    Component* runner = s.runner.get();
    if (!runner || !runner->node().activeInHierarchy() || runner->node().pendingDestroy()) return true;
    for (auto& r : s.alsoFor)
        if (!r) return true;
    return false;
}

bool Host::resume(RunningSequence& s) {
    if (s.stopped || shouldDrop(s)) return false;
    s.handle.resume();
    if (s.stopped || s.handle.done()) return false;
    s.kind = s.handle.promise().kind;
    s.due = time_ + s.handle.promise().seconds;
    s.frame = frame_;
    return true;
}

void Host::resumeSequences(WaitKind kind) {
    // Take the due ones first: a sequence resumed here waits again from now, never twice a step.
    // Nothing is freed until the sweep at the end, so a sequence stopped by another one's code
    // is skipped, never resumed or freed while it may still run.
    std::vector<RunningSequence*>& due = dueSequences_;
    due.clear();
    for (auto& s : sequences_) {
        if (s->kind != kind || s->stopped) continue;
        const bool ready =
            kind == WaitKind::EndOfFrame || (s->frame < frame_ && time_ + kTimeEpsilon >= s->due);
        if (ready) due.push_back(s.get());
    }
    for (RunningSequence* s : due)
        if (!resume(*s)) s->stopped = true;
    due.clear();
    std::erase_if(sequences_, [](auto& s) { return s->stopped; });
}

size_t Host::runningSequences() const {
    return static_cast<size_t>(
        std::count_if(sequences_.begin(), sequences_.end(), [](auto& s) { return !s->stopped; }));
}

std::string Host::templatePath(std::string_view name) const {
    return (std::filesystem::path(options_.assetsDir) / "templates" / (std::string(name) + ".json")).string();
}

}  // namespace host
