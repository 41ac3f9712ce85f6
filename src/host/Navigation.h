#pragma once
// Navigation on a Recast navmesh baked from the walkable floor, with DetourCrowd agents.
#include <limits>
#include <memory>

#include "host/Component.h"
#include "host/Fields.h"
#include "host/Math.h"

namespace host {

class Host;

/// Marks a floor box as walkable: its Collider box (or its node's scale) is baked into the navmesh.
class NavWalkable : public Component {};

/// Marks a static obstacle cut out of the navmesh at bake time (walls, machines).
class NavObstacle : public Component {};

/// A character steered by the crowd.
class NavAgent : public Component {
public:
    /// Scene: top speed, world units per second.
    float speed = 3.5f;
    float radius = 0.4f;
    float height = 2;
    float acceleration = 20;

    void setDestination(vec3 destination);
    vec3 destination() const { return destination_; }
    /// +infinity while a path is pending, then the length of the path still to walk.
    float remainingDistance() const { return remaining_; }
    vec3 velocity() const { return velocity_; }
    void setVelocity(vec3 v) { velocity_ = v; }

    void onEnabled() override;
    void onDisabled() override;
    static void declare(TypeBuilder<NavAgent>& t);

private:
    friend class Navigation;
    vec3 destination_{0, 0, 0};
    float remaining_ = std::numeric_limits<float>::infinity();
    vec3 velocity_{0, 0, 0};
};

class Navigation {
public:
    explicit Navigation(Host& host);
    ~Navigation();
    /// Bakes the navmesh from every NavWalkable minus every NavObstacle now in the scene.
    void bake();
    /// One crowd update: agents move and their nodes follow.
    void update(float dt);
    /// The nearest navmesh point within `radius` of `position`, searched over all areas; the
    /// position itself when none is found.
    vec3 nearestPoint(vec3 position, float radius) const;

private:
    struct Mesh;
    Host& host_;
    std::unique_ptr<Mesh> mesh_;
};

}  // namespace host
