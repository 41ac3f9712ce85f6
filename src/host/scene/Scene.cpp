#include "host/scene/Scene.h"

#include <algorithm>
#include <array>

#include "host/Host.h"
#include "host/scene/Fields.h"

namespace host {

// --- Component -------------------------------------------------------------------------------

Scene& Component::scene() const {
    return node_->scene();
}
Host& Component::host() const {
    return node_->scene().host();
}

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    node_->scene().updateLive(*this);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && node_->activeInHierarchy() && !node_->pendingDestroy();
}

const TypeInfo* Component::typeInfo() const {
    return ComponentTypes::all().find(typeid(*this));
}

void Component::scheduleCall(std::string_view method, double delay) {
    host().scheduleCall(*this, method, delay);
}

void Component::startSequence(Sequence sequence) {
    host().startSequence(*this, std::move(sequence));
}

void Component::deafTo(unsigned char event) {
    if (!node_) return;  // called by hand on a component never attached
    auto& listeners = node_->bodyListeners_;
    auto it = std::find_if(listeners.begin(), listeners.end(),
                           [&](const SceneNode::BodyListener& l) { return l.component == this; });
    if (it == listeners.end()) return;
    it->hears &= static_cast<unsigned char>(~event);
    if (it->hears == 0) listeners.erase(it);
}

// --- ComponentList ---------------------------------------------------------------------------

void ComponentList::add(Component& c) {
    if (slots_.empty() || slots_.back().order < c.order_) {
        slots_.push_back({c.order_, &c});
        return;
    }
    auto at = std::upper_bound(slots_.begin(), slots_.end(), c.order_,
                               [](unsigned long long order, const Slot& s) { return order < s.order; });
    slots_.insert(at, {c.order_, &c});
}

void ComponentList::remove(const Component& c) {
    auto at = std::lower_bound(slots_.begin(), slots_.end(), c.order_,
                               [](const Slot& s, unsigned long long order) { return s.order < order; });
    if (at == slots_.end() || at->component != &c) return;
    at->component = nullptr;
    if (++holes_ * 2 > slots_.size()) removeIf([](const Component*) { return false; });
}

// --- Scene -----------------------------------------------------------------------------------

Scene::~Scene() {
    // Tear down without hooks: the game has quit, nothing runs any more.
    for (Component* c : components_) c->live_ = false;
    roots_.clear();
    // Children first, so no node outlives the parent it points at while going.
    while (!nodes_.empty()) nodes_.pop_back();
}

SceneNode& Scene::createNode(std::string name, SceneNode* parent) {
    nodes_.push_back(std::make_unique<SceneNode>(*this, std::move(name)));
    SceneNode& node = *nodes_.back();
    node.index_ = nodes_.size() - 1;
    node.parent_ = parent;
    if (parent) {
        parent->children_.push_back(&node);
        node.activeInHierarchy_ = parent->activeInHierarchy_;
    } else {
        roots_.push_back(&node);
    }
    return node;
}

void Scene::destroy(SceneNode& node) {
    if (node.pendingDestroy_) return;
    destroying_.clear();
    collectSubtree(node, destroying_);
    for (SceneNode* n : destroying_) n->pendingDestroy_ = true;
    pendingDestroy_.push_back(&node);
}

void Scene::collectSubtree(SceneNode& node, std::vector<SceneNode*>& out) {
    out.push_back(&node);
    for (SceneNode* c : node.children_) collectSubtree(*c, out);
}

SceneNode* Scene::findPath(std::string_view path) const {
    size_t slash = path.find('/');
    std::string_view rootName = path.substr(0, slash);
    for (SceneNode* r : roots_)
        if (r->name_ == rootName && !r->pendingDestroy_)
            return slash == std::string_view::npos ? r : r->find(path.substr(slash + 1));
    return nullptr;
}

SceneNode* Scene::findWithTag(std::string_view tag) const {
    for (auto& n : nodes_)
        if (n && n->activeInHierarchy_ && !n->pendingDestroy_ && n->tag_ == tag) return n.get();
    return nullptr;
}

void Scene::registerComponent(Component& c) {
    c.order_ = nextOrder_++;
    components_.add(c);
    for (ComponentList* index : indexesOf(c)) index->add(c);
}

const std::vector<ComponentList*>& Scene::indexesOf(const Component& c) const {
    auto [it, added] = indexesByKind_.try_emplace(typeid(c));
    if (added)
        for (auto& [type, index] : byType_)
            if (index.matches(&c)) it->second.push_back(&index.components);
    return it->second;
}

