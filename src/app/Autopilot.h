#pragma once
// A player that needs no hands: before every frame it looks at the gym, picks the most useful
// errand (serve a waiting customer, collect takings and banknotes, buy what the wallet covers,
// carry plates from the storage to an empty machine, visit the upgrade machine) and pushes the
// on-screen joystick along a navmesh path to it, then centres the stick while the station works.
// It drives only the input devices, so the headless run and the window can both use it.
#include <optional>
#include <string>

#include "app/PathWalker.h"
#include "host/Host.h"
#include "host/Input.h"
#include "host/Object.h"

namespace app {

class Autopilot {
public:
    /// What the autopilot is doing.
    enum class Errand { None, Serve, Collect, PickUpNote, Buy, Load, Fill, Upgrade };

    /// Longest time one errand may take; past it the autopilot looks again (a station that never
    /// finishes, a path that leads nowhere).
    static constexpr double kErrandTimeout = 30;
    /// Seconds the autopilot stands on the upgrade machine before it counts as visited.
    static constexpr double kUpgradeVisitSeconds = 1;
    /// Takings worth a walk of their own; smaller amounts wait until nothing else is to do.
    static constexpr int kTakingsWorthAWalk = 20;
    /// A walk that stops this close to its target (a station's solid model in the way) has still
    /// brought the avatar into the station's trigger volume.
    static constexpr float kNearEnough = 1.5f;

    explicit Autopilot(host::Host& host);

    /// Chooses the errand and sets the joystick for the coming frame. Call before each frame.
    void beforeFrame();
    /// Nothing to do this frame: the avatar stands and waits for customers or cash.
    bool idle() const { return errand_ == Errand::None; }
    /// Every machine, vending machine and expansion zone of the scene is bought.
    bool boughtEverything() const;
    Errand errand() const { return errand_; }
    static const char* name(Errand errand);

private:
    host::Host& host_;
    Errand errand_ = Errand::None;
    /// The node the errand goes to.
    host::Ref<host::SceneNode> target_;
    /// The walk there; empty once arrived.
    std::optional<PathWalker> walk_;
    /// Host time the errand began, and when the avatar arrived.
    double startedAt_ = 0;
    double arrivedAt_ = -1;
    /// The upgrade machine has been visited in this run (it may have no menu to end the visit).
    bool upgradeVisited_ = false;

    /// The errand is over: done, timed out, or its target is gone.
    bool finished() const;
    void choose();
    void start(Errand errand, host::SceneNode& target);
    host::Joystick* joystick() const;
};

}  // namespace app
