#include "host/platform/IconArt.h"

#include <algorithm>
#include <cmath>

#include "host/Math.h"

namespace host::platform {
namespace {

using glm::vec4;

/// A rounded box on the unit square (y down): centre, half size, corner radius, colour.
struct Box {
    vec2 center, half;
    float radius;
    vec4 color;
};

constexpr vec4 kTileTop{0.20f, 0.53f, 0.93f, 1};
constexpr vec4 kTileBottom{0.09f, 0.29f, 0.62f, 1};
constexpr vec4 kSteel{0.86f, 0.88f, 0.91f, 1};
constexpr vec4 kCollar{0.55f, 0.58f, 0.63f, 1};
constexpr vec4 kRed{0.91f, 0.28f, 0.23f, 1};
constexpr vec4 kYellow{0.97f, 0.76f, 0.18f, 1};
constexpr vec4 kShadow{0, 0, 0, 0.22f};

/// The tile, then the parts of the barbell back to front (mirrored left and right).
constexpr Box kTile{{0.5f, 0.5f}, {0.44f, 0.44f}, 0.19f, kTileTop};
constexpr Box kParts[] = {
    {{0.5f, 0.535f}, {0.37f, 0.035f}, 0.03f, kShadow},  // the bar's shadow
    {{0.5f, 0.5f}, {0.37f, 0.022f}, 0.02f, kSteel},     // the bar
    {{0.31f, 0.5f}, {0.045f, 0.23f}, 0.035f, kRed},     // big plates
    {{0.69f, 0.5f}, {0.045f, 0.23f}, 0.035f, kRed},
    {{0.225f, 0.5f}, {0.035f, 0.16f}, 0.03f, kYellow},  // small plates
    {{0.775f, 0.5f}, {0.035f, 0.16f}, 0.03f, kYellow},
    {{0.375f, 0.5f}, {0.016f, 0.06f}, 0.01f, kCollar},  // collars
    {{0.625f, 0.5f}, {0.016f, 0.06f}, 0.01f, kCollar},
};

/// Signed distance from `p` to the rounded box (negative inside).
float distance(const Box& b, vec2 p) {
    const vec2 q = glm::abs(p - b.center) - b.half + vec2(b.radius);
    return glm::length(glm::max(q, vec2(0))) + std::min(std::max(q.x, q.y), 0.0f) - b.radius;
}

/// `over` laid on `under` with its own alpha times `coverage`.
vec4 blend(vec4 under, vec4 over, float coverage) {
    const float a = over.w * coverage;
    const float outA = a + under.w * (1 - a);
    if (outA <= 0) return vec4(0);
    const vec3 rgb = (vec3(over) * a + vec3(under) * under.w * (1 - a)) / outA;
    return vec4(rgb, outA);
}

}  // namespace

std::vector<uint8_t> IconArt::pixels(int size, bool maskable) {
    std::vector<uint8_t> out(static_cast<size_t>(size) * size * 4);
    // A maskable icon draws the art smaller, in the unit square of its safe zone.
    const float zoom = maskable ? kMaskableSafeZone / (2 * kTile.half.x) : 1.0f;
    const float pixel = 1.0f / static_cast<float>(size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const vec2 at((static_cast<float>(x) + 0.5f) * pixel, (static_cast<float>(y) + 0.5f) * pixel);
            const vec2 p = vec2(0.5f) + (at - vec2(0.5f)) / zoom;
            // Edges a pixel wide are blended, so small sizes stay smooth.
            auto coverage = [&](const Box& b) {
                return std::clamp(0.5f - distance(b, p) * zoom / pixel, 0.0f, 1.0f);
            };
            Box tile = kTile;
            tile.color = glm::mix(kTileTop, kTileBottom, at.y);
            vec4 c = maskable ? tile.color : blend(vec4(0), tile.color, coverage(tile));
            for (const Box& part : kParts) c = blend(c, part.color, coverage(part));
            uint8_t* px = &out[(static_cast<size_t>(y) * size + x) * 4];
            for (int i = 0; i < 4; ++i)
                px[i] = static_cast<uint8_t>(std::lround(std::clamp(c[i], 0.0f, 1.0f) * 255));
        }
    return out;
}

}  // namespace host::platform
