/*
 * Keeps one scene as a JSON literal, hands out parsed copies of it for editing, and loads a copy
 * into a running host through `StationWorld`. The two lookup functions return references into the
 * caller's JSON, so their edits count only if made before the world is constructed. After that,
 * tests work on the live components through the accessors. Construction runs no frame: values set
 * between it and the first tick are what the components find when they begin. Node names tie the
 * parts together, since the "@" references in the literal and the paths in the accessors both
 * spell them out.
 */
#pragma once
// A small gym for the station and guidance tests: the registry, the avatar with its barbell rig and
// joystick, the plate storage, an unlocked machine of four slots (Bench), a locked machine of
// price 3 (Rack), an expansion zone to area 2, the unlock manager with its areas and gates, the
// camera rig and the arrow. Tests adjust the JSON before loading it, or the registry before the
// first frame (as a loaded save would).
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "core/GlobalVariables.h"
#include "guidance/ArrowIndicator.h"
#include "guidance/CamManager.h"
#include "host/Host.h"
#include "host/devices/Animation.h"
#include "host/devices/Camera.h"
#include "host/devices/Haptics.h"
#include "host/devices/Hud.h"
#include "host/devices/Input.h"
#include "host/devices/Particles.h"
#include "host/devices/Sound.h"
#include "host/files/SceneFile.h"
#include "host/scene/Fields.h"
#include "player/PlayerController.h"
#include "stations/AreaUnlocker.h"
#include "stations/BarbellStorage.h"
#include "stations/Equipment.h"
#include "stations/UnlockManager.h"
#include "support/Helpers.h"

