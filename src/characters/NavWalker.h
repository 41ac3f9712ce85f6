#pragma once
// How a character walks the navigation mesh: the customers and the trainers set their
// destinations, watch for their arrival and re-arm that watch alike, so the walk is written once.
// The walker works on its character's own `moving` flag and agent, which the scene and the state
// dump know by those names.
#include "host/Math.h"
#include "host/navigation/Navigation.h"
#include "host/scene/Object.h"

namespace host {
class Component;
}

class NavWalker {
public:
    /// A walk has arrived once the path left is shorter than this, world units.
    static constexpr float kArrivalDistance = 0.1f;
    /// Seconds after a destination the character sets itself before it watches for arrival again.
    static constexpr double kRearmDelay = 0.1;
    /// How far from a wanted position its navigation-mesh point may lie, world units.
    static constexpr float kMeshSearchRadius = 1;
    /// The delayed call that re-arms the watch: every walking character registers a method of
    /// this name that sets its `moving` flag.
    static constexpr const char* kMovingTrue = "MovingTrue";

    /// Walks for `character`, through its flag `moving` (the arrival watch) and its `agent`.
    NavWalker(host::Component& character, bool& moving, const host::Ref<host::NavAgent>& agent)
        : character(character), moving(moving), agent(agent) {}

    /// Walks to the navigation-mesh point nearest `pos` and watches for the arrival at once.
    void GoTo(host::vec3 pos);
    /// Stops watching for the arrival until "MovingTrue" comes, kRearmDelay from now: the path
    /// of a destination just set is still pending, and its length is not yet known.
    void ArmLater();
    /// The path left is shorter than the arrival distance.
    bool ReachedDestination() const { return agent && agent->remainingDistance() < kArrivalDistance; }
    /// The watch is armed and the walk has arrived: the watch is cleared, the caller acts once.
    /// Every walking character asks in every frame, so it is answered in place.
    bool Arrived() {
        if (!moving || !ReachedDestination()) return false;
        moving = false;
        return true;
    }

private:
    host::Component& character;
    bool& moving;
    const host::Ref<host::NavAgent>& agent;
};
