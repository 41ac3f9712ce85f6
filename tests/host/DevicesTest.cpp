// The device models: what they keep, and what the host does with them each frame.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/Host.h"
#include "host/devices/Animation.h"
#include "host/devices/Camera.h"
#include "host/devices/Haptics.h"
#include "host/devices/Hud.h"
#include "host/devices/Input.h"
#include "host/devices/Material.h"
#include "host/devices/Sound.h"
#include "host/physics/Physics.h"
#include "support/Helpers.h"

namespace {

using host::vec3;

using test_support::kFrame;

// Two renderers stand side by side so that a colour shared between them would show: painting A red
// must leave B white.
TEST(DevicesTest, OwnMaterialColourAndBlendShapesAndAnimatorParameters) {
    host::Host host;
    auto& a = host.scene().createNode("A").addComponent<host::Renderer>();
    auto& b = host.scene().createNode("B").addComponent<host::Renderer>();
    a.color = host::Color{1, 0, 0, 1};
    EXPECT_EQ(b.color, (host::Color{1, 1, 1, 1}));

    auto& mesh = host.scene().createNode("Body").addComponent<host::SkinnedMesh>();
    mesh.setBlendShapeWeight(2, 100);
    EXPECT_EQ(mesh.getBlendShapeWeight(2), 100);
    // A weight that was never set reads as 0, whether its index lies below the highest one set or
    // beyond it.
    EXPECT_EQ(mesh.getBlendShapeWeight(0), 0);
    EXPECT_EQ(mesh.getBlendShapeWeight(7), 0);

    auto& anim = host.scene().createNode("Model").addComponent<host::Animator>();
    anim.setBool("isWalking", true);
    anim.setFloat("speed", 2);
    anim.setTrigger("Squat");
    anim.setTrigger("Revert");
    EXPECT_TRUE(anim.getBool("isWalking"));
    EXPECT_FALSE(anim.getBool("hasPlates"));
    EXPECT_EQ(anim.getFloat("speed"), 2);
    // Triggers read back in the order they were set.
    EXPECT_EQ(anim.triggers(), (std::vector<std::string>{"Squat", "Revert"}));
}

TEST(DevicesTest, HudElementsKeepTheirRules) {
    host::Host host;
    auto& circle = host.scene().createNode("Circle").addComponent<host::UIImage>();
    // The fill amount is clamped to 0 to 1 when it is set, so the getter gives the bound and not
    // the value passed in.
    circle.setFillAmount(1.4f);
    EXPECT_EQ(circle.fillAmount(), 1);
    circle.setFillAmount(-0.2f);
    EXPECT_EQ(circle.fillAmount(), 0);

    auto& button = host.scene().createNode("Buy").addComponent<host::UIButton>();
    int clicks = 0;
    // addListener returns an id, and that id is what removes the listener later. The two listeners
    // add different amounts, so the total tells which of them ran: 1 + 10 = 11.
    const int first = button.addListener([&] { ++clicks; });
    button.addListener([&] { clicks += 10; });
    button.click();
    EXPECT_EQ(clicks, 11);
    // The removal shows only at the last click, which adds 10 and not 11. The clicks between are
    // stopped first by interactable and then by the inactive node.
    button.removeListener(first);
    button.interactable = false;
    button.click();
    EXPECT_EQ(clicks, 11);
    button.interactable = true;
    button.node().setActive(false);  // a hidden menu takes no clicks
    button.click();
    EXPECT_EQ(clicks, 11);
    button.node().setActive(true);
    button.click();
    EXPECT_EQ(clicks, 21);
}

TEST(DevicesTest, CameraProjectsTheWorldToScreenPixels) {
    host::Host host;  // 1080 x 1920
    auto& camera = host.scene().createNode("Camera").addComponent<host::Camera>();
    // The camera is not turned and looks along +Z, so the origin lies 10 straight ahead. It lands
    // in the middle of the screen, 1080 / 2 and 1920 / 2, and the z of the result is its depth in
    // world units.
    camera.node().setPosition(vec3(0, 0, -10));
    const vec3 centre = camera.worldToScreen(vec3(0, 0, 0));
    EXPECT_NEAR(centre.x, 540, 1e-3);
    EXPECT_NEAR(centre.y, 960, 1e-3);
    EXPECT_NEAR(centre.z, 10, 1e-4);
    const vec3 right = camera.worldToScreen(vec3(1, 1, 0));
    EXPECT_GT(right.x, 540);  // world +X is screen right
    EXPECT_GT(right.y, 960);  // world +Y is screen up
    EXPECT_EQ(host::Camera::main(host.scene()), &camera);
}

TEST(DevicesTest, ANarrowerScreenSeesAsFarToTheSidesAndMoreAboveAndBelow) {
    host::Host host;  // laid out for 1080 x 1920
    auto& camera = host.scene().createNode("Camera").addComponent<host::Camera>();
    camera.fieldOfView = 45;
    const float design = 1080.0f / 1920;
    EXPECT_FLOAT_EQ(camera.viewAspect(), design) << "until a window says otherwise";
    EXPECT_FLOAT_EQ(camera.fieldOfViewAt(design), 45);
    EXPECT_FLOAT_EQ(camera.fieldOfViewAt(0.75f), 45) << "a wider screen sees more to the sides";
    const float phone = 390.0f / 844;
    // The field of view is vertical, so a narrower screen needs a larger one to keep its width.
    // Here tan(22.5°) * 0.5625 / 0.4621 is about 0.504, which gives about 53.5 degrees instead of
    // 45.
    const float widened = camera.fieldOfViewAt(phone);
    EXPECT_GT(widened, 45);
    // As far to the sides: the half width at unit distance is the laid-out screen's.
    EXPECT_NEAR(std::tan(glm::radians(widened) / 2) * phone, std::tan(glm::radians(45.0f) / 2) * design,
                1e-5);
    camera.setViewAspect(phone);
    EXPECT_FLOAT_EQ(camera.viewAspect(), phone);
}

TEST(DevicesTest, FingersAreDispatchedOncePerFrameUntilLifted) {
    host::Host host;
    auto& owner = host.scene().createNode("Avatar").addComponent<host::Joystick>();
    int held = 0, lifted = 0;
    // Both callbacks are registered under the joystick as owner, and that owner is later enough to
    // unsubscribe. They capture locals by reference, so host must not tick after those locals are
    // gone.
    host.input().onFingerSet(owner, [&](const host::Finger&) { ++held; });
    host.input().onFingerUp(owner, [&](const host::Finger&) { ++lifted; });
    host.input().press(0, host::vec2(500, 300));
    host.tick(kFrame);
    host.tick(kFrame);
    EXPECT_EQ(held, 2);
    // The frame after a lift sends the up event and no further set event, so held stays at 2.
    host.input().lift(0);
    host.tick(kFrame);
    EXPECT_EQ(held, 2);
    EXPECT_EQ(lifted, 1);
    host.input().unsubscribe(owner);
    host.input().press(1, host::vec2(0, 0));
    host.tick(kFrame);
    EXPECT_EQ(held, 2);

    // Each axis is clamped to -1 to 1: 3 becomes 1, while -0.5 is in range and passes unchanged.
    owner.setAxes(3, -0.5f);
    EXPECT_EQ(owner.horizontal(), 1);
    EXPECT_EQ(owner.vertical(), -0.5f);
}

TEST(DevicesTest, VirtualCameraFollowsAtOnceOrWithDamping) {
    host::Host host;
    auto& target = host.scene().createNode("Player");
    auto& camera = host.scene().createNode("Camera").addComponent<host::Camera>();
    auto& rigNode = host.scene().createNode("Rig");
    auto& rig = rigNode.addComponent<host::VirtualCamera>();
    auto& body = rigNode.addComponent<host::FramingBody>();
    rig.follow = &target;
    rig.camera = &camera;
    rig.offset = vec3(0, 10, -8);
    // With the body's damping left as created, one tick puts the camera exactly at the target's
    // position plus the offset.
    host.tick(kFrame);
    EXPECT_EQ(camera.node().position(), vec3(0, 10, -8));

    // Damping spreads the move over many frames. The target jumps 10 along x, and the first frame
    // must cover more than none of that but less than 1.
    body.xDamping = body.yDamping = body.zDamping = 2;
    target.setPosition(vec3(10, 0, 0));
    host.tick(kFrame);
    const float firstStep = camera.node().position().x;
    EXPECT_GT(firstStep, 0);
    EXPECT_LT(firstStep, 1);  // glides instead of jumping
    // The glide must also arrive: after these frames the gap is at most a thousandth.
    for (int i = 0; i < 600; ++i) host.tick(kFrame);
    EXPECT_NEAR(camera.node().position().x, 10, 1e-3);
}

TEST(DevicesTest, SoundsAndPulsesAreRecorded) {
    host::Host host;
    host.sound().play(host::AudioClip{"collect"}, 1, host.time());
    host.sound().play(host::AudioClip{"collect"}, 0.5f, host.time());
    host.haptics().pulse(host::HapticType::Success);
    // count goes by clip name, while played keeps one entry for each call, in order, with its own
    // volume.
    EXPECT_EQ(host.sound().count("collect"), 2);
    EXPECT_EQ(host.sound().played()[1].volume, 0.5f);
    EXPECT_EQ(host.haptics().pulses(), (std::vector<host::HapticType>{host::HapticType::Success}));
}

// A long session plays sounds, pulses and triggers without end; the recordings keep only the
// most recent ones, yet the newest are always readable and the per-clip count stays exact.
TEST(DevicesTest, RecordingsKeepTheMostRecentAndStayBounded) {
    host::Host host;
    auto& anim = host.scene().createNode("Model").addComponent<host::Animator>();
    constexpr size_t kKept = host::BoundedHistory<int>::kKept;
    // Enough events to overrun the bound several times, with a few more so that the run need not
    // end just as a history fills up. The last index is 3 * kKept + 6, which is even for an even
    // kKept; the HeavyImpact check on the newest pulse relies on that.
    constexpr int kEvents = 3 * kKept + 7;
    for (int i = 0; i < kEvents; ++i) {
        host.sound().play(host::AudioClip{i % 2 ? "odd" : "even"}, 1, i);
        host.haptics().pulse(i % 2 ? host::HapticType::Success : host::HapticType::HeavyImpact);
        anim.setTrigger(std::to_string(i));
    }
    EXPECT_LE(host.sound().played().size(), kKept);
    EXPECT_LE(host.haptics().pulses().size(), kKept);
    EXPECT_LE(anim.triggers().size(), kKept);
    // Old entries may be dropped in bulk, but at least half of the bound must remain.
    EXPECT_GE(anim.triggers().size(), kKept / 2);
    EXPECT_EQ(host.sound().played().back().time, kEvents - 1);
    EXPECT_EQ(host.haptics().pulses().back(), host::HapticType::HeavyImpact);
    EXPECT_EQ(anim.triggers().back(), std::to_string(kEvents - 1));
    // This total is far above what the recording can hold, so the counts can't be taken from the
    // entries that are left.
    EXPECT_EQ(host.sound().count("odd") + host.sound().count("even"), kEvents);
}

TEST(DevicesTest, TheConfinerKeepsTheViewOnTheFloorsWhenItsTargetIsOutOfView) {
    host::Host host;
    auto& floor = host.scene().createNode("Floor");
    floor.setLocalScale(vec3(30, 1, 40));  // its unit box: x -15 to 15, z -20 to 20
    auto& confiner = host.scene().createNode("Rig").addComponent<host::CameraConfiner>();
    confiner.floors = {&floor};
    confiner.margin = confiner.farMargin = 0;
    // A positive turn about X tips the +Z view direction downwards, here 64 degrees below the
    // horizon.
    const host::quat rotation = glm::angleAxis(glm::radians(64.0f), vec3(1, 0, 0));
    const float fieldOfView = 40, aspect = 9.0f / 16;
    // Where the ground under each corner and edge middle of the frame lies.
    auto groundUnder = [&](vec3 camera) {
        std::vector<host::vec2> points;
        const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
        for (float x : {-1.0f, 0.0f, 1.0f})
            for (float y : {-1.0f, 0.0f, 1.0f}) {
                // A ray through the frame at unit depth: x and y run from -1 to 1 across it, and
                // the aspect scales only the sideways part because the field of view is vertical.
                const vec3 ray = rotation * vec3(x * tanHalf * aspect, y * tanHalf, 1);
                // Stretches the ray until it meets y = 0. This needs ray.y below zero, which holds
                // since even the top edge looks 64 - 20 = 44 degrees down. From a height of 17 the
                // middle ray lands about 8.3 ahead.
                const vec3 ground = camera + ray * (-camera.y / ray.y);
                // The second coordinate is world z, so p.y is held against the floor's z range
                // below.
                points.emplace_back(ground.x, ground.z);
            }
        return points;
    };
    struct Case {
        const char* what;
        vec3 camera, target;
    };
    // The camera gliding after a far jump of its target, or back from a focus, sees neither it
    // where it is nor where it is going.
    const Case cases[] = {
        {"off the east side, the target far beyond", {40, 17, -11.65f}, {120, 0, 0}},
        {"off the south side, the target behind the camera", {0, 17, -60}, {0, 0, -90}},
        {"off a corner, the target far over the floor", {-45, 17, 50}, {14, 0, 19}},
    };
    // At height 17 the view covers the ground from about 1.8 to 17.6 ahead and at most 4.7 to each
    // side, so it fits on the 30 by 40 floor and all nine points can be required to lie on it. The
    // east case must come in from x 40 to about 10.3 or less.
    for (const Case& c : cases) {
        const vec3 confined = confiner.confine(c.camera, rotation, fieldOfView, aspect, c.target);
        EXPECT_EQ(confined.y, c.camera.y) << c.what << ": it moves on the ground plane only";
        for (const host::vec2 p : groundUnder(confined)) {
            EXPECT_GE(p.x, -15 - 1e-3f) << c.what;
            EXPECT_LE(p.x, 15 + 1e-3f) << c.what;
            EXPECT_GE(p.y, -20 - 1e-3f) << c.what;
            EXPECT_LE(p.y, 20 + 1e-3f) << c.what;
        }
    }
}

// The floors' extents are kept between frames: a floor that moves, changes its box or goes is
// seen at the next confine, even by a camera that has not moved.
TEST(DevicesTest, TheConfinerSeesAFloorThatMovedOrChangedSinceTheLastFrame) {
    host::Host host;
    auto& floor = host.scene().createNode("Floor");
    floor.setLocalScale(vec3(10, 1, 10));
    auto& collider = floor.addComponent<host::Collider>();
    collider.setSize(vec3(1, 1, 1));
    auto& confiner = host.scene().createNode("Rig").addComponent<host::CameraConfiner>();
    confiner.floors = {&floor};
    confiner.margin = confiner.farMargin = 0;
    const host::quat down = glm::angleAxis(glm::radians(90.0f), vec3(1, 0, 0));
    // The target is never in view, so nothing holds the camera back from the floor.
    const vec3 camera(20, 10, 0), target(100, 0, 100);
    // Looking straight down from 10 with a 10 degree field, the view reaches about 0.87 to each
    // side on the ground at y = 0.
    auto confined = [&] { return confiner.confine(camera, down, 10, 1, target); };
    const vec3 first = confined();
    EXPECT_LT(first.x, 6) << "pushed back over the floor, x -5 to 5";
    EXPECT_EQ(confined(), first) << "the same frame, the same answer";
    // The floor now spans x 15 to 25, and the whole view around x 20 fits on it, so the camera is
    // left where it is.
    floor.setLocalPosition(vec3(20, 0, 0));
    EXPECT_NEAR(confined().x, 20, 1e-3) << "the floor came to the camera";
    // The node's scale of 10 applies to size and centre alike: the box becomes 1 wide and shifts
    // by -10, from x 20 to 10. Only the collider changes here, so watching the node's position
    // alone would miss it.
    collider.setSize(vec3(0.1f, 1, 0.1f));
    collider.setCenter(vec3(-1, 0, 0));
    EXPECT_LT(confined().x, 11) << "its box moved to x 9.5 to 10.5";
    // With no floors the camera comes back exactly as given, not merely close to it.
    confiner.floors.clear();
    EXPECT_EQ(confined(), camera) << "no floor keeps it";
}

}  // namespace
