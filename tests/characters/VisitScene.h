#pragma once
// A small walkable gym for the customer and vending tests: the registry, a machine of two slots
// (Bench), the drinks machine with the cashier system (Drinks: three queue slots, four banknote
// visuals) and its serve zone, a priced drinks machine of price 3 (Priced), one the registry does
// not list (Loose), the spawner with one spawn point, the unlock manager, the camera rig, the arrow
// and the avatar. Customers come from the game's own templates.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "characters/Customer.h"
#include "characters/CustomerSpawner.h"
#include "core/GlobalVariables.h"
#include "host/Host.h"
#include "host/devices/Animation.h"
#include "host/devices/Sound.h"
#include "host/files/SceneFile.h"
#include "host/navigation/Navigation.h"
#include "player/PlayerController.h"
#include "stations/Equipment.h"
#include "stations/VendingMachine.h"
#include "support/Helpers.h"

namespace visit_test {

using test_support::kFrame;

inline constexpr std::string_view kVisitScene = R"json({ "nodes": [
  { "name": "Registry", "components": [ { "type": "GlobalVariables", "plateColors": [[1, 0, 0, 1]],
      "equipments": ["@Bench"], "vendingMachines": ["@Drinks", "@Priced"] } ] },
  { "name": "Audio", "components": [ { "type": "AudioManager", "collect": "collect", "expand": "expand",
      "givingStuff": "givingStuff", "moneySFX": "moneySFX", "openMachine": "openMachine",
      "sfxPurchase": "sfxPurchase", "sfxUpgrade": "sfxUpgrade", "sfxUpgrade1": "sfxUpgrade1",
      "sfxVitaminBar": "sfxVitaminBar" } ] },
  { "name": "Spawner", "position": [0, 0, 10], "components": [ { "type": "CustomerSpawner" } ],
    "children": [ { "name": "Door", "position": [0, 0.5, 0] } ] },
  { "name": "MainCamera", "position": [0, 10, -8], "components": [ { "type": "Camera" } ] },
  { "name": "Rig", "components": [
      { "type": "VirtualCamera", "follow": "@Player", "camera": "@MainCamera" },
      { "type": "FramingBody" }, { "type": "CamManager" } ] },
  { "name": "Indicator", "components": [ { "type": "ArrowIndicator" } ], "children": [ { "name": "Pointer" } ] },
  { "name": "Progress", "components": [ { "type": "UnlockManager", "mainVending": "@Drinks",
      "barbellStorage": "@Storage" } ] },
  { "name": "Storage", "position": [0, 0, -14] },
  { "name": "Floor", "position": [0, -0.5, 0],
    "components": [ { "type": "Collider", "size": [30, 1, 30] }, { "type": "NavWalkable" } ] },
  { "name": "Player", "tag": "Player", "position": [0, 1, -12],
    "components": [ { "type": "RigidBody" }, { "type": "Collider", "shape": "Capsule", "radius": 0.4, "height": 2 },
      { "type": "PlayerController", "barbellRoot": "@Player/BarbellRoot",
        "OrgbarbellRootPos": "@Player/RestPose", "HoldedbarbellRootPos": "@Player/CarryPose" } ],
    "children": [
      { "name": "Model", "children": [ { "name": "Armature", "children": [
          { "name": "Body", "components": [ { "type": "Animator" } ] } ] } ] },
      { "name": "BarbellRoot", "children": [ { "name": "Plates" }, { "name": "Right" }, { "name": "Left" },
          { "name": "Horizontal" }, { "name": "Vertical" }, { "name": "Bar" } ] },
      { "name": "RestPose" }, { "name": "CarryPose" } ] },
  { "name": "Joystick", "tag": "Joystick", "components": [ { "type": "Joystick" } ] },
  { "name": "Bench", "position": [8, 0, 0],
    "components": [ { "type": "Collider", "isTrigger": true, "center": [0, 1, 0], "size": [2, 2, 2] },
      { "type": "Animator" },
      { "type": "Equipment", "equipmentAnimation": "BenchPress", "equipmentType": "Pec", "equipmentUnlocked": true,
        "equipmentStartsReady": true, "equipment": "@Bench/Model", "plateContainer": "@Bench/Plates",
        "platePositions": "@Bench/Slots", "emptyIndicator": "@Bench/Empty", "moneyPositions": "@Bench/MoneySpots",
        "moneyContainer": "@Bench/Money", "animationPos": "@Bench/Seat" } ],
    "children": [ { "name": "Model" }, { "name": "Plates" },
      { "name": "Slots", "children": [ { "name": "S0", "position": [-0.6, 1, 0] }, { "name": "S1", "position": [0.6, 1, 0] } ] },
      { "name": "Empty" }, { "name": "MoneySpots", "children": [ { "name": "M0", "position": [0, 0, -2] } ] },
      { "name": "Money" }, { "name": "Seat", "position": [0, 0, 1.5], "rotation": [0, 180, 0] } ] },
  { "name": "Drinks", "tag": "VendingMachine", "position": [-8, 0, 0],
    "components": [ { "type": "Collider", "isTrigger": true, "center": [0, 1, 0], "size": [2, 2, 2] },
      { "type": "VendingMachine", "hasCashierSystem": true, "unlocked": true, "vendingMachine": "@Drinks/Model",
        "queePositions": "@Drinks/Queue", "cashHolder": "@Drinks/Cash", "interactionTransform": "@Drinks/Counter",
        "cashier": "@Drinks/Cashier", "HOLO": "@Drinks/HOLO" } ],
    "children": [ { "name": "Model" },
      { "name": "Queue", "children": [ { "name": "Q0", "position": [0, 0, 2] }, { "name": "Q1", "position": [0, 0, 3] },
          { "name": "Q2", "position": [0, 0, 4] } ] },
      { "name": "Cash", "children": [ { "name": "N0", "active": false }, { "name": "N1", "active": false },
          { "name": "N2", "active": false }, { "name": "N3", "active": false } ] },
      { "name": "Counter", "position": [0, 0, 2], "rotation": [0, 180, 0] },
      { "name": "Cashier", "active": false }, { "name": "HOLO", "position": [3, 0, 2] } ] },
  { "name": "Serve", "position": [-5, 0, 2],
    "components": [ { "type": "Collider", "isTrigger": true, "center": [0, 1, 0], "size": [1.5, 2, 1.5] },
      { "type": "ServeCustomer", "vendingMachine": "@Drinks", "HOLO": "@Serve/Holo" } ],
    "children": [ { "name": "Holo", "components": [ { "type": "ParticleEffect" } ] } ] },
  { "name": "Priced", "tag": "VendingMachine", "position": [-8, 0, -8],
    "components": [ { "type": "Collider", "isTrigger": true, "center": [0, 1, 0], "size": [2, 2, 2] },
      { "type": "VendingMachine", "unlockPrice": 3, "emptyIndicator": "@Priced/Sign", "priceText": "@Priced/Sign/Price",
        "vendingMachine": "@Priced/Model", "queePositions": "@Priced/Queue", "cashHolder": "@Priced/Cash",
        "interactionTransform": "@Priced/Counter", "HOLO": "@Priced/HOLO" } ],
    "children": [ { "name": "Model" }, { "name": "Sign", "children": [ { "name": "Price", "components": [ { "type": "UIText" } ] } ] },
      { "name": "Queue", "children": [ { "name": "Q0", "position": [0, 0, 2] } ] }, { "name": "Cash" },
      { "name": "Counter", "position": [0, 0, 2.5] }, { "name": "HOLO" } ] },
  { "name": "Loose", "tag": "VendingMachine", "position": [8, 0, -8],
    "components": [ { "type": "Collider", "isTrigger": true, "center": [0, 1, 0], "size": [2, 2, 2] },
      { "type": "VendingMachine", "unlockPrice": 3, "queePositions": "@Loose/Queue" } ],
    "children": [ { "name": "Queue", "children": [ { "name": "Q0", "position": [0, 0, 2] } ] } ] }
] })json";

