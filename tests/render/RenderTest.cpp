/*
 * Plays a scene for a few frames, draws it off-screen and judges the result by pixel colours and
 * by the draw list. The order in a test matters: load and tick the host, render, and only then
 * project points or read pixels, because both use what the last render left in the frame. Colours
 * are matched by loose thresholds, not exact values.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "OffscreenFrame.h"
#include "host/files/SceneFile.h"

namespace {

std::string data(const char* name) {
    return std::string(PLATEHOUSE_TEST_DATA) + "/" + name;
}

host::HostOptions options() {
    host::HostOptions o;
    o.assetsDir = PLATEHOUSE_ASSETS_DIR;
    return o;
}

const std::string kGym = std::string(PLATEHOUSE_ASSETS_DIR) + "/scenes/gym.json";

/// Loads `scene`, plays `frames` frames of 1/60 s and draws the last.
void playAndDraw(OffscreenFrame& frame, host::Host& host, const std::string& scene, int frames) {
    host::loadSceneFile(host, scene);
    for (int i = 0; i < frames; ++i) host.tick(1.0 / 60);
    frame.render(host);
}

// Red must lead green by more than 0.2, which rules out greys and white: (0.9, 0.5, 0.2) passes,
// (1, 1, 1) does not.
bool orange(host::Color c) {
    return c.r > 0.6f && c.r > c.g + 0.2f && c.g > c.b;
}
bool shirtBlue(host::Color c) {
    return c.b > 0.45f && c.r < 0.5f && c.b > c.r + 0.25f;
}

}  // namespace

TEST(Render, TheAvatarIsDrawnWhereTheCameraSeesIt) {
    OffscreenFrame frame;
    host::Host host(options());
    playAndDraw(frame, host, kGym, 30);
    host::SceneNode* player = host.scene().findWithTag("Player");
    ASSERT_NE(player, nullptr);
    // Counts orange pixels in a square of 61 by 61, 3721 in all. Points beyond the window read as
    // black, so they add nothing.
    auto shirt = [&](host::vec2 around) {
        int n = 0;
        for (int dy = -30; dy <= 30; ++dy)
            for (int dx = -30; dx <= 30; ++dx) n += orange(frame.at(around + host::vec2(dx, dy)));
        return n;
    };
    const host::vec2 chest = frame.project(player->position() + host::vec3(0, 0.3f, 0));
    EXPECT_GT(shirt(chest), 200) << "at " << chest.x << "," << chest.y;
    // Well beside the avatar is floor, not shirt.
    EXPECT_EQ(shirt(chest + host::vec2(200, 0)), 0);
}

TEST(Render, FatAndSkinnyBodiesDifferInWidth) {
    OffscreenFrame frame;
    host::Host host(options());
    playAndDraw(frame, host, data("render_bodies.json"), 2);
    // Counts blue pixels along a single row 221 pixels long, at chest height.
    auto width = [&](const char* name) {
        const host::SceneNode* n = host.scene().findPath(name);
        const host::vec2 chest = frame.project(n->position() + host::vec3(0, 1.2f, 0));
        int count = 0;
        for (int dx = -110; dx <= 110; ++dx) count += shirtBlue(frame.at(chest + host::vec2(dx, 0)));
        return count;
    };
    const int fat = width("Fat"), skinny = width("Skinny");
    // Rules out a ratio of two empty counts. The one below uses whole numbers: a skinny width of
    // 41 asks for a fat one above 61.
    EXPECT_GT(skinny, 10);
    EXPECT_GT(fat, skinny * 3 / 2) << "fat " << fat << " px, skinny " << skinny << " px";
}

TEST(Render, ALockedMachineShowsItsPriceAndAnOpenOneDoesNot) {
    OffscreenFrame frame;
    host::Host host(options());
    playAndDraw(frame, host, kGym, 5);
    const auto& marks = frame.list.marks;
    auto label = std::find_if(marks.begin(), marks.end(), [](const auto& m) { return m.text == "30$"; });
    ASSERT_NE(label, marks.end());
    // The label's dark backing is drawn over the floor beside its text.
    const host::Color c = frame.at(label->screen + host::vec2(0, 14));
    // Either colour passes, as the probed pixel may fall on the backing or on a letter.
    const bool dark = c.r < 0.45f && c.g<0.45f, white = c.r> 0.9f && c.g > 0.9f && c.b > 0.9f;
    EXPECT_TRUE(dark || white);
    EXPECT_TRUE(std::none_of(marks.begin(), marks.end(), [](const auto& m) { return m.text == "0$"; }));
}

TEST(Render, HiddenNodesVanish) {
    OffscreenFrame frame;
    host::Host host(options());
    playAndDraw(frame, host, data("render_bodies.json"), 1);
    // Copied out before the second render, which fills the same list again.
    const size_t shown = frame.list.instanceCount();
    host.scene().findPath("Fat")->setActive(false);
    frame.render(host);
    EXPECT_LT(frame.list.instanceCount(), shown);
    EXPECT_FALSE(shirtBlue(frame.at(frame.project(host::vec3(-0.8f, 1.2f, 0)))));
}
