#pragma once
// Stand-ins for the game's components, declared under their own names, so the app's generic paths
// (state dump, script) are tested without the game's headers, exactly as the app sees the game.
#include <vector>

#include "app/GameTypes.h"
#include "host/Host.h"
#include "host/devices/Hud.h"
#include "host/devices/Input.h"
#include "host/scene/Component.h"
#include "host/scene/FieldCodec.h"
#include "host/scene/Fields.h"
#include "host/scene/SceneNode.h"

namespace fake {

/// A station with a price and a paid amount.
class Machine : public host::Component {
public:
    int price = 10;
    int paid = 0;
    static void declare(host::TypeBuilder<Machine>& t) {
        t.field("price", &Machine::price).state("paid", &Machine::paid);
    }
};

/// The state registry: scene fields, a derived value and a list of stations.
class Registry : public host::Component {
public:
    int cash = 0;
    bool storageShown = false;
    int derived = 0;
    std::vector<host::Ref<Machine>> machines;
    static void declare(host::TypeBuilder<Registry>& t) {
        t.field("cash", &Registry::cash)
            .field("storageShown", &Registry::storageShown)
            .state("derived", &Registry::derived)
            .field("machines", &Registry::machines);
    }
};

/// Stands for the save manager: "loads the save" into the registry first thing.
class SaveLoader : public host::Component {
public:
    static constexpr int kLoadedCash = 100;
    int executionOrder() const override { return host::BeginOrder::kSaveLoad; }
    void onBegin() override {
        if (auto* r = scene().findFirst<Registry>()) r->cash = kLoadedCash;
    }
};

/// Records what the game would see: the registry at begin, the stick in every frame, the quit.
class Probe : public host::Component {
public:
    int cashAtBegin = -1;
    bool storageShownAtBegin = false;
    /// Joystick axes read in each frame's step, frame 1 first.
    std::vector<host::vec2> stick;
    /// Registry cash read in each frame's step.
    std::vector<int> cash;
    bool quitSeen = false;
    void onBegin() override {
        if (const auto* r = scene().findFirst<Registry>()) {
            cashAtBegin = r->cash;
            storageShownAtBegin = r->storageShown;
        }
    }
    void onFrame(float) override {
        if (const auto* pad = scene().findWithTag("Joystick")) {
            const auto* j = pad->getComponent<host::Joystick>();
            stick.emplace_back(j->horizontal(), j->vertical());
        }
        if (const auto* r = scene().findFirst<Registry>()) cash.push_back(r->cash);
    }
    void onQuit() override { quitSeen = true; }
};

/// The avatar's controller: walks along the stick's direction at `speed`, in world +X and +Z, and
/// keeps every position it passed.
class Player : public host::Component {
public:
    float speed = 4;
    int carrying = 0;
    std::vector<host::vec3> trail;
    void onFrame(float dt) override {
        const auto* j = scene().findWithTag("Joystick")->getComponent<host::Joystick>();
        const host::vec2 d(j->horizontal(), j->vertical());
        if (glm::length(d) > 1e-5f) {
            const host::vec2 step = glm::normalize(d) * speed * dt;
            node().setPosition(node().position() + host::vec3(step.x, 0, step.y));
        }
        trail.push_back(node().position());
    }
    static void declare(host::TypeBuilder<Player>& t) {
        t.field("speed", &Player::speed).state("carrying", &Player::carrying);
    }
};

/// A character listed in scan order.
class Visitor : public host::Component {
public:
    std::string mood = "happy";
    static void declare(host::TypeBuilder<Visitor>& t) { t.field("mood", &Visitor::mood); }
};

/// A menu row: its kind and the button that buys it, bound from its child 0.
class Row : public host::Component {
public:
    std::string kind;
    host::Ref<host::UIButton> button;
    int bought = 0;
    void onCreate() override {
        if (auto* child = node().child(0)) button = child->getComponent<host::UIButton>();
        if (button) button->addListener([this] { ++bought; });
    }
    static void declare(host::TypeBuilder<Row>& t) {
        t.field("kind", &Row::kind).state("button", &Row::button).state("bought", &Row::bought);
    }
};

/// The HUD: says whether its menu panel shows.
class Hud : public host::Component {
public:
    host::Ref<host::SceneNode> menu;
    static void declare(host::TypeBuilder<Hud>& t) {
        t.field("menu", &Hud::menu).state<bool>("open", [](const Hud& h) {
            return h.menu && h.menu->activeInHierarchy();
        });
    }
};

inline void declareTypes() {
    auto& types = host::ComponentTypes::all();
    types.add<Machine>("FakeMachine");
    types.add<Registry>("FakeRegistry");
    types.add<SaveLoader>("FakeSaveLoader");
    types.add<Probe>("FakeProbe");
    types.add<Player>("FakePlayer");
    types.add<Visitor>("FakeVisitor");
    types.add<Row>("FakeRow");
    types.add<Hud>("FakeHud");
}

/// The app's view of the fake game.
inline app::GameTypes gameTypes() {
    app::GameTypes t;
    t.registry = "FakeRegistry";
    t.player = "FakePlayer";
    t.lists = {{"machines", "FakeMachine"}};
    t.scans = {{"visitors", "FakeVisitor"}, {"rows", "FakeRow", true}};
    t.values = {{"menuOpen", "FakeHud", "open"}};
    t.taps = {{"row:", "FakeRow", "kind", "button"}};
    return t;
}

}  // namespace fake