namespace station_test {

using test_support::kFrame;
/// A frame of exactly one physics step.
constexpr double kStep = host::Host::kFixedStep;

// A string starting with "@" refers to a node by its path from the root, so renaming or moving a
// node means changing each reference to it. The floor is 1 thick around y -0.5, which puts its top
// at y 0, and the 2-high avatar capsule stands on it with its centre at y 1. Each station trigger
// is 2 x 3 x 2 and raised by 1.5: the bench at x 10 covers x 9 to 11, y 0 to 3 and z -1 to 1. The
// centre of the scene stays 9 units clear of every trigger, so a moved station must keep that gap.
inline constexpr std::string_view kStationScene = R"json({ "nodes": [
  { "name": "Registry", "components": [ { "type": "GlobalVariables",
      "plateColors": [[1, 0, 0, 1], [0, 1, 0, 1], [0, 0, 1, 1]],
      "equipments": ["@Bench", "@Rack"], "areaUnlockers": ["@Zone"] } ] },
  { "name": "Audio", "components": [ { "type": "AudioManager", "collect": "collect", "expand": "expand",
      "givingStuff": "givingStuff", "moneySFX": "moneySFX", "openMachine": "openMachine",
      "sfxPurchase": "sfxPurchase", "sfxUpgrade": "sfxUpgrade", "sfxUpgrade1": "sfxUpgrade1",
      "sfxVitaminBar": "sfxVitaminBar" } ] },
  { "name": "Spawner", "components": [ { "type": "CustomerSpawner" } ], "children": [ { "name": "Door" } ] },
  { "name": "MainCamera", "position": [0, 10, -8], "components": [ { "type": "Camera" } ] },
  { "name": "Rig", "components": [
      { "type": "VirtualCamera", "follow": "@Player", "camera": "@MainCamera" },
      { "type": "FramingBody", "lookaheadTime": 0.5, "lookaheadSmoothing": 20 },
      { "type": "CamManager" } ] },
  { "name": "Indicator", "components": [ { "type": "ArrowIndicator" } ], "children": [ { "name": "Pointer" } ] },
  { "name": "Progress", "components": [ { "type": "UnlockManager", "barbellStorage": "@Storage",
      "upgradeMachine": "@UpgradeMachine", "toCompleteForIndicator": "@Bench", "toUnlockForIndicator": "@UnlockGoal",
      "progress1": ["@Stage2"], "areas": ["@Area1", "@Area2"], "areasObstacle": ["@Obstacle1", "@Obstacle2"] } ] },
  { "name": "Floor", "position": [0, -0.5, 0], "components": [ { "type": "Collider", "size": [80, 1, 80] } ] },
  { "name": "Player", "tag": "Player", "position": [0, 1, 0],
    "components": [ { "type": "RigidBody" }, { "type": "Collider", "shape": "Capsule", "radius": 0.4, "height": 2 },
      { "type": "PlayerController", "barbellRoot": "@Player/BarbellRoot",
        "OrgbarbellRootPos": "@Player/RestPose", "HoldedbarbellRootPos": "@Player/CarryPose" } ],
    "children": [
      { "name": "Model", "children": [ { "name": "Armature", "children": [
          { "name": "Body", "components": [ { "type": "Animator" } ] } ] } ] },
      { "name": "BarbellRoot", "children": [ { "name": "Plates" }, { "name": "Right", "position": [0.3, 0, 0] },
          { "name": "Left", "position": [-0.3, 0, 0] }, { "name": "Horizontal" }, { "name": "Vertical" },
          { "name": "Bar" } ] },
      { "name": "RestPose" }, { "name": "CarryPose", "position": [0, 1, 0] } ] },
  { "name": "Joystick", "tag": "Joystick", "components": [ { "type": "Joystick" } ] },
  { "name": "HUD", "children": [
      { "name": "Circle", "components": [ { "type": "UIImage" } ] },
      { "name": "Count", "components": [ { "type": "UIText" } ] } ] },
  { "name": "Storage", "position": [-10, 0, 0],
    "components": [ { "type": "Collider", "isTrigger": true, "center": [0, 1.5, 0], "size": [2, 3, 2] },
      { "type": "BarbellStorage", "loadingCircle": "@HUD/Circle", "capacityText": "@HUD/Count",
        "holoEffect": "@Storage/Holo" } ],
    "children": [ { "name": "PlateOrigin", "position": [0, 1, 1] },
      { "name": "Holo", "components": [ { "type": "ParticleEffect" } ] } ] },
  { "name": "Bench", "position": [10, 0, 0],
    "components": [ { "type": "Collider", "isTrigger": true, "center": [0, 1.5, 0], "size": [2, 3, 2] },
      { "type": "Animator" },
      { "type": "Equipment", "equipmentAnimation": "BenchPress", "equipmentType": "Pec", "equipmentUnlocked": true,
        "unlockPrice": 20, "priceText": "@Bench/Price", "equipment": "@Bench/Model", "plateContainer": "@Bench/Plates",
        "platePositions": "@Bench/Slots", "emptyIndicator": "@Bench/Empty", "moneyPositions": "@Bench/MoneySpots",
        "moneyContainer": "@Bench/Money", "animationPos": "@Bench/Seat", "starParticle": "@Bench/Stars" } ],
    "children": [ { "name": "Model" }, { "name": "Plates" },
      { "name": "Slots", "children": [ { "name": "S0", "position": [-0.6, 1, 0] }, { "name": "S1", "position": [0.6, 1, 0] },
          { "name": "S2", "position": [-0.7, 1, 0] }, { "name": "S3", "position": [0.7, 1, 0] } ] },
      { "name": "Empty" },
      { "name": "MoneySpots", "children": [ { "name": "M0", "position": [-1, 0, 4] }, { "name": "M1", "position": [0, 0, 4] },
          { "name": "M2", "position": [1, 0, 4] } ] },
      { "name": "Money" }, { "name": "Seat", "position": [0, 0, -1] },
      { "name": "Stars", "components": [ { "type": "ParticleEffect" } ] },
      { "name": "Price", "components": [ { "type": "UIText" } ] } ] },
  { "name": "Rack", "position": [20, 0, 0],
    "components": [ { "type": "Collider", "isTrigger": true, "center": [0, 1.5, 0], "size": [2, 3, 2] },
      { "type": "Animator" },
      { "type": "Equipment", "equipmentAnimation": "Squat", "equipmentType": "Squat", "unlockPrice": 3,
        "priceText": "@Rack/Price", "equipment": "@Rack/Model", "plateContainer": "@Rack/Plates",
        "platePositions": "@Rack/Slots", "emptyIndicator": "@Rack/Empty", "moneyPositions": "@Rack/MoneySpots",
        "moneyContainer": "@Rack/Money", "animationPos": "@Rack/Seat", "starParticle": "@Rack/Stars" } ],
    "children": [ { "name": "Model" }, { "name": "Plates" },
      { "name": "Slots", "children": [ { "name": "S0", "position": [-0.6, 1, 0] }, { "name": "S1", "position": [0.6, 1, 0] } ] },
      { "name": "Empty" }, { "name": "MoneySpots", "children": [ { "name": "M0", "position": [0, 0, 4] } ] },
      { "name": "Money" }, { "name": "Seat" },
      { "name": "Stars", "components": [ { "type": "ParticleEffect" } ] },
      { "name": "Price", "components": [ { "type": "UIText" } ] } ] },
  { "name": "Area1" }, { "name": "Area2" }, { "name": "Obstacle1" }, { "name": "Obstacle2" },
  { "name": "Zone", "position": [0, 0, 10],
    "components": [ { "type": "Collider", "isTrigger": true, "center": [0, 1.5, 0], "size": [2, 3, 2] },
      { "type": "AreaUnlocker", "area": 2, "unlockPrice": 5, "priceText": "@Zone/Label" } ],
    "children": [ { "name": "Label", "components": [ { "type": "UIText" } ] } ] },
  { "name": "Stage2" },
  { "name": "UnlockGoal", "position": [20, 0, -3] },
  { "name": "UpgradeMachine", "position": [0, 0, -10] }
] })json";

