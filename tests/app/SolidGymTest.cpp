// The default gym's furniture is solid to the avatar: walking at a machine, a vending cabinet or the
// plate rack stops the avatar at its side, while the trigger volumes that take plates, take cash
// and serve are still reached from outside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Host.h"
#include "host/devices/Input.h"
#include "host/files/SceneFile.h"
#include "host/physics/Physics.h"
#include "host/save/SaveStore.h"
#include "stations/Equipment.h"
#include "support/Helpers.h"
#include "support/LateSave.h"

namespace {

const std::string kGym = std::string(PLATEHOUSE_ASSETS_DIR) + "/scenes/gym.json";

/// A box of a collider on the ground plane (x, z), in world units.
struct Footprint {
    host::vec2 min, max;
    /// Whether `p` lies inside, `inset` in from the edges (a negative inset reaches out past them).
    bool holds(host::vec2 p, float inset = 0) const {
        return p.x > min.x + inset && p.x < max.x - inset && p.y > min.y + inset && p.y < max.y - inset;
    }
};

Footprint footprintOf(const host::Collider& c) {
    const glm::mat4 world = c.node().worldMatrix();
    Footprint f{host::vec2(INFINITY), host::vec2(-INFINITY)};
    for (int corner = 0; corner < 8; ++corner) {
        const host::vec3 local =
            c.center() + c.size() * (host::vec3(corner & 1, (corner >> 1) & 1, (corner >> 2) & 1) - 0.5f);
        const host::vec3 p(world * glm::vec4(local, 1));
        f.min = glm::min(f.min, host::vec2(p.x, p.z));
        f.max = glm::max(f.max, host::vec2(p.x, p.z));
    }
    return f;
}

/// The active box colliders under `station` that are solid (`solid`) or triggers.
std::vector<Footprint> footprints(host::SceneNode& station, bool solid) {
    std::vector<Footprint> out;
    std::vector<host::SceneNode*> open{&station};
    while (!open.empty()) {
        host::SceneNode* n = open.back();
        open.pop_back();
        if (!n->activeInHierarchy()) continue;
        if (const auto* c = n->getComponent<host::Collider>();
            c && c->shape() == host::Collider::Shape::Box && c->isTrigger() != solid)
            out.push_back(footprintOf(*c));
        for (host::SceneNode* child : n->children()) open.push_back(child);
    }
    return out;
}

}  // namespace

TEST(SolidGym, TheAvatarStopsAtEveryStationsSideAndStillReachesItsVolume) {
    const char* stations[] = {
        "Gym/Areas/Area1/ShoulderPress",   "Gym/Areas/Area1/SquatRack", "Gym/Areas/Area1/PullUpBar",
        "Gym/Areas/Area2/PecDeck",         "Gym/Areas/Area3/Deadlift",  "Gym/VendingMachine",
        "Gym/Areas/Area2/VendingMachine2", "Gym/BarbellStorage",
    };
    // From the south, where the camera looks from, and from the other three sides.
    const host::vec2 ways[] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
    for (const char* path : stations)
        for (const host::vec2 way : ways) {
            host::HostOptions o;
            o.assetsDir = PLATEHOUSE_ASSETS_DIR;
            host::Host host(o);
            test_support::writeLateSave(host.saveStore());
            host::loadSceneFile(host, kGym);
            host.tick(test_support::kFrame);
            host::SceneNode& station = test_support::nodeAt(host, path);
            const std::vector<Footprint> solids = footprints(station, true);
            const std::vector<Footprint> volumes = footprints(station, false);
            ASSERT_FALSE(solids.empty()) << path << " has nothing solid";
            // The middle of what stands there, and a start 1.2 units before its side on the way.
            const Footprint& first = solids.front();
            const host::vec2 middle = (first.min + first.max) * 0.5f;
            const float half = glm::dot(glm::abs(way), (first.max - first.min) * 0.5f);
            host::SceneNode* avatar = host.scene().findWithTag("Player");
            ASSERT_NE(avatar, nullptr);
            const host::vec2 from = middle - way * (half + 1.2f);
            avatar->setPosition({from.x, 1, from.y});
            host.tick(test_support::kFrame);
            host::Joystick* stick = host.scene().findWithTag("Joystick")->getComponent<host::Joystick>();
            bool inVolume = false;
            for (int frame = 0; frame < 150; ++frame) {
                stick->setAxes(way.x, way.y);
                host.tick(test_support::kFrame);
                const host::vec2 at(avatar->position().x, avatar->position().z);
                for (const Footprint& f : solids) {
                    ASSERT_FALSE(f.holds(at, -0.3f)) << path << ", walked at along (" << way.x << "," << way.y
                                                     << "): inside at frame " << frame;
                }
                for (const Footprint& v : volumes) inVolume = inVolume || v.holds(at);
            }
            // The front (south) is where a player comes from: the station's volume is met there.
            if (way == host::vec2(0, 1)) {
                EXPECT_TRUE(inVolume) << path << ": its volume is out of reach";
            }
        }
}

TEST(SolidGym, ABoughtMachineStandsAroundNoOne) {
    host::HostOptions o;
    o.assetsDir = PLATEHOUSE_ASSETS_DIR;
    host::Host host(o);
    host.saveStore().save("firstFill", true);
    host.saveStore().save("firstUnlock", true);
    host.saveStore().save("barbellStorage", true);
    host.saveStore().save("cashAmount", 500);
    host::loadSceneFile(host, kGym);
    host.tick(test_support::kFrame);
    host::SceneNode& machine = test_support::nodeAt(host, "Gym/Areas/Area1/PullUpBar");
    ASSERT_FALSE(machine.getComponent<Equipment>()->isUnlocked());
    host::SceneNode* avatar = host.scene().findWithTag("Player");
    // Standing still on the machine's spot pays it off.
    avatar->setPosition(machine.position() + host::vec3(0, 1, 0.2f));
    test_support::runFor(host, 4);
    ASSERT_TRUE(machine.getComponent<Equipment>()->isUnlocked());
    test_support::runFor(host, 1);
    const host::vec2 at(avatar->position().x, avatar->position().z);
    for (const Footprint& f : footprints(machine, true)) EXPECT_FALSE(f.holds(at, -0.3f));
}
