#include "host/render/HudLayout.h"

#include <algorithm>
#include <cmath>

#include "host/devices/Material.h"
#include "host/devices/Shape.h"

namespace host::render {
namespace {

const Color kPanelColor{1, 1, 1, 1};
const Color kButtonColor{0.2f, 0.72f, 0.35f, 1};
/// Dark enough that the white price on a button the wallet cannot pay for reads at over 5:1.
const Color kDisabledColor{0.4f, 0.42f, 0.45f, 1};
const Color kTrackColor{0.82f, 0.84f, 0.87f, 1};
const Color kSliderColor{0.98f, 0.7f, 0.15f, 1};
const Color kImageColor{0.3f, 0.75f, 0.35f, 1};
const Color kDarkText{0.16f, 0.18f, 0.22f, 1};
const Color kLightText{1, 1, 1, 1};
/// The pause button's disc: dark, seen on the pale floor and on the walls.
const Color kPauseColor{0.1f, 0.12f, 0.16f, 0.55f};
constexpr vec2 kDefaultImage{72, 72};
constexpr vec2 kDefaultButton{220, 84};
constexpr vec2 kDefaultSlider{420, 22};
/// A third of the reference screen decides whether a group hugs an edge or the middle.
constexpr float kEdgeBand = 1.0f / 3;

/// The window less its safe insets; the whole window where the insets leave too little.
vec2 safeArea(vec2 window, const SafeInsets& safe) {
    const vec2 area(window.x - std::max(safe.left, 0.0f) - std::max(safe.right, 0.0f),
                    window.y - std::max(safe.top, 0.0f) - std::max(safe.bottom, 0.0f));
    return area.x > window.x * 0.5f && area.y > window.y * 0.5f ? area : window;
}

struct Walker {
    vec2 reference, window, origin;
    float scale;
    HudFrame& out;

    // The vector's w is 0, so the node's position drops out and its scale remains: a 100 by 50
    // rectangle on an unrotated node scaled by 2, at a window scale of 0.5, stays 100 by 50. A
    // rectangle with a side of zero or less gives way to the fallback.
    vec2 sizeOf(const SceneNode& n, vec2 fallback) const {
        const UIRect* r = n.getComponent<UIRect>();
        const vec2 base = r && r->size.x > 0 && r->size.y > 0 ? r->size : fallback;
        const vec3 s = n.worldMatrix() * glm::vec4(1, 1, 0, 0);
        return base * vec2(std::abs(s.x), std::abs(s.y)) * scale;
    }

