// Gamepads through SDL's virtual joystick: a pad plugged in while the game runs steers with its
// left stick, its buttons come as the window's events, it never rumbles, and it can be pulled out
// again; with two pads, the one pushed steers.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "host/devices/Haptics.h"
#include "host/platform/Gamepads.h"

namespace {

using host::platform::Gamepads;
using host::platform::WindowEvent;
using Button = WindowEvent::PadButton;

/// A pad as SDL's virtual joystick, with every button and axis of a game controller; it keeps
/// the rumbles asked of it.
class VirtualPad {
public:
    VirtualPad() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Platehouse test pad";
        desc.userdata = this;
        desc.Rumble = [](void* self, Uint16 low, Uint16 high) {
            static_cast<VirtualPad*>(self)->rumbles.push_back({low, high});
            return 0;
        };
        index_ = SDL_JoystickAttachVirtualEx(&desc);
        joystick_ = SDL_JoystickOpen(index_);
    }
    ~VirtualPad() { unplug(); }
    void unplug() {
        if (!joystick_) return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    bool plugged() const { return joystick_ != nullptr; }
    void axis(SDL_GameControllerAxis a, Sint16 value) { SDL_JoystickSetVirtualAxis(joystick_, a, value); }
    void button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joystick_, b, down); }

    std::vector<std::pair<Uint16, Uint16>> rumbles;

private:
    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

/// The window events the pads made of what SDL has queued.
std::vector<WindowEvent> pump(Gamepads& pads) {
    SDL_JoystickUpdate();
    std::vector<WindowEvent> out;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        if (WindowEvent w; pads.take(e, w)) out.push_back(w);
    return out;
}

TEST(Gamepads, APadPluggedInSteersPressesNeverRumblesAndCanBePulledOut) {
    Gamepads pads;
    EXPECT_EQ(pads.count(), 0);
    VirtualPad pad;
    ASSERT_TRUE(pad.plugged()) << SDL_GetError();
    pump(pads);
    ASSERT_EQ(pads.count(), 1) << "plugged in while running";

    // Only the stick's direction counts, and a nudge inside the dead zone is rest.
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 3000);
    pump(pads);
    EXPECT_EQ(pads.stick(), host::vec2(0, 0));
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -32767);
    pump(pads);
    EXPECT_NEAR(pads.stick().x, 0, 1e-4);
    EXPECT_NEAR(pads.stick().y, 1, 1e-4) << "up on the stick is up on the screen";

    const std::pair<SDL_GameControllerButton, Button> buttons[] = {
        {SDL_CONTROLLER_BUTTON_START, Button::Start},
        {SDL_CONTROLLER_BUTTON_A, Button::A},
        {SDL_CONTROLLER_BUTTON_B, Button::B},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, Button::Up},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, Button::Down},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, Button::Left},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, Button::Right}};
    for (const auto& [sdl, button] : buttons) {
        pad.button(sdl, true);
        const auto events = pump(pads);
        ASSERT_EQ(events.size(), 1u) << SDL_GameControllerGetStringForButton(sdl);
        EXPECT_EQ(events[0].kind, WindowEvent::Kind::PadButton);
        EXPECT_EQ(events[0].padButton, button) << SDL_GameControllerGetStringForButton(sdl);
        pad.button(sdl, false);
        EXPECT_TRUE(pump(pads).empty()) << "a release is no press";
    }
    pad.button(SDL_CONTROLLER_BUTTON_X, true);
    EXPECT_TRUE(pump(pads).empty()) << "buttons the game does not use";

    // The game's haptics are recorded and ask for no rumble of the pad.
    host::Haptics haptics;
    haptics.pulse(host::HapticType::HeavyImpact);
    haptics.pulse(host::HapticType::Success);
    pump(pads);
    EXPECT_EQ(haptics.pulses().size(), 2u);
    EXPECT_TRUE(pad.rumbles.empty());

    pad.unplug();
    pump(pads);
    EXPECT_EQ(pads.count(), 0);
    EXPECT_EQ(pads.stick(), host::vec2(0, 0));
}

TEST(Gamepads, WithTwoPadsThePadPushedSteersWhicheverWasPressedLast) {
    Gamepads pads;
    VirtualPad inHand, onTheTable;
    ASSERT_TRUE(inHand.plugged() && onTheTable.plugged()) << SDL_GetError();
    pump(pads);
    ASSERT_EQ(pads.count(), 2);
    // The pad on the table was pressed last, and lies still; the one in hand is pushed right.
    onTheTable.button(SDL_CONTROLLER_BUTTON_A, true);
    onTheTable.button(SDL_CONTROLLER_BUTTON_A, false);
    inHand.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    pump(pads);
    EXPECT_NEAR(pads.stick().x, 1, 1e-4) << "the pad in hand steers without a press of its own";
    // Both pushed: the pad pressed last steers.
    onTheTable.axis(SDL_CONTROLLER_AXIS_LEFTY, -32767);
    pump(pads);
    EXPECT_NEAR(pads.stick().y, 1, 1e-4);
    EXPECT_NEAR(pads.stick().x, 0, 1e-4);
    inHand.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    onTheTable.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    pump(pads);
    EXPECT_EQ(pads.stick(), host::vec2(0, 0));
}

}  // namespace
