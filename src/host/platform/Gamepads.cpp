#include "host/platform/Gamepads.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace host::platform {
namespace {

/// The full throw of a stick axis as SDL reports it.
constexpr float kAxisMax = 32767;

/// The pad's buttons the game answers, as SDL names them.
constexpr std::pair<Uint8, WindowEvent::PadButton> kButtons[] = {
    {SDL_CONTROLLER_BUTTON_START, WindowEvent::PadButton::Start},
    {SDL_CONTROLLER_BUTTON_A, WindowEvent::PadButton::A},
    {SDL_CONTROLLER_BUTTON_B, WindowEvent::PadButton::B},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, WindowEvent::PadButton::Up},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, WindowEvent::PadButton::Down},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, WindowEvent::PadButton::Left},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, WindowEvent::PadButton::Right},
};

}  // namespace

Gamepads::Gamepads() {
    started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

Gamepads::~Gamepads() {
    for (SDL_GameController* pad : pads_) SDL_GameControllerClose(pad);
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

std::vector<SDL_GameController*>::iterator Gamepads::find(int32_t instance) {
    return std::find_if(pads_.begin(), pads_.end(), [&](SDL_GameController* pad) {
        return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == instance;
    });
}

bool Gamepads::take(const SDL_Event& e, WindowEvent& out) {
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED:
            // The event carries the device index; a pad may be announced twice (at start and by
            // the plug), and is opened once.
            if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
                if (find(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad))) == pads_.end())
                    pads_.push_back(pad);
                else
                    SDL_GameControllerClose(pad);
            }
            return false;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (auto it = find(e.cdevice.which); it != pads_.end()) {
                SDL_GameControllerClose(*it);
                pads_.erase(it);
            }
            return false;
        case SDL_CONTROLLERBUTTONDOWN: {
            // The pad pressed last is the one that steers.
            if (auto it = find(e.cbutton.which); it != pads_.end()) std::rotate(it, it + 1, pads_.end());
            const auto* known = std::find_if(std::begin(kButtons), std::end(kButtons),
                                             [&](const auto& b) { return b.first == e.cbutton.button; });
            if (known == std::end(kButtons)) return false;
            out = {WindowEvent::Kind::PadButton};
            out.padButton = known->second;
            return true;
        }
        default:
            return false;
    }
}

vec2 Gamepads::stick() const {
    // The pad used last first.
    for (auto pad = pads_.rbegin(); pad != pads_.rend(); ++pad) {
        // Up on the stick reads negative in SDL; up on the screen is the game's forward.
        const vec2 a(SDL_GameControllerGetAxis(*pad, SDL_CONTROLLER_AXIS_LEFTX) / kAxisMax,
                     -SDL_GameControllerGetAxis(*pad, SDL_CONTROLLER_AXIS_LEFTY) / kAxisMax);
        if (glm::length(a) > kDeadZone) return a;
    }
    return {0, 0};
}

}  // namespace host::platform
