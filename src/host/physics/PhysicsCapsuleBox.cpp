// Contacts between a capsule and a box, worked out exactly instead of by Bullet's general convex
// test (GJK), which it uses for the pair for want of a test of its own: the avatar's capsule
// stands on a floor box and leans on wall boxes at every step, and GJK made that the dearest part
// of a headless game.
//
// The capsule is its core segment grown by its radius; the box is its core box grown by Bullet's
// margin (rounded edges, as GJK sees it too). The nearest point of the segment to the core box
// gives the contact: the normal from the box's nearest point toward it, the depth the gap less
// both radii. A segment that goes into the core box (a body sunk more than its radius) is pushed
// out through the box's nearest face. One point a step, as Bullet's sphere-box test reports; the
// body's manifold keeps the points of earlier steps that still hold.
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/physics/Distance.h"
#include "host/physics/PhysicsWorld.h"

namespace host::physics_detail {

namespace {

vec3 toVec(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}

class CapsuleBoxAlgorithm final : public btActivatingCollisionAlgorithm {
public:
    CapsuleBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                        const btCollisionObjectWrapper* w1, bool swapped)
        : btActivatingCollisionAlgorithm(ci, w0, w1), swapped_(swapped) {
        // A capsule that is a compound's child gets its contacts at once, as the compound asks
        // for them; a body's own capsule only once the boxes meet (see keptAsCompound).
        if (!ownShape((swapped ? w1 : w0)->getCollisionObject(), (swapped ? w1 : w0)->getCollisionShape()))
            makeManifold((swapped ? w1 : w0)->getCollisionObject(),
                         (swapped ? w0 : w1)->getCollisionObject());
    }
    ~CapsuleBoxAlgorithm() override { dropManifold(); }

    void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                          const btDispatcherInfo&, btManifoldResult* out) override {
        const btCollisionObjectWrapper* capsuleSide = swapped_ ? w1 : w0;
        const btCollisionObjectWrapper* boxSide = swapped_ ? w0 : w1;
        const auto& capsule = static_cast<const btCapsuleShape&>(*capsuleSide->getCollisionShape());
        const auto& box = static_cast<const btBoxShape&>(*boxSide->getCollisionShape());
        const btTransform& boxPose = boxSide->getWorldTransform();
        const btTransform& capsulePose = capsuleSide->getWorldTransform();
        if (ownShape(capsuleSide->getCollisionObject(), &capsule) &&
            !keptAsCompound(*capsuleSide, capsule, *boxSide, box, out))
            return;
        if (!manifold_) return;
        btVector3 axis(0, 0, 0);
        axis[capsule.getUpAxis()] = capsule.getHalfHeight();
        const vec3 a = toVec(boxPose.invXform(capsulePose * -axis));
        const vec3 b = toVec(boxPose.invXform(capsulePose * axis));
        const vec3 half = toVec(box.getHalfExtentsWithoutMargin().absolute());
        const float reach = capsule.getRadius() + box.getMargin();

        out->setPersistentManifold(manifold_);
        const distance::SegmentNearest nearest = distance::segmentBoxNearest(a, b, half);
        const vec3 p = a + nearest.t * (b - a);
        vec3 normal, onCore;  // in the box's frame
        float gap;
        if (nearest.distanceSq > 0) {
            onCore = glm::clamp(p, -half, half);
            gap = std::sqrt(nearest.distanceSq);
            normal = (p - onCore) / gap;
        } else {
            // The segment goes into the core box: out along the face that frees all of it with
            // the shortest move, from the end that is deepest that way.
            float push = std::numeric_limits<float>::max();
            int face = 0;
            float side = 1;
            for (int i = 0; i < 3; ++i)
                for (const float s : {1.0f, -1.0f}) {
                    const float move = half[i] - std::min(s * a[i], s * b[i]);
                    if (move < push) push = move, face = i, side = s;
                }
            normal = vec3(0);
            normal[face] = side;
            onCore = glm::clamp(side * a[face] < side * b[face] ? a : b, -half, half);
            onCore[face] = side * half[face];
            gap = -push;
        }
        const float depth = gap - reach;
        if (depth <= manifold_->getContactBreakingThreshold()) {
            const btVector3 n(normal.x, normal.y, normal.z);
            const btVector3 onSurface = toBt(onCore) + n * box.getMargin();
            out->addContactPoint(boxPose.getBasis() * n, boxPose * onSurface, depth);
        }
        if (manifold_->getNumContacts()) out->refreshContactPoints();
    }

    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return 1;  // no continuous collision
    }

    void getAllContactManifolds(btManifoldArray& manifolds) override {
        if (manifold_) manifolds.push_back(manifold_);
    }

    struct Create final : btCollisionAlgorithmCreateFunc {
        explicit Create(bool swapped) { m_swapped = swapped; }
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* w0,
                                                       const btCollisionObjectWrapper* w1) override {
            void* memory = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CapsuleBoxAlgorithm));
            return new (memory) CapsuleBoxAlgorithm(ci, w0, w1, m_swapped);
        }
    };