/// The scene as JSON, for a test to adjust before loading.
inline host::Json stationScene() {
    // Parsed anew at each call, so what one test changes in its copy cannot reach another test.
    return host::Json::parse(kStationScene);
}

/// The top-level node entry named `name`.
inline host::Json& nodeEntry(host::Json& scene, std::string_view name) {
    // Looks at the top-level array alone: "Indicator" is found, its child "Pointer" is not. With
    // duplicate names the first entry wins. The reference points into `scene` and lasts no longer
    // than that object.
    for (host::Json& node : scene["nodes"])
        if (node["name"] == name) return node;
    // A misspelt name stops the test here, where otherwise it would run on a scene that was not
    // adjusted.
    throw std::invalid_argument("no node " + std::string(name) + " in the station scene");
}

/// The entry of component `type` on the top-level node `name`, for adjusting its scene fields.
inline host::Json& componentEntry(host::Json& scene, std::string_view name, std::string_view type) {
    // The node is resolved first, so an unknown node throws from `nodeEntry` with its own message.
    // If a node carries two components of one type, the first is returned.
    for (host::Json& component : nodeEntry(scene, name)["components"])
        if (component["type"] == type) return component;
    // Reached when the node exists but has no component of that type, so the message names both.
    throw std::invalid_argument("no " + std::string(type) + " on " + std::string(name));
}

/// The station scene loaded into a fresh host; nothing has begun until the first tick.
class StationWorld {
public:
    // Public so that tests can tick it and read its log, sound and haptics directly. The accessors
    // look everything up in here, so a reference from them must not outlive the world.
    host::Host host;

    // The default argument parses a fresh scene for each world. It is a temporary that ends once
    // construction is done, so the loaded scene must not depend on the JSON afterwards.
    explicit StationWorld(const host::Json& scene = stationScene(), host::HostOptions options = {})
        : host(std::move(options)) {
        host::loadScene(host, scene, "station scene");
    }

    host::SceneNode& node(std::string_view path) { return test_support::nodeAt(host, path); }
    template <class T>
    T& get(std::string_view path) {
        // `T` cannot be deduced from the path, so callers name it, as in
        // `get<Equipment>("Bench")`.
        return test_support::componentAt<T>(host, path);
    }

    GlobalVariables& registry() { return get<GlobalVariables>("Registry"); }
    PlayerController& player() { return get<PlayerController>("Player"); }
    Equipment& bench() { return get<Equipment>("Bench"); }
    // Its JSON leaves out `equipmentUnlocked`, which the bench sets to true, and it has two plate
    // slots where the bench has four.
    Equipment& rack() { return get<Equipment>("Rack"); }
    AreaUnlocker& zone() { return get<AreaUnlocker>("Zone"); }
    BarbellStorage& storage() { return get<BarbellStorage>("Storage"); }
    host::Joystick& joystick() { return get<host::Joystick>("Joystick"); }
    // Shares the "Rig" node with the virtual camera below; the component type alone tells the two
    // apart.
    host::FramingBody& framing() { return get<host::FramingBody>("Rig"); }
    host::VirtualCamera& virtualCamera() { return get<host::VirtualCamera>("Rig"); }
    // In the scene each AudioManager field holds a clip of the same name, so the field name serves
    // as `clip`, for example `sounds("moneySFX")`.
    int sounds(std::string_view clip) { return host.sound().count(clip); }
    int logged(std::string_view text) { return host.log().count(text); }

    /// Puts the standing avatar at the node `path` (into its trigger volume).
    void stepInto(std::string_view path) {
        // Stations lie at floor height, so 1 is added to put the capsule's feet on the floor: for
        // the bench at (10, 0, 0) the avatar goes to (10, 1, 0), inside the trigger. This only
        // sets the position. The caller has to run a frame before the station can notice the
        // entry.
        player().node().setPosition(node(path).position() + host::vec3(0, 1, 0));
    }
    /// Puts the avatar back at the scene's empty centre, outside every station.
    void stepOut() { player().node().setPosition(host::vec3(0, 1, 0)); }
    /// Gives the avatar `count` plates, as the storage would.
    void loadPlates(int count) {
        // Calls the pick-up directly, so the avatar need not stand in the storage trigger and no
        // frame runs between plates. Each plate starts at the storage's origin node, (-10, 1, 1)
        // in this scene. A count of 0 or less adds nothing, and a count above the avatar's
        // capacity is not caught by this loop.
        for (int i = 0; i < count; ++i) player().PickUpPlate(node("Storage/PlateOrigin").position());
    }
    /// Runs frames of `dt` until `seconds` more have passed.
    void run(double seconds, double dt = kFrame) { test_support::runFor(host, seconds, dt); }
};

}  // namespace station_test
