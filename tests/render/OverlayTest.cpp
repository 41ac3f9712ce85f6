// The window's overlay: which of its own buttons show over a frame, and what they say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/window/Overlay.h"

namespace {

using app::Overlay;

// The frame gets an area but no scale, so the default scale holds. The labels come back in the
// order the buttons are returned, which makes the comparisons below check order as well as
// content.
std::vector<std::string> labels(const Overlay::View& view) {
    host::render::HudFrame frame;
    frame.area = {720, 1280};
    std::vector<std::string> out;
    for (const Overlay::Button& b : Overlay::buttons(view, frame.area, frame))
        out.push_back(Overlay::label(b.action, view));
    return out;
}

TEST(Overlay, ShowsThePauseButtonWhilePlayingAndTheMenuWhilePaused) {
    Overlay::View playing;
    EXPECT_EQ(labels(playing), std::vector<std::string>{"pause"});

    Overlay::View paused;
    paused.paused = true;
    paused.haptics = false;
    EXPECT_EQ(labels(paused),
              (std::vector<std::string>{"Resume", "Sound: On", "Haptics: Off", "New game", "Quit"}));
    paused.canQuit = false;
    EXPECT_EQ(labels(paused), (std::vector<std::string>{"Resume", "Sound: On", "Haptics: Off", "New game"}))
        << "a page is left, not quit";
    // `paused` stays true and `canQuit` false here, so the two answers must replace the whole menu
    // rather than join it.
    paused.confirming = true;
    EXPECT_EQ(labels(paused), (std::vector<std::string>{"Start over", "Keep playing"}));
}

TEST(Overlay, LaysOutTheMenuAtTheHudsScale) {
    host::render::HudFrame frame;
    frame.area = {1440, 2560};
    Overlay::View paused;
    paused.paused = true;
    for (const float scale : {1.0f, 2.0f}) {
        // The scale is set before the buttons are asked for, since they are sized from the frame:
        // 480 wide at scale 1 and 960 at scale 2.
        frame.scale = scale;
        const std::vector<Overlay::Button> buttons = Overlay::buttons(paused, frame.area, frame);
        ASSERT_FALSE(buttons.empty());
        EXPECT_FLOAT_EQ(buttons.front().size.x, 480 * scale);
        host::render::HudFrame drawn = frame;
        Overlay::add(paused, frame.area, drawn);
        // The flag stays false when no item reads "Resume", so a missing label fails just as a
        // misplaced one does.
        bool resumeAtButton = false;
        for (const host::render::HudItem& item : drawn.items)
            if (item.text == "Resume") resumeAtButton = item.center == buttons.front().center;
        EXPECT_TRUE(resumeAtButton) << "the label is drawn where the button takes its tap";
    }
}

}  // namespace
