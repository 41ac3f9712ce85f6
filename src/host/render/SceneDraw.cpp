#include "host/render/SceneDraw.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_access.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "host/physics/Physics.h"

namespace host::render {
namespace {

constexpr float kNearPlane = 0.3f;
constexpr float kFarPlane = 250;
/// A shadow reaches a little past the shape that casts it.
constexpr float kBlobSpread = 1.3f;
constexpr int kBurstParticles = 14;
constexpr float kBurstSpeed = 3.2f;
constexpr float kBurstGravity = -6;
constexpr float kParticleSize = 0.14f;
const Color kBurstColor{1, 0.85f, 0.25f, 1};
/// Frames an animation clock or a particle count is kept after its component was last seen.
constexpr uint64_t kForgetFrames = 2;
/// Frames in which what is shown is the gym as loaded, not something that appears in play.
constexpr uint64_t kSettleFrames = 2;
/// How far past its size a node that appears springs (the back-out curve's constant).
constexpr float kOvershoot = 1.70158f;

/// A small repeatable hash, so a burst's particles fly the same way every frame.
float hash01(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    // The low 24 bits over 2 to the 24th fit a float exactly, so the result is at least 0 and
    // stays below 1.
    return static_cast<float>(x & 0xffffff) / static_cast<float>(0x1000000);
}

Color times(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

}  // namespace

void DrawList::clear() {
    for (auto& s : solids) s.clear();
    blobs.clear();
    marks.clear();
    offscreen.clear();
}

size_t DrawList::instanceCount() const {
    size_t n = 0;
    for (const auto& s : solids) n += s.size();
    return n;
}

void SceneDraw::cameraMatrices(const Camera& camera, float aspect, glm::mat4& view, glm::mat4& projection) {
    const SceneNode& n = camera.node();
    // The game's camera frame has +Z forward and +X right; GL's looks down -Z, so Z flips.
    view = glm::scale(glm::mat4(1), vec3(1, 1, -1)) * glm::mat4_cast(glm::inverse(n.rotation())) *
           glm::translate(glm::mat4(1), -n.position());
    projection = glm::perspective(glm::radians(camera.fieldOfViewAt(aspect)), aspect, kNearPlane, kFarPlane);
}

// Returns window pixels and, in z, the distance ahead of the camera. Behind the camera z is not
// positive and x and y mean nothing, so callers test z first; the floor on w only keeps the
// division finite.
vec3 SceneDraw::project(const DrawList& list, vec2 size, vec3 world) {
    const glm::vec4 eye = list.view * glm::vec4(world, 1);
    const glm::vec4 clip = list.projection * eye;
    const float w = std::abs(clip.w) < 1e-6f ? 1e-6f : clip.w;
    return {(clip.x / w + 1) * 0.5f * size.x, (clip.y / w + 1) * 0.5f * size.y, -eye.z};
}

bool SceneDraw::isScreenRoot(const SceneNode& node) const {
    return node.getComponent<UIRect>() != nullptr;
}

void SceneDraw::collect(Host& host, vec2 size, float dt, DrawList& out) {
    host_ = &host;
    out_ = &out;
    size_ = size;
    ++frame_;
    stepFraction_ = static_cast<float>(glm::clamp(host.stepFraction(), 0.0, 1.0));
    out.clear();
    if (Camera* camera = Camera::main(host.scene())) {
        const float aspect = size.y > 0 ? size.x / size.y : 1;
        // The rig frames the next frames for the window's shape.
        camera->setViewAspect(aspect);
        cameraMatrices(*camera, aspect, out.view, out.projection);
    }
    // The view's six planes (Gribb and Hartmann), each scaled to unit normal length.
    const glm::mat4 m = glm::transpose(out.projection * out.view);
    planes_ = {m[3] + m[0], m[3] - m[0], m[3] + m[1], m[3] - m[1], m[3] + m[2], m[3] - m[2]};
    for (glm::vec4& p : planes_) p /= std::max(glm::length(vec3(p)), 1e-12f);
    const Context root{glm::mat4(1), nullptr, {}, false, Renderer::Layer::World};
    for (SceneNode* node : host.scene().roots())
        if (node->activeSelf()) visit(*node, root, false, dt);
    addBursts(dt);
    addSinking(dt);
    // Nearest first, so hidden surfaces fail the depth test before they are shaded.
    const glm::vec4 depthRow = glm::row(out.view, 2);
    for (auto& solids : out.solids)
        std::sort(solids.begin(), solids.end(), [&depthRow](const Instance& a, const Instance& b) {
            return glm::dot(depthRow, a.model[3]) > glm::dot(depthRow, b.model[3]);
        });
    std::erase_if(animations_, [this](const auto& e) { return e.second.frame + kForgetFrames < frame_; });
    std::erase_if(effects_, [this](const auto& e) { return e.second.frame + kForgetFrames < frame_; });
    std::erase_if(nodes_, [this](const auto& e) { return e.second.frame + kForgetFrames < frame_; });
}

float SceneDraw::appearScale(const SceneNode& node, bool parentAppearing, float dt) {
    NodeSeen& seen = nodes_[&node];
    // Shown since the last frame, under a parent that was already there (the first frames show
    // the gym as it loads, at its size).
    if (seen.frame + 1 < frame_ && !parentAppearing && frame_ > kSettleFrames)
        seen.shownFor = 0;
    else if (seen.shownFor < kAppearTime)
        seen.shownFor = std::min(seen.shownFor + dt, kAppearTime);
    seen.frame = frame_;
    if (seen.shownFor >= kAppearTime) return 1;
    // Back out: up past its size, then settling on it.
    const float t = seen.shownFor / kAppearTime - 1;
    return 1 + t * t * ((kOvershoot + 1) * t + kOvershoot);
}

void SceneDraw::visit(SceneNode& node, const Context& parent, bool parentAppearing, float dt) {
    // One look at the node's components for everything the pass draws of it.
    const Shape* first = nullptr;
    const RigidBody* body = nullptr;
    const Animator* animator = nullptr;
    const SkinnedMesh* mesh = nullptr;
    const Renderer* renderer = nullptr;
    const ParticleEffect* effect = nullptr;
    const UIText* text = nullptr;
    const UIImage* image = nullptr;
    for (const auto& c : node.components()) {
        const Component* p = c.get();
        if (const auto* s = dynamic_cast<const Shape*>(p)) {
            if (!first) first = s;
        } else if (!renderer && (renderer = dynamic_cast<const Renderer*>(p))) {
        } else if (!body && (body = dynamic_cast<const RigidBody*>(p))) {
        } else if (!animator && (animator = dynamic_cast<const Animator*>(p))) {
        } else if (!mesh && (mesh = dynamic_cast<const SkinnedMesh*>(p))) {
        } else if (!effect && (effect = dynamic_cast<const ParticleEffect*>(p))) {
        } else if (!text && (text = dynamic_cast<const UIText*>(p))) {
        } else if (!image) {
            image = dynamic_cast<const UIImage*>(p);
        }
    }
    Context here = parent;
    here.character = parent.character || body != nullptr;
    if (renderer && renderer->layer != Renderer::Layer::World) here.layer = renderer->layer;
    const Shape::Part part = first ? first->part : Shape::Part::None;
    glm::mat4 local = node.localMatrix();
    if (body) {
        // Drawn between the last two physics poses, so 60 Hz frames over 50 Hz steps glide.
        const vec3 drawn = glm::mix(body->previousPose().position, node.position(), stepFraction_);
        local = glm::translate(glm::mat4(1), drawn - node.position()) * local;
    }
    const float appear = appearScale(node, parentAppearing, dt);
    const bool appearing = appear != 1;
    if (appearing) local = local * glm::scale(glm::mat4(1), vec3(std::max(appear, 1e-3f)));
    if (part != Shape::Part::None && parent.animation)
        here.world = parent.world * partPose(part, *parent.animation, node.localPosition()) * local;
    else
        here.world = parent.world * local;

    if (animator) {
        Tracked& t = animations_[animator];
        if (t.frame + 1 < frame_ || t.frame == 0) t.state.time = 0;
        t.state.advance(*animator, dt);
        t.frame = frame_;
        here.animation = &t.state;
    }
    if (mesh) here.body = BodyShape::of(mesh);

    if (first) {
        const size_t before = out_->solids[static_cast<size_t>(Shape::Kind::Box)].size();
        for (const auto& c : node.components())
            if (const auto* s = dynamic_cast<const Shape*>(c.get())) addShape(*s, renderer, here);
        if (renderer && renderer->sinksWhenHidden) {
            // Kept as drawn, to sink from once hidden (its boxes: the walls and dividers it is for).
            Sinking& s = sinking_[&node];
            const auto& boxes = out_->solids[static_cast<size_t>(Shape::Kind::Box)];
            s.drawn.assign(boxes.begin() + static_cast<std::ptrdiff_t>(before), boxes.end());
            s.frame = frame_;
            s.sunkFor = -1;
        }
    }

    if (effect) {
        const auto [entry, fresh] = effects_.try_emplace(effect);
        EffectSeen& seen = entry->second;
        // An effect not seen before (new, or hidden for a while) shows at most its latest play:
        // what it played while hidden is not seen now.
        if (fresh) seen.plays = std::max(0, effect->playCount() - 1);
        for (int i = seen.plays; i < effect->playCount(); ++i)
            bursts_.push_back({vec3(here.world[3]), renderer ? renderer->color : kBurstColor, 0,
                               static_cast<uint32_t>(bursts_.size() * 7919 + i)});
        seen.plays = effect->playCount();
        seen.frame = frame_;
    }
    if (renderer && renderer->layer == Renderer::Layer::Overlay && node.activeInHierarchy()) {
        const vec3 s = project(*out_, size_, vec3(here.world[3]));
        // Behind the camera the projection mirrors: the way to it is the other way round.
        const vec2 at = s.z > 0 ? vec2(s) : size_ - vec2(s);
        if (s.z <= 0 || at.x < 0 || at.y < 0 || at.x > size_.x || at.y > size_.y)
            out_->offscreen.push_back(at);
    }
    if (text && !text->text.empty()) {
        const vec3 s = project(*out_, size_, vec3(here.world[3]));
        if (s.z > 0) out_->marks.push_back({vec2(s), s.z, text->text, 0});
    }
    if (image) {
        const vec3 s = project(*out_, size_, vec3(here.world[3]));
        if (s.z > 0) out_->marks.push_back({vec2(s), s.z, {}, image->fillAmount()});
    }
    for (SceneNode* child : node.children())
        if (child->activeSelf() && !isScreenRoot(*child))
            visit(*child, here, appearing || parentAppearing, dt);
}

bool SceneDraw::visible(const glm::mat4& model) const {
    // A sphere around the unit box against the view's six planes.
    const vec3 center(model[3]);
    // Half the diagonal of a unit cube is about 0.866, rounded up here and multiplied by the
    // longest axis, so a cube of side 2 gets a radius of 1.74.
    const float radius = 0.87f * std::sqrt(std::max({glm::dot(vec3(model[0]), vec3(model[0])),
                                                     glm::dot(vec3(model[1]), vec3(model[1])),
                                                     glm::dot(vec3(model[2]), vec3(model[2]))}));
    // Lying wholly outside one plane is enough to reject. A sphere near a corner of the view may
    // pass unseen, which costs only a needless draw.
    for (const glm::vec4& p : planes_)
        if (glm::dot(vec3(p), center) + p.w < -radius) return false;
    return true;
}

void SceneDraw::addShape(const Shape& shape, const Renderer* renderer, const Context& here) {
    const float width = here.body.widthScale(shape.part);
    const vec3 size = shape.size * vec3(width, 1, width);
    glm::mat4 model = here.world;
    model[3] = here.world * glm::vec4(shape.center, 1);
    model[0] *= size.x;
    model[1] *= size.y;
    model[2] *= size.z;
    if (!visible(model)) return;
    out_->solids[static_cast<size_t>(shape.kind)].push_back(
        {model, renderer ? times(shape.color, renderer->color) : shape.color, here.character, here.layer,
         shape.pattern});
    if (shape.shadow) {
        const vec3 at(model[3]);
        const float radius =
            0.5f * kBlobSpread * std::max(glm::length(vec3(model[0])), glm::length(vec3(model[2])));
        out_->blobs.push_back({vec3(at.x, kFloorHeight, at.z), radius});
    }
}

void SceneDraw::addSinking(float dt) {
    for (auto it = sinking_.begin(); it != sinking_.end();) {
        Sinking& s = it->second;
        if (s.frame == frame_) {
            ++it;
            continue;
        }
        // Gone since the gym loaded: hidden in play. One that was never drawn in play is forgotten.
        if (s.sunkFor < 0) s.sunkFor = frame_ > kSettleFrames + 1 ? 0 : kSinkTime;
        s.sunkFor += dt;
        if (s.sunkFor >= kSinkTime) {
            it = sinking_.erase(it);
            continue;
        }
        // Slowly at first, then faster, down by its own height.
        const float t = s.sunkFor / kSinkTime;
        for (Instance i : s.drawn) {
            i.model[3].y -= glm::length(vec3(i.model[1])) * t * t;
            out_->solids[static_cast<size_t>(Shape::Kind::Box)].push_back(i);
        }
        ++it;
    }
}

// Particles have no stored state: each position follows from the burst's seed and age, so the path
// does not depend on the frame rate. A burst started in this frame's walk ages by dt before it is
// first drawn.
void SceneDraw::addBursts(float dt) {
    for (Burst& b : bursts_) {
        b.age += dt;
        const float t = b.age;
        const float shrink = 1 - t / kBurstTime;
        if (shrink <= 0) continue;
        for (int i = 0; i < kBurstParticles; ++i) {
            // With i up to 13, the offsets 0, 17 and 33 use separate inputs for angle, lift and
            // speed, and the highest, 46, stays below the stride of 131 between neighbouring
            // seeds.
            const uint32_t k = b.seed * 131 + static_cast<uint32_t>(i);
            const float a = hash01(k) * glm::two_pi<float>();
            const float up = 0.6f + hash01(k + 17) * 0.8f;
            const vec3 v = vec3(std::cos(a), up, std::sin(a)) * kBurstSpeed * (0.5f + 0.5f * hash01(k + 33));
            const vec3 p = b.origin + v * t + vec3(0, 0.5f * kBurstGravity * t * t, 0);
            const glm::mat4 m = glm::rotate(glm::translate(glm::mat4(1), p), t * 6 + a, vec3(1, 1, 0)) *
                                glm::scale(glm::mat4(1), vec3(kParticleSize * shrink));
            out_->solids[static_cast<size_t>(Shape::Kind::Box)].push_back({m, b.color});
        }
    }
    std::erase_if(bursts_, [](const Burst& b) { return b.age >= kBurstTime; });
}

}  // namespace host::render
