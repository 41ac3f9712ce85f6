#pragma once
// The game's component types that the app reads by name. The app never includes the game's
// headers: it finds these components through their type declarations, so it keeps working as the
// game grows, and tests can point it at stand-in types of their own.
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
    };
};

}  // namespace app
