#pragma once
// A small gym for the player's tests: the registry with a three-colour plate palette, the sounds,
// the joystick, the camera, the HUD with its cash counter, the avatar with its barbell rig, one
// machine to hand plates to and one vending machine with takings.
#include <gtest/gtest.h>

#include "core/GlobalVariables.h"
#include "host/Host.h"
#include "host/devices/Animation.h"
#include "host/devices/Camera.h"
#include "host/devices/Haptics.h"
#include "host/devices/Hud.h"
#include "host/devices/Input.h"
#include "host/devices/Sound.h"
#include "host/files/SceneFile.h"
#include "host/physics/Physics.h"
#include "player/PlayerController.h"
#include "player/UIManager.h"
#include "stations/Equipment.h"
#include "stations/VendingMachine.h"
#include "support/Helpers.h"

namespace player_test {

using test_support::kFrame;
/// Palette colours A, B and C.
constexpr host::Color kA{1, 0, 0, 1}, kB{0, 1, 0, 1}, kC{0, 0, 1, 1};

// The avatar stands turned a quarter round, so facing -Z at begin is the player's doing. The
// machine's own node is inactive: only the player's side of a hand-over runs, onto live slots.
inline const char* kPlayerScene = R"({"nodes": [
  {"name": "Registry", "components": [{"type": "GlobalVariables",
      "plateColors": [[1, 0, 0, 1], [0, 1, 0, 1], [0, 0, 1, 1]]}]},
  {"name": "Audio", "components": [{"type": "AudioManager",
      "collect": "collect", "moneySFX": "moneySFX", "sfxPurchase": "sfxPurchase"}]},
  {"name": "Stick", "tag": "Joystick", "components": [{"type": "Joystick"}]},
  {"name": "Camera", "position": [0, 5, -10], "components": [{"type": "Camera"}]},
  {"name": "HUD", "components": [{"type": "UIManager", "cashIcon": "@HUD/CashIcon", "cashText": "@HUD/CashText",
      "UICashContainer": "@HUD/FlyingCash", "upgradeMenu": "@HUD/UpgradeMenu"}],
   "children": [
    {"name": "CashIcon", "position": [120, 1800, 0], "components": [{"type": "UIImage"}]},
    {"name": "CashText", "position": [220, 1800, 0], "components": [{"type": "UIText", "text": "?"}]},
    {"name": "FlyingCash", "components": [{"type": "UIRect", "size": [1080, 1920]}]},
    {"name": "UpgradeMenu", "active": false, "components": [{"type": "UIRect", "size": [900, 1200]}]}]},
  {"name": "Player", "tag": "Player", "rotation": [0, 90, 0],
   "components": [
    {"type": "PlayerController", "barbellRoot": "@Player/BarbellRoot",
     "OrgbarbellRootPos": "@Player/RestPose", "HoldedbarbellRootPos": "@Player/CarryPose"},
    {"type": "RigidBody", "useGravity": false},
    {"type": "Collider", "shape": "Capsule", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0]}],
   "children": [
    {"name": "Model", "children": [{"name": "Armature", "children": [
        {"name": "Body", "components": [{"type": "Animator"}]}]}]},
    {"name": "BarbellRoot", "position": [0, 1, 0.3], "children": [
      {"name": "PlateContainer"},
      {"name": "RightMarker", "position": [0.3, 0, 0], "rotation": [0, 0, 90]},
      {"name": "LeftMarker", "position": [-0.3, 0, 0], "rotation": [0, 0, -90]},
      {"name": "HorizontalBarPos", "position": [0, 0.2, 0.1], "rotation": [0, 0, 90]},
      {"name": "VerticalBarPos", "position": [0.4, -0.3, 0], "rotation": [90, 0, 0]},
      {"name": "Barbell"}]},
    {"name": "RestPose", "position": [0, 1, 0.3]},
    {"name": "CarryPose", "position": [0, 1.4, 0.6], "rotation": [20, 0, 0]}]},
  {"name": "Machine", "active": false, "components": [{"type": "Equipment", "plateContainer": "@MachineParts/Plates"}]},
  {"name": "MachineParts", "position": [6, 0, 6], "scale": [2, 2, 2], "children": [
    {"name": "Plates"},
    {"name": "Slots", "children": [
      {"name": "Slot0", "position": [0, 0.5, 0], "rotation": [0, 0, 90]},
      {"name": "Slot1", "position": [0.2, 0.5, 0], "rotation": [0, 0, 90]}]}]},
  {"name": "Vending", "tag": "VendingMachine", "position": [-8, 0, 4],
   "components": [{"type": "VendingMachine", "cashHolder": "@Vending/CashHolder"},
                  {"type": "Collider", "shape": "Box", "size": [2, 2, 2], "center": [0, 1, 0], "isTrigger": true}],
   "children": [{"name": "CashHolder", "position": [0, 1.2, 0], "children": [
      {"name": "Note0", "active": false}, {"name": "Note1", "active": false}, {"name": "Note2", "active": false}]}]}
]})";

/// The scene above, begun (one frame run), with handles on the parts the tests look at.
class PlayerSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::loadScene(host, host::Json::parse(kPlayerScene), "player-scene.json");
        host.tick(kFrame);
        ASSERT_TRUE(PlayerController::instance) << "the scene has a player";
    }

    /// Runs frames for at least `seconds` of host time.
    void run(double seconds) { test_support::runFor(host, seconds); }
    host::SceneNode& at(const char* path) {
        host::SceneNode* n = host.scene().findPath(path);
        EXPECT_NE(n, nullptr) << path;
        return *n;
    }

    host::Host host;
    PlayerController& player() { return *PlayerController::instance; }
    GlobalVariables& registry() { return *GlobalVariables::instance; }
    UIManager& hud() { return *UIManager::instance; }
    host::Animator& animator() { return *at("Player/Model/Armature/Body").getComponent<host::Animator>(); }
    host::Joystick& stick() { return *at("Stick").getComponent<host::Joystick>(); }
    host::RigidBody& body() { return *at("Player").getComponent<host::RigidBody>(); }
    Equipment& machine() { return *at("Machine").getComponent<Equipment>(); }
    host::SceneNode& slot(int i) { return *at("MachineParts/Slots").child(static_cast<size_t>(i)); }
};

/// Some log line contains `text`.
inline bool logged(host::Host& host, std::string_view text) {
    for (const host::LogLine& line : host.log().lines())
        if (line.text.find(text) != std::string::npos) return true;
    return false;
}

using test_support::Near;

}  // namespace player_test
