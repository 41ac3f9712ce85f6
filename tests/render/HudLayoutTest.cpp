/*
 * Checks how HUD elements designed for a 1080 by 1920 screen are carried over to windows of other
 * sizes and shapes. The first test feeds single points through anchorOf and place. The second
 * builds a small menu, lays it out into a HudFrame and then reads that frame, both for hit testing
 * and for the panels to be drawn.
 */
#include <gtest/gtest.h>

#include "host/Host.h"
#include "host/render/HudLayout.h"

using host::vec2;
using host::render::HudItem;
using host::render::HudLayout;

TEST(HudLayout, GroupsKeepToTheEdgeTheyWereDesignedNear) {
    const vec2 reference(1080, 1920);
    struct Case {
        vec2 point, window, expected;
    };
    const Case cases[] = {
        {{960, 1820}, {1080, 1920}, {960, 1820}},     // same screen: unchanged
        {{960, 1820}, {720, 1280}, {640, 1213.33f}},  // smaller, same shape: scaled
        {{960, 1820}, {1440, 1920}, {1320, 1820}},    // wider: stays 120 px from the right edge
        {{540, 960}, {1440, 1920}, {720, 960}},       // middle stays in the middle
        {{100, 100}, {1440, 2400}, {125, 125}},       // bottom-left: scaled from its corner
    };
    for (const Case& c : cases) {
        // The smaller ratio makes the whole design fit. For 1440 by 2400 the ratios are 1.33 and
        // 1.25, so 1.25 is used and a point 100 from the corner lands at 125.
        const float scale = std::min(c.window.x / reference.x, c.window.y / reference.y);
        const vec2 p =
            HudLayout::place(c.point, HudLayout::anchorOf(c.point, reference), reference, c.window, scale);
        EXPECT_NEAR(p.x, c.expected.x, 0.5f) << c.point.x << "," << c.point.y;
        EXPECT_NEAR(p.y, c.expected.y, 0.5f) << c.point.x << "," << c.point.y;
    }
}

TEST(HudLayout, AButtonIsHitAtItsPlaceAndADisabledOneLooksDisabled) {
    host::Host h;
    host::SceneNode& hud = h.scene().createNode("HUD");
    hud.addComponent<host::UIRect>().size = vec2(1080, 1920);
    host::SceneNode& menu = h.scene().createNode("Menu", &hud);
    menu.setLocalPosition({540, 960, 0});
    host::SceneNode& buy = h.scene().createNode("Buy", &menu);
    buy.setLocalPosition({0, -100, 0});
    buy.addComponent<host::UIRect>().size = vec2(200, 80);
    auto& enabled = buy.addComponent<host::UIButton>();
    host::SceneNode& locked = h.scene().createNode("Locked", &menu);
    locked.setLocalPosition({0, 100, 0});
    locked.addComponent<host::UIRect>().size = vec2(200, 80);
    locked.addComponent<host::UIButton>().interactable = false;
    int clicks = 0;
    enabled.addListener([&] { ++clicks; });

    host::render::HudFrame frame;
    HudLayout::layout(h.scene(), vec2(1080, 1920), vec2(720, 1280), frame);
    // The button sits at 960 - 100 = 860 in design units, and the window is two thirds of the
    // design, so its centre is at (360, 573.3).
    const auto* hit = HudLayout::hit(frame, vec2(360, 860 * 720.0f / 1080));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->button.get(), &enabled);
    hit->button->click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(HudLayout::hit(frame, vec2(20, 20)), nullptr);

    // The locked button is laid out too; being disabled changes its look, not its presence.
    ASSERT_EQ(frame.buttons.size(), 2u);
    std::vector<host::Color> panels;
    // Panels come in the order of the nodes, so index 0 is the buying button and index 1 the
    // locked one.
    for (const HudItem& item : frame.items)
        if (item.kind == HudItem::Kind::Panel) panels.push_back(item.color);
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_NE(panels[0], panels[1]);
    // Grey, not the buying colour.
    EXPECT_NEAR(panels[1].r, panels[1].g, 0.05f);
}
