/*
 * Gives physics_detail::CompoundShape and Bullet's btCompoundShape the same children and margin,
 * then compares the boxes they return under the same poses. Both sides are fed from one seeded
 * random engine, so every run builds the same shapes and a failing shape and pose number can be
 * found again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "host/physics/CompoundShape.h"

namespace host {
namespace {

// Compares the bytes of x, y and z and leaves out the fourth float of btVector3. Unlike ==, it
// tells 0 from -0.
bool sameBits(const btVector3& a, const btVector3& b) {
    return std::memcmp(&a.x(), &b.x(), 3 * sizeof(btScalar)) == 0;
}

// The game must play the same with the inline box as with Bullet's: bit for bit, whatever the
// children, the margin and the pose.
TEST(CompoundShape, GivesBulletsCompoundBoxBitForBit) {
    std::mt19937 engine(5);
    std::uniform_real_distribution<float> coordinate(-50, 50), unit(-1, 1), extent(0.001f, 3);
    btCapsuleShape capsule(0.4f, 1.2f);
    btBoxShape box(btVector3(0.5f, 0.25f, 1.5f));
    btSphereShape sphere(0.3f);
    btCollisionShape* kinds[] = {&capsule, &box, &sphere};
    for (int shapeCase = 0; shapeCase < 40; ++shapeCase) {
        SCOPED_TRACE(shapeCase);
        physics_detail::CompoundShape ours(false);
        btCompoundShape bullets(false);
        const int children = shapeCase % 4;  // none, one, two or three
        for (int c = 0; c < children; ++c) {
            const btTransform at(
                btQuaternion(unit(engine), unit(engine), unit(engine), 1 + extent(engine)).normalized(),
                btVector3(unit(engine), extent(engine), unit(engine)));
            // The first kind shifts with the case, so the mixes differ: case 7 has three children,
            // a box, a sphere and a capsule.
            ours.addChildShape(at, kinds[(shapeCase + c) % 3]);
            bullets.addChildShape(at, kinds[(shapeCase + c) % 3]);
        }
        // Cases 4, 9, 14 and 19 have none, one, two and three children, so the margin meets each
        // count.
        if (shapeCase % 5 == 4) {
            ours.setMargin(0.04f);
            bullets.setMargin(0.04f);
        }
        for (int poseCase = 0; poseCase < 50; ++poseCase) {
            btQuaternion turn(unit(engine), unit(engine), unit(engine), unit(engine));
            if (poseCase % 3 == 0) turn = btQuaternion::getIdentity();  // zeros in the basis
            if (turn.length2() < 1e-6f) turn = btQuaternion::getIdentity();
            const btTransform pose(turn.normalized(),
                                   btVector3(coordinate(engine), coordinate(engine), coordinate(engine)));
            btVector3 ourMin, ourMax, theirMin, theirMax;
            ours.getAabb(pose, ourMin, ourMax);
            bullets.getAabb(pose, theirMin, theirMax);
            EXPECT_TRUE(sameBits(ourMin, theirMin) && sameBits(ourMax, theirMax)) << poseCase;
        }
    }
}

}  // namespace
}  // namespace host
