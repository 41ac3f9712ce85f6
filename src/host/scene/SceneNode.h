#pragma once
// A node of the scene graph: a transform with ordered children, an active flag, a tag, and
// the components attached to it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/Math.h"
#include "host/scene/Component.h"
#include "host/scene/Object.h"

namespace host {

class Scene;
namespace physics_detail {
struct NodeColliders;
}

class SceneNode : public Object {
public:
    SceneNode(Scene& scene, std::string name);
    ~SceneNode() override;

    Scene& scene() const { return *scene_; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool compareTag(std::string_view tag) const { return tag_ == tag; }
    /// The node's path from its scene root, "Gym/Storage/PlateOrigin".
    std::string path() const;

    // Transform. Local values are relative to the parent; world values are derived when asked
    // for and kept until the node or one of its ancestors changes.
    vec3 localPosition() const { return localPosition_; }
    // Setting a value the node already has changes nothing, so it moves nothing either.
    void setLocalPosition(vec3 p) {
        if (p == localPosition_) return;
        localPosition_ = p;
        parent_ ? invalidateWorld() : moveRoot();
    }
    quat localRotation() const { return localRotation_; }
    void setLocalRotation(quat r) {
        const quat n = glm::normalize(r);
        if (n == localRotation_) return;
        localRotation_ = n;
        invalidateWorld();
    }
    vec3 localScale() const { return localScale_; }
    void setLocalScale(vec3 s) {
        if (s == localScale_) return;
        localScale_ = s;
        invalidateWorld();
    }
    /// Changes whenever the node's world pose or scale may have changed (it or an ancestor was
    /// moved, turned, scaled or moved to another parent): what follows a node compares it to the
    /// value it last saw.
    uint64_t worldVersion() const { return worldVersion_; }
    // A root's world position and rotation are its own: the walking characters and the bodies
    // physics asks for theirs at every step are roots, so theirs are read in place.
    vec3 position() const { return parent_ ? positionUnderParent() : localPosition_; }
    void setPosition(vec3 world);
    quat rotation() const { return parent_ ? rotationUnderParent() : localRotation_; }
    void setRotation(quat world);
    glm::mat4 localMatrix() const;
    glm::mat4 worldMatrix() const {
        updateWorld();
        return worldMatrix_;
    }
    /// World-space direction of the node's +Z axis.
    vec3 forward() const { return rotation() * vec3(0, 0, 1); }

    // Hierarchy.
    SceneNode* parent() const { return parent_; }
    /// Moves the node under `parent` (null = scene root) as its last child; keeps the world pose
    /// unless `keepWorldPose` is false. Under its own parent already, it stays where it is.
    void setParent(SceneNode* parent, bool keepWorldPose = true);
    size_t childCount() const { return children_.size(); }
    /// Child `index`, or null when there is no such child.
    SceneNode* child(size_t index) const { return index < children_.size() ? children_[index] : nullptr; }
    const std::vector<SceneNode*>& children() const { return children_; }
    int siblingIndex() const;
    void setSiblingIndex(int index);
    /// The descendant at a relative path of child names ("Rig/Bar"), or null.
    SceneNode* find(std::string_view relativePath) const;

    // Activity.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);
    /// Destruction has been asked for; the node goes at the end of the frame.
    bool pendingDestroy() const { return pendingDestroy_; }

    // Components.
    template <class T>
    T* getComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    /// Creates a component, runs its `onCreate` (and `onEnabled` when live) and returns it.
    template <class T, class... Args>
    T& addComponent(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        attach(std::move(owned), true);
        return ref;
    }
    /// Attaches a constructed component; with `create` false its `onCreate` waits for
    /// `Scene::create` (the scene loader sets fields in between).
    Component& attach(std::unique_ptr<Component> component, bool create);
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

private:
    friend class Scene;
    friend class Physics;
    friend class Component;
    void refreshActive(bool parentActive);
    /// Marks the world values of this node and its subtree stale. A stale node's subtree is stale
    /// too (world values are only derived parent first), so marking stops at a stale node, and
    /// at a node none of whose children derived theirs since it was last marked.
    void invalidateWorld();
    /// A root moved without turning: its world matrix, when derived, only takes the new position
    /// (a walking character's, asked for its scale at every step, is not derived anew).
    void moveRoot();
    /// Marks the world values of the children's subtrees stale (see invalidateWorld).
    void invalidateChildren();
    /// Physics hears that the node's world pose changed.
    void tellPhysics();
    /// Derives the world matrix and rotation when stale (physics asks for a walking character's
    /// at every step, mostly fresh: the test is made in place).
    void updateWorld() const {
        if (worldStale_) deriveWorld();
    }
    void deriveWorld() const;
    vec3 positionUnderParent() const;
    quat rotationUnderParent() const;
    /// The inverse of the world matrix, worked out once for each world matrix derived: children
    /// placed at world positions (walking characters under one parent) share it.
    const glm::mat4& inverseWorldMatrix() const;

    // What the frame's passes read of every node that moves or is looked at comes first, packed
    // into the first two cache lines: the local and world pose, the flags, the children.
    SceneNode* parent_ = nullptr;
    vec3 localPosition_{0, 0, 0};
    quat localRotation_{1, 0, 0, 0};
    vec3 localScale_{1, 1, 1};
    // World values as last derived; valid while worldStale_ is false.
    mutable quat worldRotation_{1, 0, 0, 0};
    uint64_t worldVersion_ = 0;
    // Its colliders as physics files them, when it carries any: physics hears when its world pose
    // changes.
    physics_detail::NodeColliders* physicsColliders_ = nullptr;
    mutable bool worldStale_ = true;
    /// A child has derived its world values since this node was last marked stale (only then
    /// can a child's be fresh).
    mutable bool childDerived_ = false;
    bool movedForPhysics_ = false;  // physics has heard, and not yet placed its colliders
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool pendingDestroy_ = false;
    bool gone_ = false;  // being freed (the last step of destruction)
    std::vector<SceneNode*> children_;
    mutable glm::mat4 worldMatrix_{1};
    mutable glm::mat4 inverseWorld_{1};  // valid while inverseStale_ is false
    mutable bool inverseStale_ = true;
    Scene* scene_;
    std::string name_;
    std::string tag_ = "Untagged";
    std::vector<std::unique_ptr<Component>> components_;
    /// The components that may hear bodies meeting the node (in the order of `components_`), each
    /// with the body events it may hear: an event reaches those that hear it without a look at the
    /// others. A component leaves once it has turned out to hear none.
    struct BodyListener {
        Component* component;
        unsigned char hears;
    };
    std::vector<BodyListener> bodyListeners_;
    size_t index_ = 0;  // where the scene's list of nodes holds it
};

template <class T>
T* Component::getComponent() const {
    return node_->getComponent<T>();
}

}  // namespace host
