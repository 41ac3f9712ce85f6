#pragma once

namespace host {

/// Declares the engine's own component types (colliders, agents, devices) to the scene loader.
void registerHostComponents();

}  // namespace host