const ComponentList& Scene::indexOf(std::type_index type, bool (*matches)(const Component*)) const {
    auto [it, added] = byType_.try_emplace(type);
    TypeIndex& index = it->second;
    if (added) {
        index.matches = matches;
        indexesByKind_.clear();  // every kind is matched against the new type when next seen
        for (Component* c : components_)
            if (matches(c)) index.components.add(*c);
    }
    return index.components;
}

void Scene::create(const std::vector<Component*>& components) {
    for (Component* c : components) createOne(*c);
}

void Scene::createOne(Component& c) {
    if (c.created_) return;
    c.created_ = true;
    Ref<Component> alive(&c);
    c.onCreate();
    if (alive) updateLive(c);
}

void Scene::updateLive(Component& c) {
    if (!c.created_) return;
    const bool live = c.enabled_ && c.node_->activeInHierarchy_ && !c.node_->pendingDestroy_;
    if (live == c.live_) return;
    c.live_ = live;
    if (live) {
        if (!c.begun_ && !c.queuedToBegin_) {
            c.queuedToBegin_ = true;
            dueToBegin_.push_back(&c);
        }
        c.onEnabled();
    } else {
        if (!c.node_->activeInHierarchy_ || c.node_->pendingDestroy_) host_->stopSequences(c);
        c.onDisabled();
    }
}

void Scene::removeRoot(SceneNode& node) {
    auto it = std::find(roots_.begin(), roots_.end(), &node);
    if (it != roots_.end()) roots_.erase(it);
}

void Scene::beginPass() {
    // Repeats until nothing is due, so components created by an onBegin begin in this pass too.
    for (;;) {
        // The batch takes the due list's room and leaves it the last batch's, so neither grows
        // anew each frame.
        std::vector<Component*>& due = beginning_;
        due.clear();
        due.swap(dueToBegin_);
        for (Component* c : due) c->queuedToBegin_ = false;
        std::erase_if(due, [](const Component* c) { return c->begun_ || !c->live_; });
        if (due.empty()) return;
        // In execution order, and in creation order within one.
        std::sort(due.begin(), due.end(), [](const Component* a, const Component* b) {
            const int oa = a->executionOrder(), ob = b->executionOrder();
            return oa != ob ? oa < ob : a->order_ < b->order_;
        });
        std::vector<Ref<Component>>& refs = beginRefs_;
        refs.assign(due.begin(), due.end());
        for (auto& ref : refs) {
            Component* c = ref.get();
            // An earlier onBegin of this batch may have hidden, disabled or destroyed it.
            if (!c || c->begun_ || !c->enabled_ || !c->node_->activeInHierarchy_ || c->node_->pendingDestroy_)
                continue;
            c->begun_ = true;
            startHooks(*c);
            c->onBegin();
        }
        refs.clear();
    }
}

void Scene::startHooks(Component& c) {
    framed_.add(c);
    stepped_.add(c);
}

void Scene::physicsStepHooks() {
    const size_t n = stepped_.slots();
    bool learned = false;
    for (size_t i = 0; i < n; ++i) {
        Component* c = stepped_.at(i);
        if (c && c->begun_ && c->live_ && !c->node_->pendingDestroy_) {
            c->onPhysicsStep();
            learned |= c->noStepHook_;
        }
    }
    if (learned) stepped_.removeIf([](const Component* c) { return c->noStepHook_; });
}

void Scene::frameHooks(float dt) {
    // Components created during the frame begin (and get their first frame) next frame.
    const size_t n = framed_.slots();
    bool learned = false;
    for (size_t i = 0; i < n; ++i) {
        Component* c = framed_.at(i);
        if (c && c->begun_ && c->live_ && !c->node_->pendingDestroy_) {
            c->onFrame(dt);
            learned |= c->noFrameHook_;
        }
    }
    if (learned) framed_.removeIf([](const Component* c) { return c->noFrameHook_; });
}

void Scene::sendBodyEvent(SceneNode& node, BodyEvent event, SceneNode& other) {
    const unsigned char heard = event == BodyEvent::Enter  ? Component::kHearsEnter
                                : event == BodyEvent::Stay ? Component::kHearsStay
                                                           : Component::kHearsExit;
    // The listeners as they were when the event came, since a hook may add more (or a default
    // hook take its own out). Held by plain pointer: a hook can only ask for destruction, which
    // frees nothing before the end of the frame (and no event is sent once the freeing has
    // begun). A node's few fit on the stack (events come every physics step, and a handler may
    // send more of them).
    constexpr size_t kOnStack = 8;
    std::array<Component*, kOnStack> near;
    std::vector<Component*> far;
    size_t count = 0;
    for (const SceneNode::BodyListener& listener : node.bodyListeners_) {
        Component* c = listener.component;
        if (!(listener.hears & heard) || !c->begun_ || !c->enabled_) continue;
        if (count < kOnStack)
            near[count] = c;
        else
            far.push_back(c);
        ++count;
    }
    for (size_t i = 0; i < count; ++i) {
        Component* c = i < kOnStack ? near[i] : far[i - kOnStack];
        switch (event) {
            case BodyEvent::Enter:
                c->onBodyEnter(other);
                break;
            case BodyEvent::Stay:
                c->onBodyStay(other);
                break;
            case BodyEvent::Exit:
                c->onBodyExit(other);
                break;
        }
    }
}

