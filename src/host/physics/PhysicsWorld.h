#pragma once
// Inside physics: what the world keeps of the bodies, the colliders and the trigger pairs, shared
// by its three files: Physics.cpp (the components and the Bullet glue), PhysicsColliders.cpp (the
// placing of colliders and the building of bodies) and PhysicsTriggers.cpp (the trigger
// broadphase and the pairs' events). Only those files include it.
//
// Every body and collider gets a serial as it is filed, in creation order. The world's maps are
// keyed by it, and the rebuilds, the working out of roles and the trigger events go in its order,
// so a run does the same things in the same order wherever the heap puts the entries. An entry is
// reached from its component (a body) or its node (the colliders on it), and by serial.
#include <btBulletDynamicsCommon.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/physics/GridBroadphase.h"
#include "host/physics/Physics.h"
#include "host/scene/Scene.h"
#include "host/scene/SceneNode.h"

namespace host::physics_detail {

/// How far a box in either broadphase reaches past what it holds, metres: a character walks a
/// while inside it before the broadphase hears of the move.
constexpr float kProxyMargin = 0.25f;
/// The side of a broadphase cell, metres: a few characters' boxes wide, about a machine's.
constexpr float kCellSide = 4;

inline btVector3 toBt(vec3 v) {
    return {v.x, v.y, v.z};
}
inline btQuaternion toBt(quat q) {
    return {q.x, q.y, q.z, q.w};
}
inline btTransform poseOf(const SceneNode& node) {
    return btTransform(toBt(node.rotation()), toBt(node.position()));
}

/// What a built shape was made from, in world units; when it changes the shape is made anew.
struct ShapeKey {
    Collider::Shape kind = Collider::Shape::Box;
    /// Box: half extents. Sphere: x = radius. Capsule: x = radius, y = length between the caps.
    vec3 dims{0, 0, 0};
};

struct ColliderEntry;

/// What a trigger-broadphase proxy stands for, a trigger collider or a body, with what the
/// trigger test reads of it at every step. Every step walks all the pairs of boxes that come
/// close and reads both sides of each: the sides are kept in a pool of their own, one cache line
/// each, so that walk stays within a few pages however the entries lie on the heap.
struct alignas(64) TriggerSide {
    ColliderEntry* trigger = nullptr;
    BodyEntry* body = nullptr;
    /// The serial of the trigger or body.
    uint64_t serial = 0;
    /// The step that last moved it, changed its shape or put it into the broadphase: its
    /// meetings are tested again.
    uint64_t changedStep = 0;
    /// The box of what it holds now (the broadphase keeps one kProxyMargin wider).
    btVector3 min{0, 0, 0};
    btVector3 max{0, 0, 0};
};

/// A box in the trigger broadphase, kept where its owner was at the last step; both are null
/// while its owner is out of the trigger test.
struct Proxy {
    TriggerSide* side = nullptr;
    btBroadphaseProxy* handle = nullptr;
};

/// What a collider is in the world at the moment.
enum class Role {
    None,      // out of play, or its node's body is
    Static,    // a solid collider without a body: in the Bullet world, following its node
    Trigger,   // a trigger volume: kept out of the Bullet world, tested against bodies
    BodyPart,  // a solid collider shaping the body on its node
};

struct ColliderEntry {
    // What placing a collider whose node moved reads and writes comes first, in two cache lines.
    Collider* collider;
    std::unique_ptr<btCollisionShape> shape;
    // Placed at the collider's pose whenever its node moved: a static collider in the world, or the
    // stand-alone object the trigger tests use.
    std::unique_ptr<btCollisionObject> object = std::make_unique<btCollisionObject>();
    /// The body it shapes as a part (BodyPart), as last worked out.
    BodyEntry* shapes = nullptr;
    /// The node pose and centre `object` was last put at; placed again only when either changes.
    uint64_t placedVersion = 0;
    vec3 placedOffset{0, 0, 0};
    /// The node's world rotation it was placed at: `object`'s basis holds it.
    quat placedRotation{1, 0, 0, 0};
    vec3 offset{0, 0, 0};  // the centre, scaled, in the node's frame
    /// The node's world scale when the role and shape were last worked out: a move that keeps
    /// it (a walk, most turns) only places the collider again.
    vec3 scaleSeen{0, 0, 0};
    Role role = Role::None;
    bool live = false;  // onEnabled delivered, onDisabled not yet
    bool inWorld = false;
    bool scaleKnown = false;
    bool placed = false;
    /// Waits in the world's list of colliders to place.
    bool queuedToPlace = false;
    /// Waits in the world's list of colliders whose role and shape are worked out again: its
    /// fields, live state, node pose or the bodies on its node changed.
    bool queuedToRethink = false;
    /// The box around the shape where it was last placed.
    btVector3 boxMin{0, 0, 0};
    btVector3 boxMax{0, 0, 0};
    /// A trigger in play: its box in the trigger broadphase.
    Proxy proxy;
    uint64_t serial = 0;
    uint64_t body = 0;  // serial of the body it shapes (BodyPart)
    ShapeKey key;
};

/// One solid collider of a body, as the body was built from it.
struct Part {
    uint64_t collider;
    vec3 offset;
    /// The collider's entry: a body is dropped before any of its parts' entries goes.
    ColliderEntry* entry;
    bool operator==(const Part&) const = default;
};

/// What the world keeps of a body (its RigidBody points here).
struct BodyEntry {
    // What every step reads of every body comes first, in two cache lines: the component, the
    // Bullet body and its parts, the pose last handed over and the flags.
    RigidBody* body;
    std::unique_ptr<btCompoundShape> compound;  // goes after the body it shapes; null for one part
    std::unique_ptr<btRigidBody> rigid;
    // What the Bullet body was built from; any change builds it anew.
    std::vector<Part> parts;
    // The node's pose as physics last left it (a dynamic body) or last handed it to Bullet (a
    // kinematic one): a different pose means game code moved the node.
    vec3 lastPosition{0, 0, 0};
    quat lastRotation{1, 0, 0, 0};
    /// The node's world version when the body's pose before a step was last kept.
    uint64_t keptVersion = 0;
    float mass = 0;
    bool kinematic = false;
    bool freezeRotation = false;
    bool live = false;
    /// A kinematic body whose node stood still at the last step: Bullet has given it a velocity of
    /// zero, so it may rest from this one on.
    bool stoodStill = false;
    /// A kinematic body resting in Bullet (ISLAND_SLEEPING), as pushKinematic last left it: only
    /// this world changes a kinematic body's activation.
    bool resting = false;
    /// Waits in the world's list of bodies whose parts or settings may have changed.
    bool queuedToRebuild = false;
    /// Waits in the world's list of bodies whose box in the trigger broadphase is taken again.
    bool queuedForBox = false;
    /// In play: the box around its solid colliders in the trigger broadphase.
    Proxy proxy;
    uint64_t serial = 0;
    /// Its solid colliders in play, gathered when it is looked at again (kept to reuse the room).
    std::vector<Part> wanted;
};

/// The colliders filed on a node, in creation order (its SceneNode points here).
struct NodeColliders {
    std::vector<ColliderEntry*> entries;
};

/// A trigger and a body inside it: (trigger collider serial, body serial). Ordered, so events
/// go out in creation order of the triggers, then of the bodies.
using PairKey = std::pair<uint64_t, uint64_t>;

struct Pair {
    Ref<SceneNode> trigger;
    Ref<SceneNode> body;
    /// The body's side has had its enter; a pair ended in the trigger side's enter never
    /// reaches the body at all. (The trigger's side hears first, so it always has.)
    bool bodyEntered = false;
};

/// Bullet's world, except that a kinematic body keeps what the next step's velocity is worked
/// out from as it is handed its pose (`pushKinematic`), instead of in a pass over every object in
/// the world at the start of each step, the resting bodies and the static colliders among them;
/// that a step predicts no body's motion for continuous collision, which no body here asks for
/// (none has a motion threshold); and that a step with one dynamic body (the avatar) goes straight
/// to it. Bullet walks every body, and every object, at several points of a step to find the few
/// that move and to group them into islands for the solver; with one dynamic body there is one
/// island, the body and every contact it has, and the step hands the solver the very same body and
/// contacts in the same order, so it plays bit for bit as Bullet's own.
class DynamicsWorld final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    /// The one dynamic body in the world at this step, set before each step; null when there are
    /// none or several.
    btRigidBody* solo = nullptr;
    /// The objects awake at this step, in the world's order, set before each step: the bodies
    /// handed their poses that are not resting (every static collider and resting body sleeps).
    /// Bullet takes again the boxes of these alone, instead of looking at every object for them.
    /// Null: it looks at every object.
    const std::vector<btCollisionObject*>* awake = nullptr;

