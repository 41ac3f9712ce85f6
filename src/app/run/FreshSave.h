#pragma once
// An empty save store for one run (--fresh): a private temporary folder, removed with everything
// in it (the store and the analytics log beside it) when the run ends. A run that was killed
// cannot remove its folder; the next --fresh run removes every such folder it finds.
#include <chrono>
#include <filesystem>
#include <string>

namespace app {

class FreshSave {
public:
    /// The save file's name inside the temporary folder.
    static constexpr const char* kFileName = "save.db";
    /// Start of every such folder's name in the system's temporary folder.
    static constexpr const char* kFolderPrefix = "platehouse-fresh-";
    /// A folder no running game holds is left alone this long after its last change, so one
    /// being made by a game starting at the same moment is never taken.
    static constexpr std::chrono::seconds kStaleAfter{60};

    /// Removes the folders of runs that ended without removing theirs, then makes this run's and
    /// holds it for the run; throws std::runtime_error when the system gives none.
    FreshSave();
    ~FreshSave();
    FreshSave(const FreshSave&) = delete;
    FreshSave& operator=(const FreshSave&) = delete;

    /// Path of the save file (not yet created).
    std::string path() const { return (folder_ / kFileName).string(); }
    /// The temporary folder.
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    /// The folder, open and locked while the run lasts, so other runs see it is in use.
    int fd_ = -1;

    static void removeStale(const std::filesystem::path& temp);
};

}  // namespace app
