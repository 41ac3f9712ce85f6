// What a player sees in real frames of the default gym: nobody lost behind the gym's furniture, and
// a view that keeps to the gym.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "OffscreenFrame.h"
#include "core/GlobalVariables.h"
#include "guidance/ArrowIndicator.h"
#include "host/devices/Input.h"
#include "host/files/SceneFile.h"
#include "host/save/SaveStore.h"
#include "player/PlayerController.h"
#include "player/UIManager.h"
#include "stations/UnlockManager.h"
#include "support/LateSave.h"

namespace {

const std::string kGym = std::string(PLATEHOUSE_ASSETS_DIR) + "/scenes/gym.json";

host::HostOptions options() {
    host::HostOptions o;
    o.assetsDir = PLATEHOUSE_ASSETS_DIR;
    return o;
}

/// Loads `scene` and plays its first frame.
void start(host::Host& host, const std::string& scene) {
    host::loadSceneFile(host, scene);
    host.tick(1.0 / 60);
}

std::string data(const char* name) {
    return std::string(PLATEHOUSE_TEST_DATA) + "/" + name;
}

/// Puts the avatar at `floor` (its feet) and lets the camera settle on it.
void placeAvatar(host::Host& host, host::vec3 floor) {
    host::SceneNode* player = host.scene().findWithTag("Player");
    ASSERT_NE(player, nullptr);
    player->setPosition(floor + host::vec3(0, 1, 0));
    // A jump makes the look-ahead swing far; four seconds settle it.
    for (int i = 0; i < 240; ++i) host.tick(1.0 / 60);
}

/// The upgrade station's pad and kiosk screen.
bool stationCyan(host::Color c) {
    return c.b > 0.6f && c.g > 0.5f && c.r < 0.45f;
}

bool shirtOrange(host::Color c) {
    return c.r > 0.6f && c.r > c.g + 0.2f && c.g > c.b;
}

/// Pixels of `c` within `radius` pixels of `center`.
int count(const OffscreenFrame& frame, host::vec2 center, int radius, bool (*test)(host::Color)) {
    int n = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) n += test(frame.at(center + host::vec2(dx, dy)));
    return n;
}

/// The share of the frame where nothing of the gym stands: the sky behind it, or the lawn the gym
/// stands on, beyond its walls.
float outsideShare(const OffscreenFrame& frame) {
    const host::Color sky = host::render::GlRenderer::kClearColor;
    size_t n = 0, all = 0;
    for (size_t i = 0; i + 3 < frame.pixels.size(); i += 4, ++all) {
        const auto near = [&](int byte, float want) {
            return std::abs(frame.pixels[i + byte] - want * 255) <= 2;
        };
        const int r = frame.pixels[i], g = frame.pixels[i + 1], b = frame.pixels[i + 2];
        n += (near(0, sky.r) && near(1, sky.g) && near(2, sky.b)) || (g - r > 38 && g - b > 50);
    }
    return static_cast<float>(n) / static_cast<float>(all);
}

}  // namespace

TEST(Look, TheAvatarServingAtTheSecondVendingMachineIsSeenWhole) {
    OffscreenFrame frame;
    host::Host host(options());
    test_support::writeLateSave(host.saveStore());
    start(host, kGym);
    const host::SceneNode* pad = host.scene().findPath("Gym/Areas/Area2/VendingMachine2/ServeZone");
    ASSERT_NE(pad, nullptr);
    placeAvatar(host, pad->position());
    frame.render(host);
    const host::vec2 chest = frame.project(pad->position() + host::vec3(0, 1.3f, 0));
    // The shirt is some hundreds of pixels at this distance; a machine in front would leave none.
    EXPECT_GT(count(frame, chest, 40, shirtOrange), 300) << "at " << chest.x << "," << chest.y;
}

TEST(Look, ACharacterBehindAStationShowsAsAGhostAndAPropStaysHidden) {
    OffscreenFrame frame;
    host::Host host(options());
    start(host, data("render_behind.json"));
    frame.render(host);
    const host::Color cabinet = frame.at(frame.project(host::vec3(-1, 1.25f, -1.3f)));
    const host::Color ghost = frame.at(frame.project(host::vec3(0, 1.3f, 0.5f)));
    const host::Color prop = frame.at(frame.project(host::vec3(0.9f, 1.3f, 0.5f)));
    // The cabinet is dark; the avatar's shirt behind it shows pale and warm, the crate not at all.
    EXPECT_LT(cabinet.r, 0.45f);
    EXPECT_GT(ghost.r, 0.7f);
    EXPECT_GT(ghost.r, ghost.b);
    EXPECT_NEAR(prop.r, cabinet.r, 0.02f);
}