    void updateAabbs() override;

protected:
    void saveKinematicState(btScalar) override {}
    void createPredictiveContacts(btScalar dt) override;
    void predictUnconstraintMotion(btScalar dt) override;
    void calculateSimulationIslands() override;
    void solveConstraints(btContactSolverInfo& info) override;
    void integrateTransforms(btScalar dt) override;

private:
    /// The step has one dynamic body, alone in its island: no joints, never deactivated.
    bool alone() const;
    /// Room reused by every step: the contacts handed to the solver.
    btAlignedObjectArray<btPersistentManifold*> soloManifolds_;
};

/// Capsules meet boxes through an exact test of their own (PhysicsCapsuleBox.cpp).
void useCapsuleBoxContacts(btCollisionDispatcher& dispatcher);

}  // namespace host::physics_detail

namespace host {

struct Physics::World {
    using ColliderEntry = physics_detail::ColliderEntry;
    using BodyEntry = physics_detail::BodyEntry;
    using TriggerSide = physics_detail::TriggerSide;
    using Proxy = physics_detail::Proxy;
    using Role = physics_detail::Role;
    using Part = physics_detail::Part;
    using ShapeKey = physics_detail::ShapeKey;
    using PairKey = physics_detail::PairKey;
    using Pair = physics_detail::Pair;
    using DynamicsWorld = physics_detail::DynamicsWorld;

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    /// The Bullet world's own broadphase. Pairs of kinematic and static objects are turned away
    /// unmade; a character walking about inside its box's margin costs it nothing.
    GridBroadphase broadphase{physics_detail::kCellSide, physics_detail::kProxyMargin};
    btSequentialImpulseConstraintSolver solver;
    DynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
    /// The boxes of the triggers and bodies in play, kept apart from the Bullet world: its pairs
    /// are the trigger and body pairs whose boxes come close, the only ones tested each step.
    /// Moving a box allocates nothing once its cells have been visited, and only boxes that moved
    /// cost anything.
    GridBroadphase triggerBroadphase{physics_detail::kCellSide, physics_detail::kProxyMargin};
    // By serial, that is in creation order.
    std::map<uint64_t, std::unique_ptr<ColliderEntry>> colliders;
    std::map<uint64_t, std::unique_ptr<BodyEntry>> bodies;
    /// The bodies again, in serial order, to walk at every step: packed with what the walk reaches
    /// for first, so that it can ask for a body's component and node ahead of reaching them.
    struct BodySlot {
        BodyEntry* entry;
        RigidBody* body;
        const SceneNode* node;
    };
    std::vector<BodySlot> bodyList;
    std::map<PairKey, Pair> pairs;
    /// Counts every pair made or ended: a walk over `pairs` that sees it unchanged after an
    /// event knows its place is still good, without a search.
    uint64_t pairsChanged = 0;
    /// The keys of `pairs` turned round, (body, trigger): a body's pairs without a look at all.
    std::set<PairKey> pairsByBody;
    /// The bodies filed on each node, in creation order: the first is the one its colliders shape.
    std::unordered_map<const SceneNode*, std::vector<RigidBody*>> bodiesOn;
    uint64_t stepCount = 0;
    // Room reused by every step's trigger test.
    std::vector<PairKey> meetingsNow;
    uint64_t nextSerial = 1;
    /// The colliders filed on each node, in creation order: when a body on the node is filed,
    /// taken out, or goes in or out of play, or the node moves, what they shape is worked out again.
    std::unordered_map<const SceneNode*, physics_detail::NodeColliders> collidersOn;
    /// Colliders to be placed again at the next placing: their node moved, or their shape, centre
    /// or role changed. Filled from the nodes' notices, so a collider that stands still costs
    /// nothing here. A collider leaves it when it is taken out.
    std::vector<ColliderEntry*> toPlace;
    /// Colliders whose role and shape the next step works out again; the others keep theirs.
    std::vector<ColliderEntry*> toRethink;
    /// Bodies whose parts or settings the next step looks at again.
    std::vector<BodyEntry*> toRebuild;
    /// Bodies whose box in the trigger broadphase the next placing of colliders takes again.
    std::vector<BodyEntry*> toRebox;
    /// The bodies built, and the dynamic ones handed to Bullet, at this step (nothing is destroyed
    /// during a step).
    std::vector<BodyEntry*> builtNow;
    std::vector<BodyEntry*> dynamicNow;
    /// The bodies handed their poses at this step, and those of their Bullet bodies still awake
    /// as the step begins, in the Bullet world's order.
    std::vector<BodyEntry*> pushedNow;
    std::vector<btCollisionObject*> awakeNow;
    /// Nodes carrying colliders that moved since the last look, each once.
    std::vector<SceneNode*> movedNodes;
    Host& host;
    /// The nodes of ended pairs, kept to hold the next ones: a meeting that starts allocates
    /// nothing once as many have stood at once before.
    std::vector<std::map<PairKey, Pair>::node_type> sparePairs;
    std::vector<std::set<PairKey>::node_type> spareBodyKeys;
    /// The pool of trigger sides: blocks that never move, and the sides of proxies that went.
    static constexpr size_t kSidesABlock = 256;
    std::vector<std::unique_ptr<TriggerSide[]>> sideBlocks;
    size_t sidesTaken = 0;  // of the last block
    std::vector<TriggerSide*> spareSides;

