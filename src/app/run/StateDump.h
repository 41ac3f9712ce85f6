#pragma once
// The state of a running game as one JSON object: what a headless run prints with --state-json
// and what a script's `dump` prints. Every component is written through its type declaration, so
// a new field shows up here as soon as its type declares it.
#include <nlohmann/json.hpp>
#include <string>

#include "app/ComponentLookup.h"
#include "host/Host.h"

namespace app {

class StateDump {
public:
    /// Keys keep the order they were written in: time and frames first, fields as declared.
    using Json = nlohmann::ordered_json;

    /// time, frames, registry, player, the registry's station lists, the characters and the upgrade
    /// rows, single values such as whether the upgrade menu is open, log (the lines the host log
    /// keeps) and logDropped (the older lines it no longer keeps).
    static Json capture(host::Host& host, const GameTypes& types);
    /// The state as one line of JSON text. Never fails: bytes that are not UTF-8 (a save path or
    /// a stored value quoted in the log) are replaced by U+FFFD.
    static std::string text(const Json& state);
    /// Every declared field and state value of `c`, in declaration order, after its node's name
    /// and world position when asked for.
    static Json component(const host::Component& c, bool withNode, bool withPosition);
    /// A log line as the dump shows it: the text, after "warning: " or "error: " for those levels.
    static std::string logLine(const host::LogLine& line);
};

}  // namespace app
