#pragma once
// Rigid bodies, colliders and trigger volumes on a Bullet world, stepped at the host's fixed step.
//
// A node with a RigidBody is a body; the solid Colliders on that same node are its shape. A
// Collider on a node without a RigidBody is static: it follows its node and blocks bodies. A
// trigger Collider blocks nothing and reports the bodies inside it: enter, then one stay per
// physics step (the step of entry included), then exit; the components of both nodes hear each
// event. Two triggers, or a trigger and a static collider, never report each other.
//
// A step does no work for what did not change since the last one. Colliders tell physics when
// their fields change (through the setters), when they go in or out of play and, through their
// node, when they move; bodies are looked at again when their parts, their node or their settings
// change; the trigger broadphase (a sweep and prune over room made beforehand, so a moving box
// allocates nothing) only moves the boxes of triggers and bodies that moved, and a trigger and a
// body whose boxes are close are tested exactly only at a step that moved or changed either.
// The Bullet world's own broadphase is a sweep and prune of wide boxes too: a crowd of kinematic
// characters, which never meet each other or the static colliders, costs it little.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/Math.h"
#include "host/scene/Component.h"
#include "host/scene/Fields.h"

namespace host {

class Host;
class Physics;
namespace physics_detail {
struct BodyEntry;
}

/// A body that physics moves (dynamic) or that follows its node (kinematic).
class RigidBody : public Component {
public:
    /// Scene: kinematic bodies follow their node and are not pushed; game code may switch it.
    bool isKinematic = false;
    /// Scene: characters keep upright and glide without friction; their rotation is theirs to set.
    bool freezeRotation = true;
    /// Scene: mass of a dynamic body (kilograms). [Limit: > 0; 0 or less counts as 1]
    float mass = 1;
    /// Scene: a dynamic body falls along world -Y.
    bool useGravity = true;

    /// Where a body's node stood in the world and how it was turned.
    struct Pose {
        vec3 position{0, 0, 0};
        quat rotation{1, 0, 0, 0};
    };

    ~RigidBody() override;
    /// The node's world pose just before the latest physics step (its pose now until the body
    /// has been through one): a renderer blends from it to the node's pose by Host::stepFraction.
    Pose previousPose() const;
    /// World velocity: what physics left after the last step, or what game code set since.
    vec3 velocity() const { return velocity_; }
    void setVelocity(vec3 v) { velocity_ = v; }

    void onCreate() override;
    void onEnabled() override;
    void onDisabled() override;
    static void declare(TypeBuilder<RigidBody>& t);

private:
    friend class Physics;
    vec3 velocity_{0, 0, 0};
    Pose previous_;
    bool stepped_ = false;                        // previous_ holds a pose from a step
    Physics* physics_ = nullptr;                  // the world this body is filed in (set at creation)
    uint64_t serial_ = 0;                         // creation order among bodies and colliders
    physics_detail::BodyEntry* entry_ = nullptr;  // what that world keeps of it
};

/// A collision shape on a node: solid (blocks bodies) or a trigger volume (reports who is inside).
///
/// Its scene fields are set through the setters, which tell physics: the next step works out the
/// collider's role, shape and placement again, and a collider nobody touched costs a step
/// nothing. (The scene loader writes the fields before the collider is created, when there is
/// nothing to tell yet; the first step works everything out.)
class Collider : public Component {
public:
    enum class Shape { Box, Sphere, Capsule };

    /// Scene: the kind of shape.
    Shape shape() const { return shape_; }
    void setShape(Shape s);
    /// Scene: shape centre in the node's frame.
    vec3 center() const { return center_; }
    void setCenter(vec3 c);
    /// Scene: box size (full extents). [Limit: > 0 on each axis; a negative size counts by its
    /// magnitude, and no half extent is under a millimetre]
    vec3 size() const { return size_; }
    void setSize(vec3 s);
    /// Scene: sphere and capsule radius. [Limit: > 0; by magnitude, at least a millimetre]
    float radius() const { return radius_; }
    void setRadius(float r);
    /// Scene: capsule height, end to end, along the node's Y. [Limit: >= 2 * radius; a shorter
    /// capsule is a sphere]
    float height() const { return height_; }
    void setHeight(float h);
    /// Scene: a trigger volume reports bodies instead of blocking them.
    bool isTrigger() const { return isTrigger_; }
    void setTrigger(bool trigger);

    ~Collider() override;
    void onCreate() override;
    void onEnabled() override;
    void onDisabled() override;
    static void declare(TypeBuilder<Collider>& t);

private:
    friend class Physics;
    /// Sets a scene field; a new value tells physics.
    template <class T>
    void set(T& field, const T& value);
    /// A scene field changed: physics works the collider out again at the next step.
    void changed();

    Shape shape_ = Shape::Box;
    vec3 center_{0, 0, 0};
    vec3 size_{1, 1, 1};
    float radius_ = 0.5f;
    float height_ = 2;
    bool isTrigger_ = false;
    Physics* physics_ = nullptr;  // the world this collider is filed in (set at creation)
    uint64_t serial_ = 0;         // creation order among bodies and colliders
};

template <>
struct EnumNames<Collider::Shape> {
    static constexpr std::array names{"Box", "Sphere", "Capsule"};
};

/// The physics world.
class Physics {
public:
    /// Gravity along world Y, metres per second squared.
    static constexpr float kGravity = -9.81f;

    explicit Physics(Host& host);
    ~Physics();
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    /// One fixed step: bodies from their nodes, one Bullet step of `dt`, nodes from bodies,
    /// trigger events.
    void step(double dt);
    /// Adds to `problems` every way the world has come apart: its two broadphases, and the
    /// trigger pairs (each kept under both its keys, of a trigger and a body still filed).
    void validate(std::vector<std::string>& problems) const;

private:
    friend class RigidBody;
    friend class Collider;
    friend class SceneNode;
    struct World;

    /// A node carrying colliders changed its world pose (or its parent did): they are placed again.
    void nodeMoved(SceneNode& node);
    static void heardMove(SceneNode& node);

    // Filing: creation files a component, destruction takes it out without a word (by then its
    // exits went out from onDisabled, or the whole game is being torn down).
    void add(Collider& c);
    void add(RigidBody& b);
    void remove(Collider& c);
    void remove(RigidBody& b);
    // Live state: going out of play ends every pair at once, with exits to both sides.
    void setLive(Collider& c, bool live);
    void setLive(RigidBody& b, bool live);
    /// A collider's scene fields changed.
    void fieldsChanged(Collider& c);

    std::unique_ptr<World> world_;
};

}  // namespace host
