#pragma once
// What must hold of a running game after every frame, whatever the player does: the engine's own
// invariants (Host::validate: the scene graph, the broadphases, the trigger pairs) and the game's
// (the registry's per-station lists no longer than its station lists leave room for, each vending
// machine's queue).
// The tests and the fuzz targets check them after every tick.
#include <string>
#include <vector>

namespace host {
class Host;
}

namespace app {

/// Every way the running game has come apart, in words; none while it holds together.
std::vector<std::string> validateGame(host::Host& host);

}  // namespace app