    /// A shape's core, the solid that its margin rounds into the whole shape: a point (a sphere),
    /// a segment (a capsule) or a box, in world space.
    struct Core {
        Collider::Shape kind;
        btVector3 a, b;           ///< the point, or the segment's ends
        btVector3 half;           ///< a box's half extents, without the margin
        const btTransform* pose;  ///< a box's pose
        btScalar margin;
    };

    /// What a collider is to be now: its role, the body it shapes, and its shape and centre in
    /// world units (kept as they were for a collider out of play).
    struct Placement {
        Role role = Role::None;
        uint64_t body = 0;
        BodyEntry* shapes = nullptr;
        ShapeKey key;
        vec3 offset{0, 0, 0};
        /// The node's world scale it was worked out at (a collider in play).
        std::optional<vec3> scale;
    };

    using PairAt = std::map<PairKey, Pair>::iterator;

    explicit World(Host& h);
    ~World();

    // --- The Bullet glue (Physics.cpp) ---------------------------------------------------------

    /// One fixed step: poses kept, roles and bodies brought in line, Bullet stepped, nodes pulled,
    /// colliders placed, trigger events sent.
    void step(double dt);
    /// Keeps every body's pose from before the step, looks again at the bodies whose settings
    /// game code changed, and hands Bullet every built body's pose (and a dynamic one's
    /// velocity): one pass that reads each body once. A body built anew at this step's
    /// reconciling is handed over again, after it.
    void keepAndPushBodies(double dt);
    /// A kinematic body follows its node; a dynamic body's node moved by game code is teleported
    /// there, and it takes its velocity and gravity as the game has them now. The node pose is the
    /// one kept at the start of the step: nothing moves a node before the Bullet step of `dt`.
    void push(BodyEntry& b, double dt);
    /// Hands a kinematic body's pose to Bullet with its velocity over the step of `dt`, from the
    /// pose the last step left it at, so dynamic bodies get pushed. One whose node stands still
    /// rests: Bullet then works out nothing for it (its velocity is zero since the first still
    /// step), and a dynamic body still meets it. A customer training or queuing costs the Bullet
    /// step nothing.
    void pushKinematic(BodyEntry& b, const RigidBody::Pose& pose, double dt);
    /// Bullet's velocities of a kinematic body from its pose before and now, over `dt`.
    static void saveKinematicMotion(btRigidBody& rigid, btScalar dt);
    /// Dynamic bodies move their nodes and report their velocity, in serial order.
    void pullBodies();
    void build(BodyEntry& b, const std::vector<Part>& parts);
    /// Takes the Bullet body out; the next step builds it again from what is in play then.
    void dropBody(BodyEntry& b);
    void dropBody(uint64_t serial);
    void leaveWorld(ColliderEntry& c);
    /// The body's settings differ from what its Bullet body was built from.
    static bool settingsChanged(const BodyEntry& b);
    ColliderEntry* collider(uint64_t serial);
    BodyEntry* body(uint64_t serial);