private:
    /// The capsule is its body's whole shape, not a compound's child.
    static bool ownShape(const btCollisionObject* body, const btCollisionShape* capsule) {
        return body->getCollisionShape() == capsule;
    }
    void makeManifold(const btCollisionObject* capsule, const btCollisionObject* box) {
        if (!manifold_ && m_dispatcher->needsCollision(capsule, box))
            manifold_ = m_dispatcher->getNewManifold(capsule, box);
    }
    void dropManifold() {
        if (manifold_) m_dispatcher->releaseManifold(manifold_);
        manifold_ = nullptr;
    }
    /// A body's own capsule keeps its contacts as the compound of that one capsule did, so that a
    /// body of one collider plays exactly as it did as a compound: the points held are brought
    /// up to date first; the contacts exist only while the two shapes' boxes meet (they are made
    /// when the boxes come to meet and dropped when they part); the points carry the capsule as
    /// child 0. False when the boxes do not meet.
    bool keptAsCompound(const btCollisionObjectWrapper& capsuleSide, const btCapsuleShape& capsule,
                        const btCollisionObjectWrapper& boxSide, const btBoxShape& box,
                        btManifoldResult* out) {
        if (manifold_ && manifold_->getNumContacts()) {
            out->setPersistentManifold(manifold_);
            out->refreshContactPoints();
        }
        btVector3 capsuleMin, capsuleMax, boxMin, boxMax;
        // Both shapes' own boxes, worked out inline.
        capsule.btCapsuleShape::getAabb(capsuleSide.getWorldTransform(), capsuleMin, capsuleMax);
        btTransformAabb(box.getHalfExtentsWithoutMargin(), box.getMargin(), boxSide.getWorldTransform(),
                        boxMin, boxMax);
        if (!TestAabbAgainstAabb2(capsuleMin, capsuleMax, boxMin, boxMax)) {
            dropManifold();
            return false;
        }
        makeManifold(capsuleSide.getCollisionObject(), boxSide.getCollisionObject());
        if (out->getBody0Internal() == capsuleSide.getCollisionObject())
            out->setShapeIdentifiersA(-1, 0);
        else
            out->setShapeIdentifiersB(-1, 0);
        return true;
    }

    btPersistentManifold* manifold_ = nullptr;
    bool swapped_;
};

// The dispatcher's pool holds algorithms the size of Bullet's own; this one is no larger.
static_assert(sizeof(CapsuleBoxAlgorithm) <= sizeof(btConvexConvexAlgorithm));

}  // namespace

void useCapsuleBoxContacts(btCollisionDispatcher& dispatcher) {
    static CapsuleBoxAlgorithm::Create straight(false), swapped(true);
    dispatcher.registerCollisionCreateFunc(CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &straight);
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, &swapped);
}

}  // namespace host::physics_detail
