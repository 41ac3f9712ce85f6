#pragma once
// One running game per save: a game holds an exclusive lock on `<save>.lock` beside its save for
// as long as it runs, so a second game started on the same save can refuse to start instead of
// overwriting the first one's progress when it quits. The system releases the lock when the
// process ends in any way, a kill included.
#include <string>

namespace app {

class SaveLock {
public:
    /// Suffix of the lock file's name, after the save's own name.
    static constexpr const char* kSuffix = ".lock";

    /// Takes the lock for the save at `savePath`, creating its folder if needed. Where no lock
    /// file can be made (a read-only folder, where nothing is saved anyway) the game runs unlocked.
    explicit SaveLock(const std::string& savePath);
    /// Releases the lock.
    ~SaveLock();
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

    /// Another running game holds the lock: this one must not use the save.
    bool heldElsewhere() const { return heldElsewhere_; }

private:
    /// The open lock file, or -1.
    int fd_ = -1;
    bool heldElsewhere_ = false;
};

}  // namespace app