    // --- The placing of colliders (PhysicsColliders.cpp) ----------------------------------------

    void rethink(ColliderEntry& e);
    void queueRebuild(BodyEntry& b);
    void queueRebox(BodyEntry& b);
    void queueToPlace(ColliderEntry& e);
    /// The colliders on `node` work out their role again at the next step: its bodies changed.
    void rethinkCollidersOn(const SceneNode& node);
    /// Brings the role and shape of every collider whose fields, live state, node pose or bodies
    /// changed, and the bodies they shape, in line with the scene. The others keep theirs.
    void reconcile();
    Placement placementOf(const ColliderEntry& e);
    /// Gives a collider its placement: a new shape when it changed, in or out of the world as a
    /// static collider; a body it no longer shapes as it was built is dropped, to be built anew.
    void apply(ColliderEntry& e, const Placement& p);
    /// The body the solid colliders of `node` shape: its first body filed, or null.
    RigidBody* bodyOn(const SceneNode& node) const;
    /// Builds anew every body looked at again whose parts in play or settings differ from what it
    /// was built from, in serial order.
    void rebuildBodies();
    /// Puts a collider's own object at its node's pose, when the node or the centre moved since;
    /// a trigger, and a body made of this one collider, take their box in the trigger broadphase.
    void place(ColliderEntry& e);
    void placeColliders();
    /// The colliders of the nodes that moved work out their placement again and are placed.
    void takeMoves();
    /// The other bodies whose parts were placed, and those built or dropped, take their box in
    /// the trigger broadphase again, right after the placing, while their colliders' boxes are
    /// still in the cache: taken at the trigger test, after the Bullet step has gone over every
    /// body, a thousand customers' boxes were read from memory.
    void reboxBodies();
    /// The box around a body's solid colliders in play; false when none is.
    static bool boundsOf(const BodyEntry& b, btVector3& min, btVector3& max);

