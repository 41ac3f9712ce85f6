#pragma once
// The scene: every node and component of the running game, in creation order (the scan order),
// with their lifecycle.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "host/Math.h"
#include "host/scene/Component.h"
#include "host/scene/SceneNode.h"

namespace host {

class Host;
struct Template;

/// Components in creation order. A destroyed component leaves a hole that keeps its creation
/// order, so a binary search still finds any entry; the holes are closed up all at once when they
/// make half the list. Destruction costs what is destroyed, not the size of the list.
class ComponentList {
public:
    struct Slot {
        unsigned long long order;
        Component* component;  // null: a hole
    };
    /// Walks the components, stepping over holes.
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Component*;
        using difference_type = std::ptrdiff_t;
        using pointer = Component* const*;
        using reference = Component*;
        Iterator(const Slot* at, const Slot* end) : at_(at), end_(end) { skip(); }
        Component* operator*() const { return at_->component; }
        Iterator& operator++() {
            ++at_;
            skip();
            return *this;
        }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }

    private:
        void skip() {
            while (at_ != end_ && !at_->component) ++at_;
        }
        const Slot* at_;
        const Slot* end_;
    };
    Iterator begin() const { return {slots_.data(), slots_.data() + slots_.size()}; }
    Iterator end() const { return {slots_.data() + slots_.size(), slots_.data() + slots_.size()}; }

    /// Entries with holes: `at(i)` may be null.
    size_t slots() const { return slots_.size(); }
    Component* at(size_t i) const { return slots_[i].component; }
    bool empty() const { return slots_.size() == holes_; }
    /// Whether its entries keep rising creation order and its count of holes is right.
    bool sound() const;
    /// Files a component at its place in creation order (at the end, for a new one).
    void add(Component& c);
    /// Leaves a hole where the component was; nothing when it is not filed.
    void remove(const Component& c);
    /// Drops every component `drop` picks (and every hole) at once.
    template <class Drop>
    void removeIf(Drop drop) {
        std::erase_if(slots_, [&](const Slot& s) { return !s.component || drop(s.component); });
        holes_ = 0;
    }

private:
    std::vector<Slot> slots_;
    size_t holes_ = 0;
};

class Scene {
public:
    explicit Scene(Host& host) : host_(&host) {}
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Host& host() const { return *host_; }

    /// A new, active, empty node under `parent` (null = scene root), as its last child.
    SceneNode& createNode(std::string name, SceneNode* parent = nullptr);
    /// Creates a copy of the template at a world position and rotation under `parent` (null =
    /// scene root); every component of the copy has had `onCreate` when this returns. Null, after
    /// logging an error, when the template cannot be loaded.
    SceneNode* instantiate(const Template& source, vec3 position, quat rotation, SceneNode* parent = nullptr);
    /// The same at the template's own position and rotation.
    SceneNode* instantiate(const Template& source, SceneNode* parent = nullptr);
    /// Asks for the node and its subtree to be destroyed at the end of the frame.
    void destroy(SceneNode& node);

    const std::vector<SceneNode*>& roots() const { return roots_; }
    /// Adds to `problems` every way the graph has come apart: a node its parent does not list
    /// once (or a root missing from the roots), a child that names another parent, a component
    /// on a node that is not its own, a list of components out of creation order.
    void validate(std::vector<std::string>& problems) const;
    /// The node at a path of names from a root ("Gym/Storage"), or null.
    SceneNode* findPath(std::string_view path) const;
    /// The first node active in hierarchy with this tag, in creation order; null if none.
    SceneNode* findWithTag(std::string_view tag) const;

