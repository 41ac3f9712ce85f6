#pragma once
// The engine host: owns the scene and every facility the game reaches, and runs one frame.
//
// One frame, tick(dt), in this order:
//   1 begin pass; 2 physics steps (fixed 0.02 s: onPhysicsStep, Bullet step, trigger events; at
//   most kMaxStepsPerTick, and a begin pass before each further one);
//   3 input (touch fingers, joystick); 4 onFrame; 5 navigation crowd; 6 delayed calls;
//   7 timed sequences; 8 tweens; 9 camera rig; 10 end-of-frame sequences; 11 deferred destruction.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/Log.h"
#include "host/Math.h"
#include "host/Random.h"
#include "host/scene/Object.h"
#include "host/scene/Scene.h"
#include "host/scene/Sequence.h"
#include "host/scene/Tween.h"

namespace host {

class Physics;
class Navigation;
class Input;
class SoundManager;
class Haptics;
class SaveStore;
class AnalyticsClient;
class TemplateCache;

struct HostOptions {
    /// Seed of the one random source.
    uint64_t seed = 1;
    /// Save store file; empty keeps the store in memory (tests).
    std::string savePath;
    /// The save file is removed when the run ends (--fresh): it is written without syncing.
    bool saveThisRunOnly = false;
    /// Folder holding scenes/ and templates/.
    std::string assetsDir;
    /// Screen size in pixels, for the HUD and the camera projection.
    vec2 screenSize{1080, 1920};
    /// Echo log lines to standard error.
    bool echoLog = false;
    /// Folder for what a start may keep and rebuild (the baked navmesh, by what it was baked
    /// from); empty keeps nothing.
    std::string cacheDir;
    /// Frames are drawn. Without (a headless run) the camera rig is not stepped: nobody sees where
    /// the camera looks, and the game's state never reads it.
    bool drawsFrames = true;
};

class Host {
public:
    /// The fixed physics step, seconds.
    static constexpr double kFixedStep = 0.02;
    /// Two times closer than this count as equal (six frames of 1/60 s are 0.1 s).
    static constexpr double kTimeEpsilon = 1e-6;
    /// Physics steps one frame runs at most: after a long real frame (a window drag, a debugger
    /// pause) the surplus time is dropped instead of snowballing into ever longer frames.
    static constexpr int kMaxStepsPerTick = 10;

    explicit Host(HostOptions options = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const HostOptions& options() const { return options_; }
    Scene& scene() { return *scene_; }

    /// Runs one frame of `dt` seconds.
    void tick(double dt);
    /// Every way the engine's state has come apart, in words; none while it holds together: the
    /// scene graph, the physics world's broadphases and its trigger pairs. A debug build asserts
    /// it after every frame.
    std::vector<std::string> validate() const;
    /// A check every host runs after each of its frames (the tests and the fuzz targets set one
    /// that validates the engine and the game); none when empty.
    static void checkAfterEveryTick(std::function<void(Host&)> check);
    /// Sends onQuit to every component (the save on quit).
    void quit();

    /// Sum of the frame times so far.
    double time() const { return time_; }
    /// Frames run so far.
    uint64_t frame() const { return frame_; }
    /// How far the time not yet stepped reaches into the next physics step, in [0, 1): a renderer
    /// draws a body at mix(RigidBody::previousPose(), its node's pose, stepFraction()).
    double stepFraction() const;

    /// Calls the method `c` declared under `method` after `delay` seconds.
    void scheduleCall(Component& c, std::string_view method, double delay);
    /// Runs `sequence` with `runner` up to its first wait; it also stops when any of `alsoFor`
    /// is destroyed.
    void startSequence(Component& runner, Sequence sequence, std::vector<Ref<Component>> alsoFor = {});
    /// Stops every sequence `runner` runs (its node was deactivated).
    void stopSequences(const Component& runner);
    /// Sequences still running.
    size_t runningSequences() const;

    Tweens& tweens() { return tweens_; }
    Random& random() { return random_; }
    Log& log() { return log_; }
    Physics& physics() { return *physics_; }
    Navigation& navigation() { return *navigation_; }
    Input& input() { return *input_; }
    SoundManager& sound() { return *sound_; }
    Haptics& haptics() { return *haptics_; }
    SaveStore& saveStore() { return *saveStore_; }
    AnalyticsClient& analytics() { return *analytics_; }

    /// Replaces the sound manager (a window's adds output); call before the scene loads.
    void setSound(std::unique_ptr<SoundManager> sound);

    /// The wall clock: seconds since the Unix epoch (UTC), the system's unless setWallClock gave
    /// another (tests and seeded runs fix it, so that what they save repeats).
    int64_t unixTime() const;
    void setWallClock(std::function<int64_t()> clock) { wallClock_ = std::move(clock); }

    void setTargetFrameRate(int fps) { targetFrameRate_ = fps; }
    int targetFrameRate() const { return targetFrameRate_; }

    /// Path of the template file for a resource name.
    std::string templatePath(std::string_view name) const;
    /// Template files read so far.
    TemplateCache& templates() { return *templates_; }

private:
    static std::function<void(Host&)>& afterEveryTick();
    struct DelayedCall;
    struct RunningSequence;
    void runDelayedCalls();
    void resumeSequences(WaitKind kind);
    /// Resumes a sequence and files its next wait; false when it ended or was dropped.
    bool resume(RunningSequence& s);
    bool shouldDrop(const RunningSequence& s) const;

    HostOptions options_;
    double time_ = 0;
    uint64_t frame_ = 0;
    double physicsAccumulator_ = 0;
    int targetFrameRate_ = -1;
    /// Empty for the system clock.
    std::function<int64_t()> wallClock_;
    uint64_t nextSerial_ = 0;

    Log log_;
    Random random_;
    Tweens tweens_;
    std::unique_ptr<SoundManager> sound_;
    std::unique_ptr<Haptics> haptics_;
    std::unique_ptr<SaveStore> saveStore_;
    std::unique_ptr<AnalyticsClient> analytics_;
    std::unique_ptr<Input> input_;
    std::unique_ptr<TemplateCache> templates_;
    // Physics and navigation outlive the scene: colliders and agents leave them as they go.
    std::unique_ptr<Physics> physics_;
    std::unique_ptr<Navigation> navigation_;
    std::unique_ptr<Scene> scene_;
    std::vector<DelayedCall> delayed_;
    /// The calls and sequences that fell due this frame (kept between frames for their room).
    std::vector<DelayedCall> dueCalls_;
    std::vector<RunningSequence*> dueSequences_;
    std::vector<std::unique_ptr<RunningSequence>> sequences_;
};

}  // namespace host
