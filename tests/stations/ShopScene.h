#pragma once
// The station gym with the upgrade shop and the trainers: the HUD manager with its hidden upgrade
// menu of seven rows, the upgrade machine's zone (Shop, just in front of the UpgradeMachine gate),
// a trainer spawner with two spawn points near the storage, and a walkable strip from the storage to the
// machines.
#include <string>
#include <string_view>
#include <vector>

#include "characters/Trainer.h"
#include "characters/TrainerSpawner.h"
#include "host/scene/Scene.h"
#include "player/UIManager.h"
#include "stations/StationScene.h"
#include "stations/UpgradeItem.h"
#include "stations/UpgradeMachine.h"

namespace station_test {

inline constexpr std::string_view kShopNodes = R"json([
  { "name": "UI", "components": [ { "type": "UIManager", "upgradeMenu": "@Menu" } ] },
  { "name": "Menu", "active": false, "components": [ { "type": "UIRect" } ], "children": [
      { "name": "Rows", "children": [] } ] },
  { "name": "ShopCircle", "components": [ { "type": "UIImage" } ] },
  { "name": "Shop", "position": [0, 0, -11.5],
    "components": [ { "type": "Collider", "isTrigger": true, "center": [0, 1.5, 0], "size": [2, 3, 2] },
      { "type": "UpgradeMachine", "loadingCircle": "@ShopCircle", "holoEffect": "@Shop/Holo" } ],
    "children": [ { "name": "Holo", "components": [ { "type": "ParticleEffect" } ] } ] },
  { "name": "Trainers", "position": [-6, 0, 4], "components": [ { "type": "TrainerSpawner" } ],
    "children": [ { "name": "P0", "position": [0, 0, 0] }, { "name": "P1", "position": [2, 0, 0] } ] }
])json";

/// One row of the menu, laid out as the rows expect: slider on the row, button at child 1 with
/// its price label, description at child 2.
inline host::Json menuRow(const char* type, const char* name, const char* sceneText = "") {
    host::Json row =
        host::Json::parse(R"({ "components": [ { "type": "UISlider" }, { "type": "UpgradeItem" } ],
        "children": [ { "name": "Icon" },
          { "name": "Button", "components": [ { "type": "UIButton" } ],
            "children": [ { "name": "Price", "components": [ { "type": "UIText" } ] } ] },
          { "name": "Description", "components": [ { "type": "UIText" } ] } ] })");
    row["name"] = type;
    row["components"][1]["upgradeType"] = type;
    row["components"][1]["upgradeName"] = name;
    row["children"][2]["components"][0]["text"] = sceneText;
    return row;
}

/// The station scene with the shop, the menu and the trainer spawner added.
inline host::Json shopScene() {
    host::Json scene = stationScene();
    host::Json added = host::Json::parse(kShopNodes);
    host::Json& rows = added[1]["children"][0]["children"];
    rows.push_back(menuRow("playerWalkSpeed", "Speed"));
    rows.push_back(menuRow("playerMaxPlates", "Capacity"));
    rows.push_back(menuRow("playerPickUpTime", "Pick Up"));
    rows.push_back(menuRow("cashier", "Cashier", "Serves the drinks"));
    rows.push_back(menuRow("trainer", "Trainer"));
    rows.push_back(menuRow("trainerWalkSpeed", "Trainer Speed"));
    rows.push_back(menuRow("trainerMaxPlates", "Trainer Capacity"));
    for (host::Json& node : added) scene["nodes"].push_back(node);
    // Only the strip from the storage to the machines is walkable: a small mesh bakes fast.
    scene["nodes"].push_back(host::Json::parse(R"({ "name": "Walkway", "position": [5, -0.5, 0],
        "components": [ { "type": "Collider", "size": [34, 1, 12] }, { "type": "NavWalkable" } ] })"));
    return scene;
}

/// The shop gym loaded into a fresh host.
class ShopWorld : public StationWorld {
public:
    explicit ShopWorld(const host::Json& scene = shopScene()) : StationWorld(scene) {}

    UpgradeItem& row(std::string_view type) { return get<UpgradeItem>("Menu/Rows/" + std::string(type)); }
    host::UIText& priceLabel(std::string_view type) {
        return get<host::UIText>("Menu/Rows/" + std::string(type) + "/Button/Price");
    }
    host::UIText& description(std::string_view type) {
        return get<host::UIText>("Menu/Rows/" + std::string(type) + "/Description");
    }
    host::UIButton& button(std::string_view type) {
        return get<host::UIButton>("Menu/Rows/" + std::string(type) + "/Button");
    }
    UpgradeMachine& shop() { return get<UpgradeMachine>("Shop"); }
    bool menuOpen() { return node("Menu").activeSelf(); }
    /// Every trainer of the scene, in spawn order.
    std::vector<Trainer*> trainers() { return host.scene().findAll<Trainer>(); }
    /// Stands in the shop until the menu has opened.
    void openMenu() {
        stepInto("Shop");
        for (int i = 0; i < 120 && !menuOpen(); ++i) host.tick(kFrame);
    }
};

}  // namespace station_test