    void visit(const SceneNode& n, vec2 anchor, bool lightText, float alpha, bool fixed) {
        const vec2 center = origin + HudLayout::place(vec2(n.position()), anchor, reference, window, scale);
        const Renderer* tint = n.getComponent<Renderer>();
        const UIRect* rect = n.getComponent<UIRect>();
        const UIButton* button = n.getComponent<UIButton>();
        // Full-screen containers only group; smaller rectangles are panels.
        const bool panel = rect && !button && rect->size.x > 0 && rect->size.y > 0 &&
                           (rect->size.x < reference.x || rect->size.y < reference.y);
        // What a full-screen container holds moves across the whole screen (the flying cash).
        if (rect && !button && rect->size.x >= reference.x && rect->size.y >= reference.y) fixed = false;
        const size_t firstItem = out.items.size();
        auto faded = [alpha](Color c) { return Color{c.r, c.g, c.b, c.a * alpha}; };
        if (panel)
            out.items.push_back({HudItem::Kind::Panel,
                                 center,
                                 sizeOf(n, {}),
                                 faded(tint ? tint->color : kPanelColor),
                                 1,
                                 {}});
        if (const UISlider* slider = n.getComponent<UISlider>()) {
            const float span = slider->maxValue - slider->minValue;
            const float f =
                span > 0 ? std::clamp((slider->value() - slider->minValue) / span, 0.0f, 1.0f) : 0;
            const vec2 size = kDefaultSlider * scale;
            // A slider on a row panel runs along the panel's lower edge, below the row's text.
            const vec2 at = panel ? center + vec2(0, -sizeOf(n, {}).y * 0.5f + size.y) : center;
            out.items.push_back({HudItem::Kind::Panel, at, size, faded(kTrackColor), 1, {}});
            out.items.push_back({HudItem::Kind::Panel, at, size, faded(kSliderColor), f, {}});
        }
        if (const UIImage* image = n.getComponent<UIImage>()) {
            const Shape* shape = n.getComponent<Shape>();
            const bool round =
                shape && (shape->kind == Shape::Kind::Disc || shape->kind == Shape::Kind::Sphere ||
                          shape->kind == Shape::Kind::Cylinder);
            out.items.push_back({round ? HudItem::Kind::Disc : HudItem::Kind::Panel,
                                 center,
                                 sizeOf(n, kDefaultImage),
                                 faded(tint ? tint->color : kImageColor),
                                 image->fillAmount(),
                                 {}});
        }
        bool onButton = lightText || n.getComponent<UIImage>() != nullptr;
        if (button) {
            const vec2 size = sizeOf(n, kDefaultButton);
            const bool enabled = button->interactable;
            out.items.push_back({HudItem::Kind::Panel,
                                 center,
                                 size,
                                 faded(enabled ? (tint ? tint->color : kButtonColor) : kDisabledColor),
                                 1,
                                 {}});
            out.buttons.push_back({center, size, Ref<UIButton>(const_cast<UIButton*>(button))});
            onButton = true;
        }
        if (const UIText* text = n.getComponent<UIText>(); text && !text->text.empty()) {
            const vec3 s = n.worldMatrix() * glm::vec4(0, 1, 0, 0);
            const float height =
                (rect && rect->size.y > 0 ? std::min(rect->size.y, HudLayout::kDefaultTextHeight * 2)
                                          : HudLayout::kDefaultTextHeight) *
                std::abs(s.y) * scale;
            // Light on buttons and icons, dark on panels and over the floor.
            const Color c = onButton ? kLightText : kDarkText;
            const float anchorX = text->align == UIText::Align::Left    ? 0.0f
                                  : text->align == UIText::Align::Right ? 1.0f
                                                                        : 0.5f;
            out.items.push_back({HudItem::Kind::Text, center, vec2(0, height),
                                 faded(tint && !panel ? tint->color : c), 1, text->text, anchorX,
                                 faded(text->backing)});
        }
        for (size_t i = firstItem; i < out.items.size(); ++i) out.items[i].keepsLabelsOff = fixed;
        for (const SceneNode* child : n.children())
            if (child->activeSelf()) visit(*child, anchor, onButton, alpha, fixed);
    }
};

}  // namespace

bool HudButton::contains(vec2 p, float least) const {
    const vec2 half = glm::max(size, vec2(least)) * 0.5f;
    return std::abs(p.x - center.x) <= half.x && std::abs(p.y - center.y) <= half.y;
}

bool ScreenRect::overlaps(const ScreenRect& other) const {
    const vec2 reach = (size + other.size) * 0.5f;
    return std::abs(center.x - other.center.x) < reach.x && std::abs(center.y - other.center.y) < reach.y;
}

bool HudLayout::placeLabel(vec2 at, vec2 box, vec2 window, float margin, const std::vector<ScreenRect>& hud,
                           const ScreenRect* avatar, vec2& out) {
    const vec2 lo = box * 0.5f + margin, hi = window - box * 0.5f - margin;
    const auto inWindow = [&](vec2 p) { return glm::clamp(p, glm::min(lo, hi), glm::max(lo, hi)); };
    // A label half out of the frame is drawn whole at its edge; one wholly out is not drawn.
    const vec2 first = inWindow(at);
    if (glm::any(glm::greaterThan(glm::abs(first - at), box))) return false;
    // Out of each HUD rectangle it meets the shortest way that stays in the window, to beside it
    // rather than far off.
    const auto offHud = [&](vec2& p) {
        for (size_t round = 0; round <= hud.size(); ++round) {
            const auto met = std::find_if(hud.begin(), hud.end(), [&](const ScreenRect& r) {
                return r.overlaps({p, box});
            });
            if (met == hud.end()) return true;
            const vec2 reach = (met->size + box) * 0.5f + margin;
            const vec2 ways[] = {{met->center.x - reach.x - p.x, 0},
                                 {met->center.x + reach.x - p.x, 0},
                                 {0, met->center.y - reach.y - p.y},
                                 {0, met->center.y + reach.y - p.y}};
            // No further than across a label's size and a small element's: a label under a big
            // panel (the open menu) is not shown far from its place.
            const vec2 limit = box + glm::min(met->size, box) + margin;
            float shortest = INFINITY;
            vec2 best = p;
            for (const vec2 way : ways) {
                const float length = std::abs(way.x) + std::abs(way.y);
                const vec2 moved = inWindow(p + way);
                if (length >= shortest || std::abs(way.x) > limit.x || std::abs(way.y) > limit.y ||
                    met->overlaps({moved, box}))
                    continue;
                shortest = length;
                best = moved;
            }
            if (shortest == INFINITY) return false;
            p = best;
        }
        return false;
    };
    vec2 candidates[] = {first, first};
    size_t count = 1;
    if (avatar && avatar->overlaps({first, box})) {
        const float half = avatar->size.y * 0.5f + box.y * 0.5f + margin;
        candidates[0].y = avatar->center.y + half;
        candidates[1].y = avatar->center.y - half;
        count = 2;
    }
    for (size_t i = 0; i < count; ++i) {
        vec2 p = inWindow(candidates[i]);
        if (!offHud(p) || (avatar && avatar->overlaps({p, box}))) continue;
        out = p;
        return true;
    }
    return false;
}

// Across a width of 1200, points below 400 get 0, points above 800 get 1 and those between get
// 0.5.
vec2 HudLayout::anchorOf(vec2 point, vec2 reference) {
    auto axis = [](float v, float extent) {
        if (v < extent * kEdgeBand) return 0.0f;
        if (v > extent * (1 - kEdgeBand)) return 1.0f;
        return 0.5f;
    };
    return {axis(point.x, reference.x), axis(point.y, reference.y)};
}

// The smaller ratio wins so that both sides fit: 1000 by 2000 in a window of 500 by 1500 gives
// 0.5. A reference without area gives 1.
float HudLayout::scaleOf(vec2 reference, vec2 window) {
    return reference.x > 0 && reference.y > 0 ? std::min(window.x / reference.x, window.y / reference.y) : 1;
}

float HudLayout::scaleOf(vec2 reference, vec2 window, const SafeInsets& safe) {
    return scaleOf(reference, safeArea(window, safe));
}

// Keeps the scaled distance to the anchor: with anchor 1, reference width 1000, window width 800
// and scale 0.5, a point at 900 lands at 800 - 50 = 750.
vec2 HudLayout::place(vec2 point, vec2 anchor, vec2 reference, vec2 window, float scale) {
    return anchor * window + (point - anchor * reference) * scale;
}

void HudLayout::layout(const Scene& scene, vec2 reference, vec2 window, HudFrame& out,
                       const SafeInsets& safe) {
    out.items.clear();
    out.buttons.clear();
    out.area = safeArea(window, safe);
    out.origin = out.area == window ? vec2(0) : glm::max(vec2(safe.left, safe.bottom), vec2(0));
    out.scale = scaleOf(reference, out.area);
    Walker w{reference, out.area, out.origin, out.scale, out};
    // The HUD root is the topmost node with a rectangle; each group under it keeps to the edge it
    // was designed near. Rectangles are few, so they are found from their own list rather than by
    // walking the whole scene.
    scene.forEachLive<UIRect>([&](const UIRect& rect) {
        const SceneNode& n = rect.node();
        for (const SceneNode* up = n.parent(); up; up = up->parent())
            if (up->getComponent<UIRect>()) return;
        for (const SceneNode* group : n.children())
            if (group->activeSelf())
                w.visit(*group, anchorOf(vec2(group->position()), reference), false, 1, true);
    });
}

HudButton HudLayout::pauseButton(const HudFrame& frame) {
    // Its tap area, however small the HUD is drawn, stays inside the HUD's part of the window.
    const vec2 topRight = frame.origin + frame.area;
    const float inset = std::max(kPauseInset * frame.scale, frame.leastTap * 0.5f);
    return {topRight - vec2(inset), vec2(kPauseSize * frame.scale), {}};
}

void HudLayout::addPauseButton(HudFrame& frame) {
    const HudButton b = pauseButton(frame);
    const vec2 bar = vec2(0.13f, 0.42f) * b.size.x;
    frame.items.push_back({HudItem::Kind::Disc, b.center, b.size, kPauseColor, 1, {}});
    for (const float side : {-1.0f, 1.0f})
        frame.items.push_back(
            {HudItem::Kind::Panel, b.center + vec2(side * 0.14f * b.size.x, 0), bar, kLightText, 1, {}});
}

const HudButton* HudLayout::hit(const HudFrame& frame, vec2 p) {
    for (const float least : {0.0f, frame.leastTap})
        for (auto it = frame.buttons.rbegin(); it != frame.buttons.rend(); ++it)
            if (it->contains(p, least) && it->button) return &*it;
    return nullptr;
}

}  // namespace host::render
