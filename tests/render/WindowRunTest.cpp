#include <gtest/gtest.h>
#include <stb_image.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "app/ChildRun.h"
#include "support/TempDir.h"

namespace {

std::string data(const char* name) {
    return std::string(PLATEHOUSE_TEST_DATA) + "/" + name;
}

/// The game in an off-screen window, with no sound card to find.
ChildResult runWindowed(std::vector<std::string> args, const char* audio = "dummy") {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", audio, 1);
    return runPlatehouse(args);
}

nlohmann::json lastState(const std::string& out) {
    const size_t start = out.rfind("\n{", out.size() - 2);
    return nlohmann::json::parse(out.substr(start == std::string::npos ? 0 : start + 1));
}

}  // namespace

TEST(WindowRun, AScriptedMouseDragWalksTheAvatarForward) {
    const ChildResult still = runWindowed({"--fresh", "--seconds", "1.6", "--state-json"});
    const ChildResult dragged =
        runWindowed({"--fresh", "--seconds", "1.6", "--state-json", "--script", data("render_drag.jsonl")});
    ASSERT_EQ(still.status, 0) << still.err;
    ASSERT_EQ(dragged.status, 0) << dragged.err;
    const double z0 = lastState(still.out)["player"]["position"][2];
    const double z1 = lastState(dragged.out)["player"]["position"][2];
    // Up the screen is the gym's forward.
    EXPECT_GT(z1, z0 + 1.0);
}

TEST(WindowRun, TheAutopilotWalksToTheUpgradeMachineAndTapsTheMenuAsDrawn) {
    // A save with the gym bought and a wallet that covers the cashier and a first trainer, not a
    // second one.
    TempDir dir;
    const std::string save = dir.file("save.db"), png = dir.file("shot.png");
    const ChildResult saved = runPlatehouse(
        {"--headless", "--save", save, "--seconds", "0.1", "--script", data("render_autopilot_shop.jsonl")});
    ASSERT_EQ(saved.status, 0) << saved.err;
    const ChildResult r =
        runWindowed({"--save", save, "--autopilot", "--seconds", "8", "--state-json", "--screenshot", png});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json state = lastState(r.out);
    EXPECT_EQ(state["registry"]["cashier"], true) << "the cashier's button was clicked where it was drawn";
    EXPECT_EQ(state["registry"]["trainer"], 1);
    EXPECT_EQ(state["registry"]["cashAmount"], 250);
    int w = 0, h = 0, channels = 0;
    EXPECT_TRUE(stbi_info(png.c_str(), &w, &h, &channels));
}

TEST(WindowRun, WithoutAnAudioDeviceTheGamePlaysSilentAndShootsItsFrame) {
    TempDir dir;
    const std::string png = dir.file("shot.png");
    const ChildResult r = runWindowed({"--fresh", "--seconds", "0.5", "--screenshot", png}, "no-such-driver");
    ASSERT_EQ(r.status, 0) << r.err;
    size_t lines = 0;
    for (size_t at = r.err.find("no audio device"); at != std::string::npos;
         at = r.err.find("no audio device", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << r.err;
    int w = 0, h = 0, channels = 0;
    ASSERT_TRUE(stbi_info(png.c_str(), &w, &h, &channels)) << r.err;
    EXPECT_GT(h, w);
}

TEST(WindowRun, WithNoDisplayItSaysHowToRunAndFails) {
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const ChildResult r = runPlatehouse({"--fresh", "--seconds", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--headless"), std::string::npos);
    EXPECT_NE(r.err.find("--screenshot"), std::string::npos);
}

TEST(WindowRun, AScreenshotNeedsAWindow) {
    const ChildResult r = runPlatehouse({"--headless", "--fresh", "--screenshot", "x.png"});
    EXPECT_EQ(r.status, 2);
}
