// Where the window reopens: a place kept from the last run is used only where it lies whole on a
// display, so a window never opens with its title bar above the screen or larger than any display.
#include <gtest/gtest.h>

#include "host/platform/Window.h"

namespace {

using host::platform::DisplayArea;
using host::platform::Window;
using host::platform::WindowPlace;

TEST(WindowPlace, APlaceIsUsedOnlyWhereItLiesWholeOnADisplay) {
    // A laptop's screen and a monitor to its right.
    const std::vector<DisplayArea> displays{{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}};
    const struct {
        WindowPlace place;
        bool used;
        const char* why;
    } cases[] = {
        {{100, 40, 576, 1024, false}, true, "on the laptop's screen"},
        {{2200, 100, 720, 1280, false}, true, "on the monitor"},
        {{152, -256, 720, 1280, false}, false, "the top above the screen (an off-screen run's centre)"},
        {{0, 0, 20000, 900, false}, false, "wider than any display"},
        {{1800, 100, 720, 900, false}, false, "across two displays"},
        {{5000, 100, 720, 900, false}, false, "on a display unplugged since"},
        {{100, 100, 0, 900, false}, false, "no size"},
        {{2147483000, 0, 2000, 900, false}, false, "a place whose far edge no int holds"},
    };
    for (const auto& c : cases) EXPECT_EQ(Window::liesOnDisplay(c.place, displays), c.used) << c.why;
    EXPECT_FALSE(Window::liesOnDisplay({0, 0, 100, 100, false}, {})) << "no display at all";
}

}  // namespace
