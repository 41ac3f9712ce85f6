#pragma once
// The shape of a body of several colliders, or of one off its node's centre (a character's capsule
// at its middle): Bullet's compound, with its box worked out inline. Bullet asks for the box of
// every moving body at every step; its own compound's takes a call for the margin and about a
// third more instructions than this one, which gives the very same numbers.
#include <btBulletCollisionCommon.h>

namespace host::physics_detail {

class CompoundShape final : public btCompoundShape {
public:
    using btCompoundShape::btCompoundShape;

    void getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const override {
        btVector3 localHalfExtents = btScalar(0.5) * (m_localAabbMax - m_localAabbMin);
        btVector3 localCenter = btScalar(0.5) * (m_localAabbMax + m_localAabbMin);
        if (!m_children.size()) {
            localHalfExtents.setValue(0, 0, 0);
            localCenter.setValue(0, 0, 0);
        }
        localHalfExtents += btVector3(m_collisionMargin, m_collisionMargin, m_collisionMargin);
        const btMatrix3x3 abs = t.getBasis().absolute();
        const btVector3 center = t(localCenter);
        const btVector3 extent = localHalfExtents.dot3(abs[0], abs[1], abs[2]);
        aabbMin = center - extent;
        aabbMax = center + extent;
    }
};

}  // namespace host::physics_detail
