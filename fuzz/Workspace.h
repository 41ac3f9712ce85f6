#pragma once
// What the fuzz targets share: one scratch folder per process for the files they write, and the
// game's component types declared once.
#include <filesystem>
#include <string>
#include <string_view>

#include "support/TempDir.h"

namespace host {
class Host;
}

namespace fuzz {

class Workspace {
public:
    /// The process's scratch folder (made on first use, removed at exit), with every component
    /// type of the game declared to the scene loader.
    static Workspace& get();

    const std::filesystem::path& dir() const { return dir_.path(); }
    /// Writes `bytes` as the file `name` in the folder (replacing it) and returns its path.
    std::string write(const std::filesystem::path& name, std::string_view bytes) const;

private:
    Workspace();
    TempDir dir_;
};

/// The default gym, loaded once for the targets that only read the scene.
host::Host& defaultGym();

/// The whole file as bytes; empty when it cannot be read.
std::string readBytes(const std::filesystem::path& path);

}  // namespace fuzz
