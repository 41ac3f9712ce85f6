#pragma once
// The game's icon, drawn in code at any size: a barbell with a red and a yellow plate on each side
// on a blue tile. The window shows it, and the build writes it as the desktop's icon files.
#include <cstdint>
#include <vector>

namespace host::platform {

class IconArt {
public:
    /// Size of the picture the window hands the desktop, pixels square.
    static constexpr int kWindowSize = 64;

    /// Share of a maskable icon's side within which a launcher's mask never cuts (its safe circle).
    static constexpr float kMaskableSafeZone = 0.8f;

    /// The icon as `size` x `size` RGBA pixels (8 bits each, straight alpha), top row first.
    /// `maskable`: the tile fills the whole square and the barbell keeps inside the safe zone,
    /// for launchers that cut icons to their own shape (a phone's home screen).
    static std::vector<uint8_t> pixels(int size, bool maskable = false);
};

}  // namespace host::platform