    // --- The trigger pairs (PhysicsTriggers.cpp) ----------------------------------------------

    /// Enter (then stay) for new meetings, stay for lasting ones, exit for the ones that ended.
    void triggerEvents();
    /// Every trigger and body that meet now, in key order.
    void meetings(std::vector<PairKey>& out);
    /// The trigger meets one of the body's solid colliders still in play.
    bool overlaps(ColliderEntry& trigger, const BodyEntry& b);
    /// The collider's centre lies inside the trigger's box or sphere, so they surely meet: a body
    /// walking about well inside a zone needs no closer look.
    static bool centreInside(const ColliderEntry& trigger, const ColliderEntry& part);
    /// Whether the two colliders' shapes touch or overlap. Every shape made here is convex: the
    /// distance of their cores against their margins decides, worked out directly for the
    /// pairings a zone meets most (a character's capsule in a box) and by GJK (no penetration
    /// depth needed) for the others.
    bool shapesTouch(ColliderEntry& a, ColliderEntry& b);
    static Core coreOf(const ColliderEntry& e);
    /// How far apart, squared, the cores of a trigger and a body part lie, worked out exactly for
    /// every pairing but two boxes; false for those (and for two capsules).
    static bool coreDistanceSq(const Core& zone, const Core& part, btScalar& out);
    bool ready(const ColliderEntry& t) const;
    bool ready(const BodyEntry& b) const;

    /// Puts the proxy of a trigger (`trigger`) or a body (`body`) into the trigger broadphase with
    /// this box, or moves it there (which costs nothing while the box stays inside the
    /// broadphase's wider one); either way its meetings are tested again at this step.
    void keepProxy(Proxy& p, ColliderEntry* trigger, BodyEntry* body, const btVector3& min,
                   const btVector3& max);
    void dropProxy(Proxy& p);
    TriggerSide* takeSide();

    void addPair(const PairKey& key, const Pair& pair);
    void erasePair(std::map<PairKey, Pair>::iterator it);
    void erasePairs(const std::vector<PairKey>& keys);
    /// The keys of the trigger's pairs, in key order.
    void pairsOfTrigger(uint64_t trigger, std::vector<PairKey>& out) const;
    /// The keys of the body's pairs, in key order.
    void pairsOfBody(uint64_t body, std::vector<PairKey>& out) const;
    /// Ends the pair at once, with an exit to both sides.
    void endPair(const PairKey& key);
    void endPairs(const std::vector<PairKey>& keys);

    /// The pair of `key` if it still stands and, for a stay, neither side waits for destruction;
    /// else the end of `pairs`.
    PairAt deliverable(const PairKey& key, Scene::BodyEvent event);
    void deliver(const PairKey& key, Scene::BodyEvent event);
    /// Sends an event of a deliverable pair to the trigger's node, then to the body's, while the
    /// pair lasts: either side may end it, as the player's enter does when it takes a banknote.
    /// An enter reaches the body even if the trigger's side destroys its node, so the exit that
    /// comes when it goes has its enter. The pair is searched for again only when the trigger's
    /// side made or ended pairs; the nodes each side hears of are taken from the pair before its
    /// code runs (they outlive the step, whatever it does to the pair).
    void deliver(PairAt at, Scene::BodyEvent event);
    void sendTo(const Ref<SceneNode>& to, Scene::BodyEvent event, const Ref<SceneNode>& other);
    /// Pairs with a node waiting for destruction hear nothing more; its destruction ends them.
    static bool frozen(const Pair& p);
};

}  // namespace host
