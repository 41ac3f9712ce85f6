/*
 * Reads back the tallies play() keeps.
 */
#include "host/devices/Sound.h"

namespace host {

int SoundManager::count(std::string_view clip) const {
    // std::less<> lets the view search without a temporary string.
    const auto it = counts_.find(clip);
    return it == counts_.end() ? 0 : it->second;
}

}  // namespace host
