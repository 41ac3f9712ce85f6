/*
 * Keeps one workspace and one loaded gym host as function-local statics, built on first use and
 * shared by later calls in the process.
 */
#include "fuzz/Workspace.h"

#include <fstream>
#include <iterator>

#include "app/TypeRegistration.h"
#include "host/Host.h"
#include "host/files/SceneFile.h"

namespace fuzz {

Workspace& Workspace::get() {
    static Workspace workspace;
    return workspace;
}

Workspace::Workspace() {
    app::registerAllComponents();
}

std::string Workspace::write(const std::filesystem::path& name, std::string_view bytes) const {
    const std::filesystem::path path = dir() / name;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are handed over
    // before the path is returned.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

host::Host& defaultGym() {
    // Component types must be registered before the scene loads.
    Workspace::get();
    static host::Host host;
    static const bool loaded =
        (host::loadSceneFile(host, host.options().assetsDir + "/scenes/gym.json"), true);
    (void)loaded;
    return host;
}

std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace fuzz