TEST(Look, TheFrameKeepsToTheGymAtTheStartAndAtTheFarWalls) {
    struct Case {
        const char* where;
        bool late;
        host::vec3 floor;
        /// The most of the frame that may lie outside.
        float outside;
    };
    // The third area is narrower than the frame, and the first area does not reach beside it: its
    // far corner shows the lawn below and above it.
    const Case cases[] = {
        {"the start", false, {0, 0, -6}, 0.10f},
        {"the entrance", false, {0, 0, -9}, 0.10f},
        {"the far wall of the second area", true, {0, 0, 21}, 0.10f},
        {"the far corner of the third area", true, {21, 0, 21}, 0.35f},
        {"the west wall", true, {-9.5f, 0, 0}, 0.10f},
    };
    for (const Case& c : cases) {
        OffscreenFrame frame;
        host::Host host(options());
        if (c.late) test_support::writeLateSave(host.saveStore());
        start(host, kGym);
        placeAvatar(host, c.floor);
        frame.render(host);
        EXPECT_LE(outsideShare(frame), c.outside) << c.where;
        // The avatar stays in the frame.
        const host::vec2 head = frame.project(c.floor + host::vec3(0, 1.8f, 0));
        EXPECT_TRUE(head.x > 0 && head.x < frame.size.x && head.y > 0 && head.y < frame.size.y)
            << c.where << ": head at " << head.x << "," << head.y;
    }
}

TEST(Look, ANewGameSaysDragToMoveUntilTheAvatarFirstWalks) {
    auto hinted = [](const OffscreenFrame& frame) {
        return std::any_of(frame.hud.items.begin(), frame.hud.items.end(),
                           [](const host::render::HudItem& i) { return i.text == "Drag to move"; });
    };
    OffscreenFrame frame;
    {
        host::Host host(options());
        host::loadSceneFile(host, kGym);
        for (int i = 0; i < 30; ++i) host.tick(1.0 / 60);
        frame.render(host);
        EXPECT_TRUE(hinted(frame)) << "a new game shows the hint";
        host::Joystick* stick = host.scene().findFirst<host::Joystick>();
        ASSERT_NE(stick, nullptr);
        stick->setAxes(0, 1);
        for (int i = 0; i < 10; ++i) host.tick(1.0 / 60);
        stick->setAxes(0, 0);
        for (int i = 0; i < 10; ++i) host.tick(1.0 / 60);
        frame.render(host);
        EXPECT_FALSE(hinted(frame)) << "the first walk ends it for good";
    }
    // One game at a time: the registry is the scene's singleton.
    host::Host returning(options());
    test_support::writeLateSave(returning.saveStore());
    start(returning, kGym);
    frame.render(returning);
    EXPECT_FALSE(hinted(frame)) << "a saved game that is under way shows none";
}

TEST(Look, APriceLabelAtTheFramesEdgeIsDrawnWholeInside) {
    OffscreenFrame frame;
    host::Host host(options());
    start(host, data("render_behind.json"));
    frame.render(host);
    // The label's place moved out until its anchor is on the frame's right edge.
    host::SceneNode* label = host.scene().findPath("PriceLabel");
    ASSERT_NE(label, nullptr);
    host::vec3 at = label->position();
    while (frame.project(at).x < frame.size.x) at.x += 0.05f;
    label->setPosition(at);
    frame.render(host);
    const float y = frame.project(at).y;
    auto backing = [&](float x) {
        const host::Color c = frame.at(host::vec2(x, y));
        return c.r < 0.45f && c.g < 0.45f;
    };
    EXPECT_FALSE(backing(frame.size.x - 2)) << "a margin is kept at the edge";
    bool drawn = false;
    for (float x = frame.size.x - 120; x < frame.size.x; ++x) drawn |= backing(x);
    EXPECT_TRUE(drawn) << "the label stands just inside the edge";
    // Wholly out of the frame, it is not drawn at all.
    label->setPosition(at + host::vec3(6, 0, 0));
    frame.render(host);
    for (float x = frame.size.x - 120; x < frame.size.x; ++x) EXPECT_FALSE(backing(x)) << x;
}

