#pragma once

#include <string>

namespace host {
class Host;
}

namespace app {

/// Declares every component type of the engine and the game to the scene loader, and the game's
/// motions (its exercises, a drink) to the renderer.
void registerAllComponents();

/// Checks the resources the game loads by name at run time (the asset registry and its templates);
/// false, with `error` saying what is missing, when the game cannot run.
bool checkGameResources(host::Host& host, std::string& error);

}  // namespace app
