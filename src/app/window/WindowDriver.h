#pragma once
// What the app asks of a window, so the headless program and the tests link no SDL or GL: the
// windowed program passes its window in, the app calls it around loading the scene.
#include <iosfwd>

#include "app/Options.h"
#include "app/run/Runner.h"
#include "host/Host.h"

namespace app {

class WindowDriver {
public:
    virtual ~WindowDriver() = default;
    /// Opens the window (once: a new game keeps it) and the devices behind the host's sound and
    /// haptics, before the scene loads. Returns 0, or the exit status after a message on `err`.
    virtual int open(host::Host& host, const Options& options, std::ostream& err) = 0;
    /// Plays the loaded scene until the player quits, the window closes, the time is up or the
    /// script quits; then the quit path. Returns the signal that stopped it, or 0.
    virtual int run(host::Host& host, Runner& runner, const Options& options, std::ostream& err) = 0;
    /// The last run ended because the player chose a new game: the app puts the save aside and
    /// opens (with open()) and runs a fresh one in the same window.
    virtual bool newGameRequested() const { return false; }
};

}  // namespace app
