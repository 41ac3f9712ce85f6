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
        const btCollisionObject* capsule = (swapped ? w1 : w0)->getCollisionObject();
        const btCollisionObject* box = (swapped ? w0 : w1)->getCollisionObject();
        if (m_dispatcher->needsCollision(capsule, box))
            manifold_ = m_dispatcher->getNewManifold(capsule, box);
    }
    ~CapsuleBoxAlgorithm() override {
        if (manifold_) m_dispatcher->releaseManifold(manifold_);
    }

    void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                          const btDispatcherInfo&, btManifoldResult* out) override {
        if (!manifold_) return;
        const btCollisionObjectWrapper* capsuleSide = swapped_ ? w1 : w0;
        const btCollisionObjectWrapper* boxSide = swapped_ ? w0 : w1;
        const auto& capsule = static_cast<const btCapsuleShape&>(*capsuleSide->getCollisionShape());
        const auto& box = static_cast<const btBoxShape&>(*boxSide->getCollisionShape());
        const btTransform& boxPose = boxSide->getWorldTransform();
        const btTransform& capsulePose = capsuleSide->getWorldTransform();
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
