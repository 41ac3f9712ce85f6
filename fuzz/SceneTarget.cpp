// The scene and template loader: the input is written as a scene file and loaded as the game
// loads --scene, then placed as a template the way the game instantiates one while it runs.
#include <exception>
#include <filesystem>

#include "fuzz/Targets.h"
#include "fuzz/Workspace.h"
#include "host/Host.h"
#include "host/files/SceneFile.h"
#include "host/scene/Fields.h"
#include "host/scene/Resources.h"

namespace fuzz {

namespace {

/// The input's name as a template; the game's own templates sit beside it, so it can place them.
constexpr const char* kTemplateName = "Fuzz";
/// Frames run after the load: the begin pass and a first frame see every component.
constexpr int kFramesAfterLoad = 2;
constexpr double kFrameTime = 1.0 / 60;

void copyGameTemplates(const Workspace& w) {
    const std::filesystem::path to = w.dir() / "templates";
    std::filesystem::create_directories(to);
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(PLATEHOUSE_ASSETS_DIR) / "templates"))
        std::filesystem::copy_file(entry.path(), to / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
}

void runFrames(host::Host& host, int frames) {
    for (int i = 0; i < frames; ++i) host.tick(kFrameTime);
}

}  // namespace

std::string scene(std::string_view input) {
    const Workspace& w = Workspace::get();
    static const bool copied = (copyGameTemplates(w), true);
    (void)copied;
    const std::string file = w.write("scenes/fuzz.json", input);
    w.write(std::string("templates/") + kTemplateName + ".json", input);
    const std::string folder = w.dir().string() + "/";

    host::HostOptions options;
    options.assetsDir = w.dir().string();
    host::Host host(options);
    try {
        host::loadSceneFile(host, file);
        runFrames(host, kFramesAfterLoad);
    } catch (const host::SceneError& e) {
        if (!std::string_view(e.what()).starts_with(folder))
            return std::string("a scene refused without naming its file: ") + e.what();
    } catch (const std::exception& e) {
        return std::string("a scene stopped the game with an unexpected failure: ") + e.what();
    }
    // A template that cannot be placed is logged and skipped; nothing may escape.
    try {
        host.scene().instantiate(host::Template{kTemplateName});
        runFrames(host, 1);
    } catch (const std::exception& e) {
        return std::string("placing a template stopped the game with an unexpected failure: ") + e.what();
    }
    return "";
}

}  // namespace fuzz
