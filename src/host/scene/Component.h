#pragma once
// A component: one scene role attached to a node, called by the host through its hooks.
#include <string_view>

#include "host/scene/BeginOrder.h"
#include "host/scene/Object.h"

namespace host {

class Host;
class Scene;
class SceneNode;
class Sequence;
struct TypeInfo;

class Component : public Object {
public:
    ~Component() override = default;

    SceneNode& node() const { return *node_; }
    Scene& scene() const;
    Host& host() const;

    /// The component's own enabled flag.
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    /// Enabled, on a node active in hierarchy, and not waiting for destruction.
    bool isActiveAndEnabled() const;
    /// `onBegin` has run.
    bool begun() const { return begun_; }

    /// Components of lower order begin before components of higher order (see BeginOrder).
    virtual int executionOrder() const { return BeginOrder::kDefault; }

    /// The declared type of this component (name, scene fields, callable methods); null if the
    /// type was never declared.
    const TypeInfo* typeInfo() const;

    // Hooks; docs/engine.md gives their exact order within a frame.
    virtual void onCreate() {}
    virtual void onEnabled() {}
    virtual void onBegin() {}
    // A type that keeps these two as they are is seen to at its first call and not called again:
    // the scene's frame and physics passes visit only the components that use them.
    virtual void onFrame(float /*dt*/) { noFrameHook_ = true; }
    virtual void onPhysicsStep() { noStepHook_ = true; }
    // A component whose type leaves one of these as it is stops hearing that event after the
    // first: its node's events of that kind pass it by without a look at it.
    virtual void onBodyEnter(SceneNode& /*other*/) { deafTo(kHearsEnter); }
    virtual void onBodyStay(SceneNode& /*other*/) { deafTo(kHearsStay); }
    virtual void onBodyExit(SceneNode& /*other*/) { deafTo(kHearsExit); }
    virtual void onDisabled() {}
    virtual void onQuit() {}

    /// Calls the method declared under `method` once, `delay` seconds from now (dropped if this
    /// component is destroyed first).
    void scheduleCall(std::string_view method, double delay);
    /// Runs `sequence` with this component as its runner, up to its first wait.
    void startSequence(Sequence sequence);

    template <class T>
    T* getComponent() const;

    /// The body events, as bits of what a component hears.
    static constexpr unsigned char kHearsEnter = 1, kHearsStay = 2, kHearsExit = 4;

private:
    friend class Scene;
    friend class SceneNode;
    friend class ComponentList;
    friend class Host;
    SceneNode* node_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;          // onCreate has run
    bool begun_ = false;            // onBegin has run
    bool live_ = false;             // onEnabled delivered, onDisabled not yet
    unsigned long long order_ = 0;  // creation order in the scene
    bool queuedToBegin_ = false;    // waits in the scene's list of components due to begin
    bool gone_ = false;             // being freed with its node
    bool noFrameHook_ = false;      // onFrame is the empty default
    bool noStepHook_ = false;       // onPhysicsStep is the empty default
    bool ranSequence_ = false;      // has started a sequence (so hiding it has some to stop)
    /// Takes the event out of what its node's events bring it.
    void deafTo(unsigned char event);
};

}  // namespace host
