#pragma once

namespace app {

/// Declares every component type of the engine and the game to the scene loader.
void registerAllComponents();

}  // namespace app
