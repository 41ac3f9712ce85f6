#pragma once
// Rigid bodies, colliders and trigger volumes on a Bullet world, stepped at the host's fixed step.
#include <memory>

#include "host/Component.h"
#include "host/Fields.h"
#include "host/Math.h"

namespace host {

class Host;

/// A body that physics moves (dynamic) or that follows its node (kinematic).
class RigidBody : public Component {
public:
    /// Scene: kinematic bodies follow their node and are not pushed.
    bool isKinematic = false;
    /// Scene: characters keep upright; their rotation is theirs to set.
    bool freezeRotation = true;
    float mass = 1;
    bool useGravity = true;

    vec3 velocity() const { return velocity_; }
    void setVelocity(vec3 v) { velocity_ = v; }

    static void declare(TypeBuilder<RigidBody>& t);

private:
    friend class Physics;
    vec3 velocity_{0, 0, 0};
};

/// A collision shape on a node: solid (blocks bodies) or a trigger volume (reports who is inside).
class Collider : public Component {
public:
    enum class Shape { Box, Sphere, Capsule };
    Shape shape = Shape::Box;
    /// Scene: shape centre in the node's frame.
    vec3 center{0, 0, 0};
    /// Scene: box size (full extents).
    vec3 size{1, 1, 1};
    /// Scene: sphere and capsule radius.
    float radius = 0.5f;
    /// Scene: capsule height, end to end, along the node's Y.
    float height = 2;
    /// Scene: a trigger volume reports bodies instead of blocking them.
    bool isTrigger = false;

    void onEnabled() override;
    void onDisabled() override;
    static void declare(TypeBuilder<Collider>& t);
};

template <>
struct EnumNames<Collider::Shape> {
    static constexpr std::array names{"Box", "Sphere", "Capsule"};
};

/// The physics world.
class Physics {
public:
    explicit Physics(Host& host);
    ~Physics();
    /// One fixed step: bodies from their nodes, Bullet, nodes from bodies, trigger events.
    void step(double dt);

private:
    struct World;
    Host& host_;
    std::unique_ptr<World> world_;
};

}  // namespace host
