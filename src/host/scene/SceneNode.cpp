/*
 * Places nodes in the scene tree and works out their world transforms only when something reads
 * them. A change marks the node and its derived descendants stale, and a later read derives
 * parents before children and caches the result. Moves to a new parent relink both sibling lists,
 * can keep the world pose, and then bring the active state up to date. That state travels down the
 * tree through refreshActive, which has the scene switch each component on or off.
 */
#include "host/scene/SceneNode.h"

#include <algorithm>

#include "host/Host.h"
#include "host/physics/Physics.h"
#include "host/scene/Scene.h"

namespace host {

SceneNode::SceneNode(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {}
SceneNode::~SceneNode() = default;

std::string SceneNode::path() const {
    return parent_ ? parent_->path() + "/" + name_ : name_;
}

glm::mat4 SceneNode::localMatrix() const {
    // Translation times rotation times scale, written out: the rotation's columns scaled, the
    // position as the last column (no product of two whole matrices).
    const glm::mat3 r = glm::mat3_cast(localRotation_);
    return glm::mat4(glm::vec4(r[0] * localScale_.x, 0), glm::vec4(r[1] * localScale_.y, 0),
                     glm::vec4(r[2] * localScale_.z, 0), glm::vec4(localPosition_, 1));
}

// The version rises on each call, even for a node already stale, while physics hears of a move
// just once until movedForPhysics_ is cleared.
void SceneNode::tellPhysics() {
    ++worldVersion_;
    if (physicsColliders_ && !movedForPhysics_) {
        movedForPhysics_ = true;
        scene_->host().physics().nodeMoved(*this);
    }
}

void SceneNode::invalidateWorld() {
    tellPhysics();
    // A stale node has no fresh descendants, since deriving a child brings its parent up to date
    // first, so the walk can stop here.
    if (worldStale_) return;
    worldStale_ = true;
    invalidateChildren();
}

void SceneNode::moveRoot() {
    tellPhysics();
    // Patching one column is right only on a fresh matrix; a stale one gets the new position when
    // it is derived in full.
    if (worldStale_) return;
    // The last column of a root's world matrix is its position, as localMatrix() writes it.
    worldMatrix_[3] = glm::vec4(localPosition_, 1);
    inverseStale_ = true;
    invalidateChildren();
}

void SceneNode::invalidateChildren() {
    // Children whose world values nobody asked for since they were last marked are stale
    // already, and so are theirs: a walking customer's many nodes are not looked at.
    if (!childDerived_) return;
    // Set again by the next child that derives itself from this node.
    childDerived_ = false;
    for (SceneNode* child : children_) child->invalidateWorld();
}

void SceneNode::deriveWorld() const {
    if (parent_) {
        parent_->updateWorld();
        worldMatrix_ = parent_->worldMatrix_ * localMatrix();
        worldRotation_ = glm::normalize(parent_->worldRotation_ * localRotation_);
        // Without this mark the parent's next change would skip its children, and this node would
        // keep an outdated matrix.
        parent_->childDerived_ = true;
    } else {
        worldMatrix_ = localMatrix();
        worldRotation_ = localRotation_;
    }
    worldStale_ = false;
    inverseStale_ = true;
}

const glm::mat4& SceneNode::inverseWorldMatrix() const {
    updateWorld();
    if (inverseStale_) {
        inverseWorld_ = glm::inverse(worldMatrix_);
        inverseStale_ = false;
    }
    return inverseWorld_;
}

// Needs a parent. Under an unrotated parent at x = 10 with scale 2, local x = 1 gives 10 + 2 * 1 =
// 12, without deriving this node's own matrix.
vec3 SceneNode::positionUnderParent() const {
    parent_->updateWorld();
    return vec3(parent_->worldMatrix_ * glm::vec4(localPosition_, 1));
}

void SceneNode::setPosition(vec3 world) {
    setLocalPosition(parent_ ? vec3(parent_->inverseWorldMatrix() * glm::vec4(world, 1)) : world);
}

quat SceneNode::rotationUnderParent() const {
    updateWorld();
    return worldRotation_;
}

void SceneNode::setRotation(quat world) {
    // World rotation is parent times local, so the parent's inverse must stand on the left;
    // quaternion products do not commute.
    setLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * world : world);
}

void SceneNode::setParent(SceneNode* parent, bool keepWorldPose) {
    if (parent == parent_) return;
    for (SceneNode* p = parent; p; p = p->parent_)
        if (p == this) return;  // a node cannot go under its own subtree
    // The pose has to be read before relinking, while the old parent still defines it.
    const vec3 worldPos = position();
    const quat worldRot = rotation();
    const glm::mat4 world = worldMatrix();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::find(sib.begin(), sib.end(), this));
    } else {
        scene_->removeRoot(*this);
    }
    parent_ = parent;
    if (parent_)
        parent_->children_.push_back(this);
    else
        scene_->addRoot(*this);
    invalidateWorld();
    if (keepWorldPose) {
        setPosition(worldPos);
        setRotation(worldRot);
        // Keep the world size: divide out the new parent's scale along each axis.
        vec3 worldScale(glm::length(vec3(world[0])), glm::length(vec3(world[1])),
                        glm::length(vec3(world[2])));
        vec3 parentScale(1);
        if (parent_) {
            glm::mat4 pm = parent_->worldMatrix();
            parentScale = vec3(glm::length(vec3(pm[0])), glm::length(vec3(pm[1])), glm::length(vec3(pm[2])));
        }
        // A world size of 6 under a parent of scale 2 becomes local 3. The floor keeps a parent
        // flattened to zero from causing a division by zero.
        setLocalScale(worldScale / glm::max(parentScale, vec3(1e-6f)));
    }
    // Comes last because it may run component hooks, which then find the node linked and posed
    // under its new parent.
    refreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

