#pragma once
// The game's component types that the app's runner, state dump and scripts read by name. Those
// include none of the game's headers: they find these components through their type
// declarations, so they keep working as the game grows, and tests can point them at stand-in
// types of their own. The rest of the app is the game's own top floor and includes its headers
// where it plays or reports it (the type registry, the autopilot, the balance report, the
// welcome back, the script's `set`, the windowed runner).
#include <string>
#include <vector>

namespace app {

/// A list field of the state registry naming every station of one type, in save-slot order.
struct RegistryList {
    /// Name of the list field on the registry ("equipments"); also its state dump section.
    std::string field;
    /// Component type of its entries ("Equipment").
    std::string type;
};

/// A state dump section listing every component of one type in scan order.
struct ScanSection {
    /// Section name in the state dump ("customers").
    std::string section;
    /// Component type listed ("Customer").
    std::string type;
    /// Also list those under hidden nodes (the rows of a closed menu).
    bool includeHidden = false;
};

/// A top-level state dump value read from one declared field of the first component of a type.
struct DumpValue {
    /// Key in the state dump ("upgradeMenuOpen").
    std::string key;
    /// Component type that holds it ("UIManager").
    std::string type;
    /// Its declared field or state value.
    std::string field;
};

/// HUD buttons that a script's `tap` names by kind, "PREFIX:KIND": the button of the component of
/// `type` whose `kindField` reads KIND.
struct TapKind {
    /// "upgrade:" in "upgrade:trainer".
    std::string prefix;
    /// Component type of the rows ("UpgradeItem").
    std::string type;
    /// Declared field naming the row's kind ("upgradeType").
    std::string kindField;
    /// Declared field referencing the row's button ("itemButton").
    std::string buttonField;
};

/// Which component types and tags play which role for the app.
struct GameTypes {
    /// Tag of the avatar, which `walkTo` steers.
    std::string playerTag = "Player";
    /// Tag of the node carrying the on-screen joystick that scripts push.
    std::string joystickTag = "Joystick";
    /// The state registry; `set` in a script writes its fields.
    std::string registry = "GlobalVariables";
    /// The avatar's controller, shown as the `player` section.
    std::string player = "PlayerController";
    /// Loads and writes the save; a scene without one would lose every run's progress.
    std::string saveManager = "SaveManager";
    /// Station lists of the registry, in the order the state dump shows them.
    std::vector<RegistryList> lists = {
        {"equipments", "Equipment"},
        {"vendingMachines", "VendingMachine"},
        {"areaUnlockers", "AreaUnlocker"},
    };
    /// Characters, listed in scan order.
    std::vector<ScanSection> scans = {
        {"customers", "Customer"},
        {"trainers", "Trainer"},
        {"upgrades", "UpgradeItem", true},
    };
    /// Single values, after the characters.
    std::vector<DumpValue> values = {
        {"upgradeMenuOpen", "UIManager", "upgradeMenuOpen"},
        {"cameraFollows", "VirtualCamera", "follow"},
        {"arrowShown", "ArrowIndicator", "shown"},
        {"arrowPointsAt", "ArrowIndicator", "pointsAt"},
    };
    /// Buttons a script taps by kind.
    std::vector<TapKind> taps = {
        {"upgrade:", "UpgradeItem", "upgradeType", "itemButton"},
    };
};

}  // namespace app
