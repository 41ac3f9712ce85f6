#pragma once
// Gamepads through SDL's game controller API, plugged in and out while the game runs: the left
// stick of whichever pad is pushed steers, and their buttons arrive as window events. The pads
// never rumble: the game's haptics ask for no game-controller rumble.
#include <cstdint>
#include <vector>

#include "host/Math.h"
#include "host/platform/Window.h"

union SDL_Event;
typedef struct _SDL_GameController SDL_GameController;

namespace host::platform {

class Gamepads {
public:
    /// Part of the stick's throw that counts as rest: a worn stick never quite centres.
    static constexpr float kDeadZone = 0.2f;

    /// Starts SDL's game controllers; the pads already plugged in arrive as events like later ones.
    Gamepads();
    ~Gamepads();
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    /// Takes one SDL event: opens a pad plugged in, closes one pulled out, and turns a press of
    /// Start, A, B or the D-pad into `out`. True when `out` was set.
    bool take(const SDL_Event& e, WindowEvent& out);
    /// The left stick of the pad that is pushed (of the one used last, when several are): x right,
    /// y up, each in -1 to 1; zero within the dead zone and with no pad. A pad lying idle never
    /// holds back the one in the player's hands.
    vec2 stick() const;
    /// How many pads are open.
    int count() const { return static_cast<int>(pads_.size()); }

private:
    /// The open pads; the one used last is at the back.
    std::vector<SDL_GameController*> pads_;
    bool started_ = false;

    /// The open pad with this joystick instance id, or pads_.end().
    std::vector<SDL_GameController*>::iterator find(int32_t instance);
};

}  // namespace host::platform