TEST(Look, TheCashCounterKeepsSevenDigitsInsideItsBadge) {
    OffscreenFrame frame;
    host::Host host(options());
    start(host, kGym);
    GlobalVariables::instance->cashAmount = 9999999;
    UIManager::instance->RefreshCash();
    frame.render(host);
    const host::SceneNode& text = UIManager::instance->cashText->node();
    const host::vec2 ref = host.options().screenSize;
    const host::vec2 anchor = host::render::HudLayout::anchorOf(host::vec2(text.position()), ref);
    const float scale = host::render::HudLayout::scaleOf(ref, frame.size);
    const host::vec2 at =
        host::render::HudLayout::place(host::vec2(text.position()), anchor, ref, frame.size, scale);
    // Along the text's middle row, right of the "$" icon: white digits inside a dark badge that
    // ends inside the frame.
    float textLeft = frame.size.x, textRight = 0, badgeLeft = frame.size.x, badgeRight = 0;
    // Past the badge's end lies the gym, pale in places: a pale pixel is the text's only where the
    // badge goes on after it.
    float lastPale = -1;
    for (float x = at.x - 8; x < frame.size.x; ++x) {
        const host::Color c = frame.at(host::vec2(x, at.y));
        if (std::min({c.r, c.g, c.b}) > 0.85f) {
            if (lastPale < 0 || x - lastPale > 4) textLeft = std::min(textLeft, x);
            lastPale = x;
        }
        if (std::max({c.r, c.g, c.b}) < 0.6f) {
            badgeLeft = std::min(badgeLeft, x), badgeRight = std::max(badgeRight, x);
            if (lastPale >= 0 && x - lastPale <= 4) textRight = std::max(textRight, lastPale);
        }
    }
    ASSERT_LT(textLeft, textRight) << "the digits are drawn";
    EXPECT_LT(badgeLeft, textLeft);
    EXPECT_GT(badgeRight, textRight);
    EXPECT_LT(badgeRight, frame.size.x - 1);
    EXPECT_GT(textRight - textLeft, 100) << "seven digits, not a clipped few";
}

TEST(Look, TheArrowIsDrawnOverLabelsAndTheGymButNeverOverTheAvatar) {
    OffscreenFrame frame;
    host::Host host(options());
    start(host, data("render_overlay.json"));
    frame.render(host);
    auto yellow = [](host::Color c) { return c.r > 0.7f && c.g > 0.55f && c.b < 0.3f; };
    // The bar runs in front of the avatar's chest, behind a nearer crate and through a label.
    EXPECT_TRUE(yellow(frame.at(frame.project(host::vec3(0.35f, 1.3f, -3))))) << "over the nearer crate";
    EXPECT_TRUE(yellow(frame.at(frame.project(host::vec3(-0.35f, 1.3f, -3))))) << "over the label";
    EXPECT_TRUE(shirtOrange(frame.at(frame.project(host::vec3(0, 1.3f, 0))))) << "the avatar stays in front";
}

TEST(Look, TheUpgradeStationAppearsWhenTheSecondStageOpens) {
    OffscreenFrame frame;
    host::Host host(options());
    // The Buy stage: the second stage is still shut.
    for (const char* flag : {"barbellStorage", "firstVendingServed", "firstFill", "firstUnlock"})
        host.saveStore().save(flag, true);
    start(host, kGym);
    const host::SceneNode* station = host.scene().findPath("Gym/UpgradeStation");
    ASSERT_NE(station, nullptr);
    placeAvatar(host, station->position() + host::vec3(2.5f, 0, -2));
    frame.render(host);
    const host::vec2 pad = frame.project(station->position());
    // The camera and the arrow look at the gated node; the station stands there.
    const host::vec2 kiosk =
        frame.project(UnlockManager::instance->upgradeMachine->position() + host::vec3(0, 1.2f, 0));
    EXPECT_LT(count(frame, pad, 30, stationCyan), 20) << "hidden in the Buy stage";
    EXPECT_LT(count(frame, kiosk, 20, stationCyan), 20) << "hidden in the Buy stage";

    // Buying a machine in the Buy stage opens the second stage; its focus refreshes the gates.
    GlobalVariables::instance->progress1 = true;
    UnlockManager::instance->RefreshProgressMachines();
    for (int i = 0; i < 60; ++i) host.tick(1.0 / 60);
    frame.render(host);
    EXPECT_GT(count(frame, pad, 30, stationCyan), 600) << "the pad at " << pad.x << "," << pad.y;
    EXPECT_GT(count(frame, kiosk, 20, stationCyan), 100)
        << "the kiosk's screen at " << kiosk.x << "," << kiosk.y;
}