    /// Every T on nodes active in hierarchy, in creation order.
    template <class T>
    std::vector<T*> findAll() const {
        std::vector<T*> out;
        forEachLive<T>([&](T& t) { out.push_back(&t); });
        return out;
    }
    /// The first T on a node active in hierarchy, in creation order; null if none.
    template <class T>
    T* findFirst() const {
        for (Component* c : indexOf<T>())
            if (c->node().activeInHierarchy() && !c->node().pendingDestroy()) return static_cast<T*>(c);
        return nullptr;
    }
    /// Calls `visit` with every T on nodes active in hierarchy, in creation order, without
    /// gathering them first. Components created meanwhile are not visited.
    template <class T, class Visit>
    void forEachLive(Visit&& visit) const {
        const ComponentList& index = indexOf<T>();
        const size_t n = index.slots();
        for (size_t i = 0; i < n; ++i) {
            Component* c = index.at(i);
            if (c && c->node().activeInHierarchy() && !c->node().pendingDestroy()) visit(*static_cast<T*>(c));
        }
    }

    /// Runs `onCreate`, then `onEnabled` when live, for components attached with create = false.
    void create(const std::vector<Component*>& components);

    // Phases of one frame, called by Host::tick.
    void beginPass();
    void physicsStepHooks();
    void frameHooks(float dt);
    void destroyPending();
    void quitHooks();

    /// Every component, in creation order (destroyed ones are removed at the end of the frame).
    const ComponentList& components() const { return components_; }
    /// Delivers a trigger event to every enabled component of `node` that has begun.
    enum class BodyEvent { Enter, Stay, Exit };
    void sendBodyEvent(SceneNode& node, BodyEvent event, SceneNode& other);

private:
    friend class SceneNode;
    friend class Component;
    void registerComponent(Component& c);
    void createOne(Component& c);
    /// Delivers onEnabled / onDisabled when a component's live state changes.
    void updateLive(Component& c);
    void addRoot(SceneNode& node) { roots_.push_back(&node); }
    /// Files a component that has just begun for the frame and physics-step passes.
    void startHooks(Component& c);
    void removeRoot(SceneNode& node);
    void collectSubtree(SceneNode& node, std::vector<SceneNode*>& out);
    /// Every component that is a T (or derives from one), in creation order; kept up to date from
    /// the first time a type is asked for.
    template <class T>
    const ComponentList& indexOf() const {
        return indexOf(typeid(T), [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; });
    }
    const ComponentList& indexOf(std::type_index type, bool (*matches)(const Component*)) const;
    /// The type indexes a component of this one's own class belongs to.
    const std::vector<ComponentList*>& indexesOf(const Component& c) const;

    struct TypeIndex {
        bool (*matches)(const Component*) = nullptr;
        ComponentList components;
    };

    Host* host_;
    /// Creation order; owns every node. A destroyed node leaves a null (its `index_` finds it)
    /// until the nulls make half the list.
    std::vector<std::unique_ptr<SceneNode>> nodes_;
    size_t nodeHoles_ = 0;
    std::vector<SceneNode*> roots_;
    ComponentList components_;
    /// Components that went live without having begun, in the order they did.
    std::vector<Component*> dueToBegin_;
    // The begun components whose frame or physics-step hook may do something, in creation order
    // (a default hook, once called, drops out).
    ComponentList framed_;
    ComponentList stepped_;
    std::vector<SceneNode*> pendingDestroy_;
    // Working lists of the begin pass and of destruction, kept for their room.
    std::vector<Component*> beginning_;
    std::vector<Ref<Component>> beginRefs_;
    std::vector<SceneNode*> destroying_;
    std::vector<SceneNode*> destroyBatch_;
    std::vector<SceneNode*> doomed_;
    unsigned long long nextOrder_ = 0;
    mutable std::unordered_map<std::type_index, TypeIndex> byType_;
    /// For each class of component met since the last type index was made, the type indexes it
    /// belongs to: a component made or destroyed is filed with one look instead of a cast for
    /// every index. (The map's nodes stay put, so the lists' addresses hold.)
    mutable std::unordered_map<std::type_index, std::vector<ComponentList*>> indexesByKind_;
};

}  // namespace host
