/*
 * Checks how a HUD designed for one reference screen is carried over to windows of other sizes and
 * shapes, which button a tap picks, and where a label tied to a place in the world may be drawn.
 * Three tests build a small node tree, let the layout fill a frame, and then read its items or
 * search it for a tap; the layout has to run first, because the search sees only the frame. The
 * other two pass plain numbers straight to the placing functions. Positions are centres in pixels,
 * with y growing upwards from the bottom-left corner.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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
    // In the wider window the height sets the scale to 1, so the point keeps its 1080 - 960 = 120
    // px to the right edge and lands at 1440 - 120 = 1320.
    const Case cases[] = {
        {{960, 1820}, {1080, 1920}, {960, 1820}},     // same screen: unchanged
        {{960, 1820}, {720, 1280}, {640, 1213.33f}},  // smaller, same shape: scaled
        {{960, 1820}, {1440, 1920}, {1320, 1820}},    // wider: stays 120 px from the right edge
        {{540, 960}, {1440, 1920}, {720, 960}},       // middle stays in the middle
        {{100, 100}, {1440, 2400}, {125, 125}},       // bottom-left: scaled from its corner
    };
    for (const Case& c : cases) {
        // The smaller ratio keeps the whole design inside the window: for 1440 x 2400 it is
        // min(1.333, 1.25) = 1.25, which puts 100 at 125.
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
    // The button is centred at (540, 960 - 100) in the design and the scale is 720 / 1080, so it
    // is drawn around (360, 573.3).
    const auto* hit = HudLayout::hit(frame, vec2(360, 860 * 720.0f / 1080));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->button.get(), &enabled);
    hit->button->click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(HudLayout::hit(frame, vec2(20, 20)), nullptr);

    ASSERT_EQ(frame.buttons.size(), 2u);
    // Panels come in the order the buttons were created: first the one on sale, then the locked
    // one. The colours are copied, so they outlive the second layout below.
    std::vector<host::Color> panels;
    for (const HudItem& item : frame.items)
        if (item.kind == HudItem::Kind::Panel) panels.push_back(item.color);
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_NE(panels[0], panels[1]);
    // Grey, not the buying colour.
    EXPECT_NEAR(panels[1].r, panels[1].g, 0.05f);
    // Its price reads at 4.5:1 or better (the contrast of text on its backing, WCAG's measure).
    auto luminance = [](host::Color c) {
        auto channel = [](float v) {
            return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
        };
        return 0.2126f * channel(c.r) + 0.7152f * channel(c.g) + 0.0722f * channel(c.b);
    };
    host::SceneNode& price = h.scene().createNode("Price", &locked);
    price.addComponent<host::UIText>().text = "$30";
    // The new node appears only after another layout. The pointer found next leads into
    // frame.items, so the frame must not be laid out again while it is in use.
    HudLayout::layout(h.scene(), vec2(1080, 1920), vec2(720, 1280), frame);
    const HudItem* text = nullptr;
    for (const HudItem& item : frame.items)
        if (item.kind == HudItem::Kind::Text && item.text == "$30") text = &item;
    ASSERT_NE(text, nullptr);
    EXPECT_FLOAT_EQ(text->color.a, 1) << "drawn whole, not faded into the grey";
    // Sorted first, since the ratio is lighter over darker, whichever of the two is the text. The
    // luminance ignores alpha, so the result holds only while both colours are opaque.
    const float lighter = std::max(luminance(text->color), luminance(panels[1]));
    const float darker = std::min(luminance(text->color), luminance(panels[1]));
    EXPECT_GE((lighter + 0.05f) / (darker + 0.05f), 4.5f);
    EXPECT_FLOAT_EQ(panels[1].a, 1);
}

TEST(HudLayout, SafeInsetsKeepTheGroupsAndThePauseButtonClearOfANotch) {
    host::Host h;
    host::SceneNode& hud = h.scene().createNode("HUD");
    hud.addComponent<host::UIRect>().size = vec2(1080, 1920);
    // The cash counter's corner: top left.
    host::SceneNode& cash = h.scene().createNode("Cash", &hud);
    cash.setLocalPosition({100, 1820, 0});
    cash.addComponent<host::UIRect>().size = vec2(120, 60);
    const vec2 window(1688, 780);
    // The insets are given as left, right, top, bottom; low and high bound the area in which each
    // item must stay.
    const struct {
        host::render::SafeInsets safe;
        vec2 low, high;
    } cases[] = {
        {{}, {0, 0}, window},
        {{94, 0, 0, 42}, {94, 42}, window},  // a notch on the left, a home bar below
        {{0, 94, 60, 0}, {0, 0}, window - vec2(94, 60)},
    };
    for (const auto& c : cases) {
        host::render::HudFrame frame;
        HudLayout::layout(h.scene(), vec2(1080, 1920), window, frame, c.safe);
        ASSERT_FALSE(frame.items.empty());
        HudLayout::addPauseButton(frame);
        for (const HudItem& item : frame.items) {
            const vec2 low = item.center - item.size * 0.5f, high = item.center + item.size * 0.5f;
            EXPECT_GE(low.x, c.low.x - 0.01f) << c.safe.left;
            EXPECT_GE(low.y, c.low.y - 0.01f) << c.safe.bottom;
            EXPECT_LE(high.x, c.high.x + 0.01f) << c.safe.right;
            EXPECT_LE(high.y, c.high.y + 0.01f) << c.safe.top;
        }
        // The counter hugs the corner of the safe area.
        EXPECT_NEAR(frame.items.front().center.x, c.low.x + 100 * frame.scale, 0.5f);
        // The counter was designed 1920 - 1820 = 100 below the top, and that distance is scaled
        // and measured from the safe edge. The pause button is added after the layout, so the
        // counter is still the first item.
        EXPECT_NEAR(frame.items.front().center.y, c.high.y - 100 * frame.scale, 0.5f);
    }
}

TEST(HudLayout, ASmallButtonTakesTapsOverAFingertipAndTheDrawnNeighbourWins) {
    host::Host h;
    host::SceneNode& hud = h.scene().createNode("HUD");
    hud.addComponent<host::UIRect>().size = vec2(1080, 1920);
    host::SceneNode& menu = h.scene().createNode("Menu", &hud);
    menu.setLocalPosition({540, 960, 0});
    host::SceneNode* rows[2];
    for (int i = 0; i < 2; ++i) {
        rows[i] = &h.scene().createNode("Row", &menu);
        rows[i]->setLocalPosition({0, i * 70.0f, 0});
        rows[i]->addComponent<host::UIRect>().size = vec2(200, 60);
        rows[i]->addComponent<host::UIButton>();
    }
    host::render::HudFrame frame;
    frame.leastTap = 88;
    HudLayout::layout(h.scene(), vec2(1080, 1920), vec2(1080, 1920), frame);
    EXPECT_EQ(frame.leastTap, 88) << "kept across layouts";
    const auto at = [&](float y) {
        const auto* b = HudLayout::hit(frame, vec2(540, 960 + y));
        return b ? &b->button->node() : nullptr;
    };
    // The rows are drawn from -30 to 30 and from 40 to 100, but a least tap size of 88 widens them
    // to -44..44 and 26..114. So -45 misses, 28 lies in both tap areas and goes to the row drawn
    // there, and 110 still reaches the upper row.
    EXPECT_EQ(at(-40), rows[0]) << "within a fingertip below the lower row";
    EXPECT_EQ(at(-45), nullptr);
    EXPECT_EQ(at(28), rows[0]) << "drawn there; the upper row's tap area reaches it too";
    EXPECT_EQ(at(45), rows[1]);
    EXPECT_EQ(at(110), rows[1]);
}

TEST(HudLayout, AWorldLabelStandsInsideTheWindowOffTheHudAndNeverOverTheAvatar) {
    using host::render::ScreenRect;
    const vec2 window(720, 1280), box(100, 50);
    constexpr float kMargin = 6;
    const ScreenRect counter{{100, 1215}, {140, 45}};
    const ScreenRect menu{{360, 640}, {600, 800}};
    const ScreenRect avatar{{360, 600}, {90, 160}};
    const ScreenRect avatarAtTop{{360, 1200}, {90, 160}};
    struct Case {
        const char* what;
        vec2 at;
        std::vector<ScreenRect> hud;
        const ScreenRect* avatar;
        bool drawn;
        vec2 expected;
    };
    // Each expected place leaves the margin of 6 plus half the label. At the right edge that is
    // 720 - 6 - 50 = 664; below the counter 1215 - 22.5 - 6 - 25 = 1161.5; above the avatar 600 +
    // 80 + 6 + 25 = 711. The avatar by the top edge reaches 1280 and leaves no room above, so the
    // label goes to 1200 - 80 - 6 - 25 = 1089.
    const Case cases[] = {
        {"where nothing is", {300, 300}, {counter}, &avatar, true, {300, 300}},
        {"half out of the frame: whole at its edge", {700, 300}, {}, nullptr, true, {664, 300}},
        {"wholly out of the frame", {900, 300}, {}, nullptr, false, {}},
        {"on the cash counter: just below it", {100, 1215}, {counter}, nullptr, true, {100, 1161.5f}},
        {"under the open menu", {360, 640}, {menu}, nullptr, false, {}},
        {"on the avatar: lifted above it", {360, 620}, {}, &avatar, true, {360, 711}},
        {"on an avatar by the top edge: below it", {360, 1200}, {}, &avatarAtTop, true, {360, 1089}},
    };
    for (const Case& c : cases) {
        vec2 out(-1);
        EXPECT_EQ(HudLayout::placeLabel(c.at, box, window, kMargin, c.hud, c.avatar, out), c.drawn) << c.what;
        // A label that is not drawn has no place to compare, so out is read only after a true
        // answer.
        if (!c.drawn) continue;
        EXPECT_NEAR(out.x, c.expected.x, 0.5f) << c.what;
        EXPECT_NEAR(out.y, c.expected.y, 0.5f) << c.what;
    }
}