void Scene::destroyPending() {
    while (!pendingDestroy_.empty()) {
        // Both lists keep their room from frame to frame; hooks below may ask for more
        // destruction, which lands in `pendingDestroy_` for the next round.
        std::vector<SceneNode*>& batch = destroyBatch_;
        batch.clear();
        batch.swap(pendingDestroy_);
        std::vector<SceneNode*>& doomed = doomed_;
        doomed.clear();
        for (SceneNode* root : batch) collectSubtree(*root, doomed);
        // Last words while everything is still readable: colliders send their exits here.
        for (SceneNode* n : doomed)
            for (auto& c : n->components_) updateLive(*c);
        for (SceneNode* root : batch) {
            if (root->parent_) {
                auto& sib = root->parent_->children_;
                auto it = std::find(sib.begin(), sib.end(), root);
                if (it != sib.end()) sib.erase(it);
                root->parent_ = nullptr;
                root->invalidateWorld();
            } else {
                removeRoot(*root);
            }
        }
        // Out of every list, each found by its creation order: the lists keep holes.
        bool dueGone = false;
        for (SceneNode* n : doomed) {
            n->gone_ = true;
            for (auto& c : n->components_) {
                c->gone_ = true;
                dueGone |= c->queuedToBegin_;
                components_.remove(*c);
                framed_.remove(*c);
                stepped_.remove(*c);
                for (ComponentList* index : indexesOf(*c)) index->remove(*c);
            }
        }
        if (dueGone) std::erase_if(dueToBegin_, [](const Component* c) { return c->gone_; });
        // Free children before parents; each node owns only its components.
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
            SceneNode* n = *it;
            n->bodyListeners_.clear();
            n->components_.clear();
            n->children_.clear();
            nodes_[n->index_].reset();
            ++nodeHoles_;
        }
        if (nodeHoles_ * 2 > nodes_.size()) {
            std::erase(nodes_, nullptr);
            for (size_t i = 0; i < nodes_.size(); ++i) nodes_[i]->index_ = i;
            nodeHoles_ = 0;
        }
    }
}

void Scene::quitHooks() {
    std::vector<Ref<Component>> all;
    for (Component* c : components_)
        if (c->created_ && !c->node_->pendingDestroy_) all.emplace_back(c);
    for (auto& ref : all)
        if (Component* c = ref.get()) c->onQuit();
}

bool ComponentList::sound() const {
    size_t holes = 0;
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (!slots_[i].component) ++holes;
        if (i > 0 && slots_[i].order <= slots_[i - 1].order) return false;
    }
    return holes == holes_;
}

void Scene::validate(std::vector<std::string>& problems) const {
    size_t holes = 0;
    for (const std::unique_ptr<SceneNode>& owned : nodes_) {
        const SceneNode* n = owned.get();
        if (!n) {
            ++holes;
            continue;
        }
        const std::vector<SceneNode*>& siblings = n->parent() ? n->parent()->children() : roots_;
        if (std::count(siblings.begin(), siblings.end(), n) != 1)
            problems.push_back("scene: node \"" + n->name() + "\" is not listed once by its parent");
        for (const SceneNode* child : n->children())
            if (child->parent() != n)
                problems.push_back("scene: a child of \"" + n->name() + "\" names another parent");
        for (const std::unique_ptr<Component>& c : n->components())
            if (&c->node() != n)
                problems.push_back("scene: a component on \"" + n->name() + "\" is another node's");
    }
    if (holes != nodeHoles_)
        problems.push_back("scene: " + std::to_string(holes) + " destroyed nodes counted as " +
                           std::to_string(nodeHoles_));
    for (const ComponentList* list : {&components_, &framed_, &stepped_})
        if (!list->sound()) problems.push_back("scene: a list of components is out of creation order");
    for (const auto& [type, index] : byType_)
        if (!index.components.sound())
            problems.push_back("scene: a type's components are out of creation order");
}

}  // namespace host