TEST(Look, AtThePlateStorageTheOnlyCountIsTheStoragesOwn) {
    OffscreenFrame frame;
    host::Host host(options());
    test_support::writeLateSave(host.saveStore());
    start(host, kGym);
    const host::SceneNode* storage = host.scene().findPath("Gym/BarbellStorage");
    ASSERT_NE(storage, nullptr);
    placeAvatar(host, storage->position());
    for (int i = 0; i < 600 && !PlayerController::instance->isCapacityFull(); ++i) host.tick(1.0 / 60);
    frame.render(host);
    std::vector<std::string> counts;
    for (const host::render::WorldMark& m : frame.list.marks)
        if (!m.text.empty() && m.text.find_first_not_of("0123456789/") == std::string::npos)
            counts.push_back(m.text);
    EXPECT_EQ(counts, std::vector<std::string>{"4/4"});

    // Away from the storage, the count stands by the carried plates again.
    placeAvatar(host, host::vec3(0, 0, -6));
    frame.render(host);
    counts.clear();
    for (const host::render::WorldMark& m : frame.list.marks)
        if (m.text == "4" || m.text == "4/4") counts.push_back(m.text);
    EXPECT_EQ(counts, std::vector<std::string>{"4"});
}

TEST(Look, AWorldLabelKeepsOffTheCashCounter) {
    OffscreenFrame frame;
    host::Host host(options());
    start(host, kGym);
    host::SceneNode* label = host.scene().findPath("Gym/Areas/Area1/PullUpBar/PriceText");
    ASSERT_NE(label, nullptr);
    frame.render(host);
    // The counter: from its icon's left edge to past its digits.
    const host::render::HudItem* icon = nullptr;
    const host::render::HudItem* digits = nullptr;
    for (const host::render::HudItem& item : frame.hud.items) {
        if (item.kind == host::render::HudItem::Kind::Text && item.text == "0") digits = &item;
        if (item.kind == host::render::HudItem::Kind::Panel && !icon && item.center.y > frame.size.y * 0.8f)
            icon = &item;
    }
    ASSERT_TRUE(icon && digits);
    const host::vec2 lo = icon->center - icon->size * 0.5f;
    const host::vec2 hi(digits->center.x + digits->size.y * 1.5f, icon->center.y + icon->size.y * 0.5f);
    // The label moved until it stands on the counter.
    host::vec3 at = label->position();
    const host::vec2 goal = (lo + hi) * 0.5f;
    for (int i = 0; i < 40; ++i) {
        const host::vec2 p = frame.project(at);
        const host::vec2 dx = frame.project(at + host::vec3(0.1f, 0, 0)) - p;
        const host::vec2 dz = frame.project(at + host::vec3(0, 0, 0.1f)) - p;
        at += host::vec3((goal.x - p.x) / dx.x * 0.1f, 0, (goal.y - p.y) / dz.y * 0.1f);
    }
    ASSERT_LT(glm::distance(frame.project(at), goal), 4) << "the label's place projects onto the counter";
    // Drawn away from the frame first, for the counter as it looks alone.
    label->setPosition(at + host::vec3(0, 0, 60));
    frame.render(host);
    const std::vector<unsigned char> alone = frame.pixels;
    const size_t labelsAlone = frame.renderer.labels().size();
    label->setPosition(at);
    frame.render(host);
    EXPECT_EQ(frame.renderer.labels().size(), labelsAlone + 1) << "the label is drawn, off the counter";
    int changed = 0;
    for (int y = static_cast<int>(lo.y); y <= static_cast<int>(hi.y); ++y)
        for (int x = static_cast<int>(lo.x); x <= static_cast<int>(hi.x); ++x) {
            const size_t i =
                (static_cast<size_t>(y) * static_cast<size_t>(frame.size.x) + static_cast<size_t>(x)) * 4;
            for (size_t c = 0; c < 3; ++c) changed += std::abs(frame.pixels[i + c] - alone[i + c]) > 2;
        }
    EXPECT_EQ(changed, 0) << "the counter looks as it does alone";
}