/// The scene as JSON, for a test to adjust before loading.
inline host::Json visitScene() {
    return host::Json::parse(kVisitScene);
}

/// The entry of component `type` on the top-level node `name`.
inline host::Json& componentEntry(host::Json& scene, std::string_view name, std::string_view type) {
    for (host::Json& node : scene["nodes"])
        if (node["name"] == name)
            for (host::Json& component : node["components"])
                if (component["type"] == type) return component;
    throw std::invalid_argument("no " + std::string(type) + " on " + std::string(name));
}

/// The visit scene loaded into a fresh host, with the game run's customer counters back at their
/// start; nothing has begun until the first tick.
class VisitWorld {
public:
    host::Host host;

    explicit VisitWorld(const host::Json& scene = visitScene()) {
        Customer::customerNumber = 0;
        Customer::lastFat = false;
        Customer::lastSame = 0;
        host::loadScene(host, scene, "visit scene");
    }

    host::SceneNode& node(std::string_view path) { return test_support::nodeAt(host, path); }
    template <class T>
    T& get(std::string_view path) {
        return test_support::componentAt<T>(host, path);
    }

    GlobalVariables& registry() { return get<GlobalVariables>("Registry"); }
    Equipment& bench() { return get<Equipment>("Bench"); }
    VendingMachine& drinks() { return get<VendingMachine>("Drinks"); }
    VendingMachine& priced() { return get<VendingMachine>("Priced"); }
    CustomerSpawner& spawner() { return get<CustomerSpawner>("Spawner"); }
    PlayerController& player() { return get<PlayerController>("Player"); }
    int sounds(std::string_view clip) { return host.sound().count(clip); }
    int logged(std::string_view text) { return host.log().count(text); }
    std::vector<Customer*> customers() { return host.scene().findAll<Customer>(); }

    /// A customer that stands at `position` and walks where it is sent, with its own visit
    /// switched off, so a test can drive a machine's queue by hand.
    Customer& standIn(host::vec3 position, const std::string& name) {
        host::SceneNode& n = host.scene().createNode(name);
        n.setPosition(position);
        n.addComponent<host::NavAgent>();
        Customer& customer = n.addComponent<Customer>();
        customer.agent = n.getComponent<host::NavAgent>();
        customer.setEnabled(false);
        return customer;
    }
    /// Puts the standing avatar into the trigger volume at `path`, or back outside every volume.
    void stepInto(std::string_view path) {
        player().node().setPosition(node(path).position() + host::vec3(0, 1, 0));
    }
    void stepOut() { player().node().setPosition(host::vec3(0, 1, -12)); }

    /// Runs frames until `seconds` more have passed.
    void run(double seconds) { test_support::runFor(host, seconds); }
    /// Runs frames until `done()` holds (true) or `seconds` pass (false).
    template <class Done>
    bool runUntil(Done done, double seconds) {
        const double end = host.time() + seconds;
        while (host.time() < end) {
            host.tick(kFrame);
            if (done()) return true;
        }
        return false;
    }
};

}  // namespace visit_test
