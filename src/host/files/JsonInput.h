#pragma once
// Reading JSON from outside the game (scene, template and script files) so that no file, however
// damaged or hostile, can crash the game: nesting has a fixed limit and is refused while parsing,
// before anything walks the tree recursively; a NUL byte, a number beyond a double and a key that
// appears twice in one object are refused too, and so is a file too large or not a regular file,
// before it is read. Every refusal names the file and the place.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "host/scene/Fields.h"

namespace host {

class JsonInput {
public:
    /// The deepest nesting of arrays and objects a file may use. The gym's scene uses 13; each
    /// level of node children takes two.
    static constexpr int kMaxNesting = 64;

    /// The largest file read: the gym's scene takes about 150 kB, so this leaves room for scenes
    /// many times its size, and none that could exhaust the machine's memory.
    static constexpr size_t kMaxFileBytes = size_t{16} << 20;

    /// The whole file as bytes; throws SceneError when it is missing or unreadable, is not a
    /// regular file (a directory, a FIFO, a device, a socket: refused before it is read), or is
    /// larger than `maxBytes` (refused before a byte is read; a recording may be larger than the
    /// other files).
    static std::string readFile(const std::string& path, size_t maxBytes = kMaxFileBytes);
    /// Parses a file's `text`; `where` (the file) starts every message. Places are given as
    /// "line L, column C" or as the JSON path of the value. Throws SceneError.
    static Json parse(std::string_view text, const std::string& where);
    /// The same for one line of a file; `where` names the line ("script.jsonl:3"), and places
    /// within it are columns.
    static Json parseLine(std::string_view text, const std::string& where);
    /// readFile, then parse.
    static Json parseFile(const std::string& path) { return parse(readFile(path), path); }

private:
    static Json parse(std::string_view text, const std::string& where, bool oneLine);
};

}  // namespace host
