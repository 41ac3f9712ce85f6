#pragma once
// The fuzz targets. Each takes one input as raw bytes, hands it to the game the way a file on disk
// reaches it, and says what went wrong: "" when the game answered soundly (it took the input, or
// refused it with an error naming the file), else a description of the fault. Crashes, hangs,
// leaks and sanitizer reports are caught around them, by libFuzzer or by the test run.
#include <string>
#include <string_view>

namespace fuzz {

/// One target: input bytes to the fault found, or "".
using Target = std::string (*)(std::string_view input);

/// A scene file, and the same bytes as a template placed while the game runs.
std::string scene(std::string_view input);
/// A script file, parsed and checked against the default gym.
std::string script(std::string_view input);
/// The bytes of a save file, opened, read, written and opened again.
std::string save(std::string_view input);
/// A JSON value, read into every scene field of every component type of the default gym.
std::string fields(std::string_view input);
/// A recording (--replay's input), parsed.
std::string recording(std::string_view input);

/// The target of that name ("scene", "script", "save", "fields", "recording"), or null.
Target find(std::string_view name);

}  // namespace fuzz