int SceneNode::siblingIndex() const {
    const auto& sib = parent_ ? parent_->children_ : scene_->roots();
    return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void SceneNode::setSiblingIndex(int index) {
    if (!parent_) return;
    auto& sib = parent_->children_;
    sib.erase(std::find(sib.begin(), sib.end(), this));
    // Clamped after the node is taken out, so the index is its final place: among three siblings,
    // 9 becomes 2, the last.
    index = std::clamp(index, 0, static_cast<int>(sib.size()));
    sib.insert(sib.begin() + index, this);
}

// An empty path gives the node itself. Where children share a name, only the first is followed,
// with no return to try the others.
SceneNode* SceneNode::find(std::string_view relativePath) const {
    const SceneNode* node = this;
    while (!relativePath.empty()) {
        size_t slash = relativePath.find('/');
        std::string_view part = relativePath.substr(0, slash);
        const SceneNode* next = nullptr;
        for (SceneNode* c : node->children_)
            if (c->name_ == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        node = next;
        relativePath = slash == std::string_view::npos ? std::string_view{} : relativePath.substr(slash + 1);
    }
    return const_cast<SceneNode*>(node);
}

void SceneNode::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    refreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

void SceneNode::refreshActive(bool parentActive) {
    const bool now = parentActive && activeSelf_;
    // Descendants depend on this node only through this value, so if it holds, nothing below
    // changes either.
    if (now == activeInHierarchy_) return;
    // Stored before the loops because updateLive reads it to decide whether a component is live.
    activeInHierarchy_ = now;
    for (auto& c : components_) scene_->updateLive(*c);
    for (SceneNode* child : children_) child->refreshActive(now);
}

Component& SceneNode::attach(std::unique_ptr<Component> component, bool create) {
    Component& c = *component;
    c.node_ = this;
    components_.push_back(std::move(component));
    // Starts out hearing all three events; Component::deafTo strikes them off one by one.
    bodyListeners_.push_back({&c, Component::kHearsEnter | Component::kHearsStay | Component::kHearsExit});
    scene_->registerComponent(c);
    // Hooks may run here, so the owner, the listener entry and the scene's lists are all in place
    // first. With create false, Scene::create does this step later.
    if (create) scene_->createOne(c);
    return c;
}

}  // namespace host