namespace fake {

/// A small gym of stand-ins: a floor, the registry listing the rack before the bench (list order
/// is not scan order), the avatar, the joystick, a probe, three visitors (one hidden) and the HUD
/// with its hidden menu of two rows, the second one's button disabled.
inline host::Json gymScene() {
    return host::Json::parse(R"({"nodes": [{"name": "Gym", "children": [
        {"name": "Floor", "position": [0, -0.5, 0],
         "components": [{"type": "Collider", "size": [20, 1, 20]}, {"type": "NavWalkable"}]},
        {"name": "Registry", "components": [
            {"type": "FakeRegistry", "cash": 5, "machines": ["@Gym/Rack", "@Gym/Bench"]},
            {"type": "FakeSaveLoader"}]},
        {"name": "Bench", "position": [3, 0, 0], "components": [{"type": "FakeMachine", "price": 30}]},
        {"name": "Rack", "position": [-3, 0, 0], "components": [{"type": "FakeMachine", "price": 50}]},
        {"name": "Avatar", "tag": "Player", "position": [0, 0, -5], "components": [{"type": "FakePlayer"}]},
        {"name": "Pad", "tag": "Joystick", "components": [{"type": "Joystick"}]},
        {"name": "Probe", "components": [{"type": "FakeProbe"}]},
        {"name": "Ann", "position": [1, 0, 2], "components": [{"type": "FakeVisitor", "mood": "tired"}]},
        {"name": "Backroom", "active": false, "children": [
            {"name": "Ghost", "components": [{"type": "FakeVisitor"}]}]},
        {"name": "Bob", "position": [-1, 0, 2], "components": [{"type": "FakeVisitor"}]},
        {"name": "Hud", "components": [{"type": "FakeHud", "menu": "@Gym/Hud/Menu"}], "children": [
            {"name": "Menu", "active": false, "children": [
                {"name": "Speed", "components": [{"type": "FakeRow", "kind": "speed"}],
                 "children": [{"name": "Buy", "components": [{"type": "UIButton"}]}]},
                {"name": "Cashier", "components": [{"type": "FakeRow", "kind": "cashier"}],
                 "children": [{"name": "Buy", "components": [{"type": "UIButton", "interactable": false}]}]}]},
            {"name": "Close", "components": [{"type": "UIButton"}]}]}
    ]}]})");
}

}  // namespace fake