TEST(Look, TheAvatarPayingForAnAreaIsNotUnderItsLabel) {
    OffscreenFrame frame;
    host::Host host(options());
    for (const char* flag :
         {"barbellStorage", "firstVendingServed", "firstPickUp", "firstFill", "firstUnlock", "progress1"})
        host.saveStore().save(flag, true);
    start(host, kGym);
    host::SceneNode* label = host.scene().findPath("Gym/Zone2/PriceText");
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->activeInHierarchy());
    const host::vec3 floor(label->position().x, 0, label->position().z);
    placeAvatar(host, floor);
    frame.render(host);
    const host::vec2 chest = frame.project(floor + host::vec3(0, 1.3f, 0));
    const int shirt = count(frame, chest, 40, shirtOrange);
    const size_t labels = frame.renderer.labels().size();
    // The same frame without the label shows all of the shirt there is.
    label->getComponent<host::UIText>()->text.clear();
    frame.render(host);
    const int bare = count(frame, chest, 40, shirtOrange);
    EXPECT_EQ(frame.renderer.labels().size() + 1, labels) << "the EXPAND label was drawn";
    ASSERT_GT(bare, 300);
    EXPECT_GE(shirt, bare - 10) << "at " << chest.x << "," << chest.y;
}

TEST(Look, NoFrameIsMostlyOneColourAtTheStartOrInABusyLateGym) {
    // The share of a frame that its three commonest colours cover.
    auto commonest = [](const OffscreenFrame& frame) {
        std::unordered_map<uint32_t, size_t> counts;
        for (size_t i = 0; i + 3 < frame.pixels.size(); i += 4)
            ++counts[frame.pixels[i] | frame.pixels[i + 1] << 8 | frame.pixels[i + 2] << 16];
        std::vector<size_t> n;
        for (const auto& [colour, count] : counts) n.push_back(count);
        std::sort(n.rbegin(), n.rend());
        size_t top = 0;
        for (size_t i = 0; i < std::min<size_t>(3, n.size()); ++i) top += n[i];
        return static_cast<float>(top) / static_cast<float>(frame.pixels.size() / 4);
    };
    struct Case {
        const char* where;
        bool late;
        host::vec3 floor;
    };
    const Case cases[] = {
        {"the start", false, {0, 0, -6}},
        {"the first area, late", true, {0, 0, 0}},
        {"the second area, late", true, {0, 0, 16}},
        {"the third area, late", true, {16, 0, 16}},
    };
    for (const Case& c : cases) {
        OffscreenFrame frame;
        ASSERT_EQ(frame.size, host::vec2(720, 1280));
        host::Host host(options());
        if (c.late) {
            test_support::writeLateSave(host.saveStore());
            // Busy: two trainers fill the machines, a cashier serves, customers come and go.
            host.saveStore().save("trainer", 2);
            host.saveStore().save("cashier", true);
        }
        start(host, kGym);
        if (c.late)
            for (int i = 0; i < 40 * 60; ++i) host.tick(1.0 / 60);
        placeAvatar(host, c.floor);
        frame.render(host);
        EXPECT_LE(commonest(frame), 0.60f) << c.where;
    }
}

TEST(Look, AnArrowOutOfTheFrameIsPointedAtFromTheFramesEdge) {
    // Yellow pixels in the band along the frame's edge, and the one farthest to the right and top.
    auto edgeYellow = [](const OffscreenFrame& frame, host::vec2& farthest) {
        int n = 0;
        farthest = host::vec2(-1);
        for (float y = 0; y < frame.size.y; ++y)
            for (float x = 0; x < frame.size.x; ++x) {
                const bool band = x < 100 || y < 100 || x >= frame.size.x - 100 || y >= frame.size.y - 100;
                const host::Color c = frame.at(host::vec2(x, y));
                if (band && c.r > 0.9f && c.g > 0.75f && c.b < 0.35f) {
                    ++n;
                    farthest = glm::max(farthest, host::vec2(x, y));
                }
            }
        return n;
    };
    OffscreenFrame frame;
    host::Host host(options());
    test_support::writeLateSave(host.saveStore());
    start(host, kGym);
    placeAvatar(host, {0, 0, -6});
    frame.render(host);
    host::vec2 far;
    const int before = edgeYellow(frame, far);
    // The deadlift stands far up and to the right of the start.
    ArrowIndicator::instance->Indicate(host.scene().findPath("Gym/Areas/Area3/Deadlift"));
    host.tick(1.0 / 60);
    frame.render(host);
    ASSERT_EQ(frame.list.offscreen.size(), 1u);
    EXPECT_GT(edgeYellow(frame, far) - before, 300) << "an arrowhead at the edge";
    EXPECT_GT(far.x, frame.size.x - 100) << "on the right";
    EXPECT_GT(far.y, frame.size.y / 2) << "in the upper half";
    // In the frame, the chevron itself shows the way and no edge arrow is drawn.
    ArrowIndicator::instance->Indicate(host.scene().findPath("Gym/Areas/Area1/SquatRack"));
    host.tick(1.0 / 60);
    frame.render(host);
    EXPECT_TRUE(frame.list.offscreen.empty());
}
