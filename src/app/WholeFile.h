#pragma once
// Writing a small file of the player's whole, so a crash or a full disk mid-write leaves the old
// one as it was.
#include <string>

namespace app {

/// Writes `text` to `path` through a temporary file beside it, made with its folder if need be;
/// false with `problem` when it cannot.
bool writeWhole(const std::string& path, const std::string& text, std::string& problem);

}  // namespace app
