#pragma once
// An empty save store for one run (--fresh): a private temporary folder, removed with everything
// in it (the store and the analytics log beside it) when the run ends.
#include <filesystem>
#include <string>

namespace app {

class FreshSave {
public:
    /// The save file's name inside the temporary folder.
    static constexpr const char* kFileName = "save.db";

    /// Makes the folder; throws std::runtime_error when the system gives none.
    FreshSave();
    ~FreshSave();
    FreshSave(const FreshSave&) = delete;
    FreshSave& operator=(const FreshSave&) = delete;

    /// Path of the save file (not yet created).
    std::string path() const { return (folder_ / kFileName).string(); }

private:
    std::filesystem::path folder_;
};

}  // namespace app
