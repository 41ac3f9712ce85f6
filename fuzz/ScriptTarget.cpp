// The script parser: the input is parsed as a script file and checked against the default gym,
// as --script is before a run starts.
#include <exception>
#include <sstream>

#include "app/ComponentLookup.h"
#include "app/GameTypes.h"
#include "app/input/Script.h"
#include "fuzz/Targets.h"
#include "fuzz/Workspace.h"
#include "host/Host.h"

namespace fuzz {

namespace {
constexpr const char* kScriptName = "fuzz.jsonl";
}  // namespace

std::string script(std::string_view input) {
    host::Host& host = defaultGym();
    static const app::GameTypes types;
    std::istringstream in{std::string(input)};
    try {
        app::Script::parse(in, kScriptName).check(app::ComponentLookup(host.scene(), types));
    } catch (const app::ScriptError& e) {
        if (!std::string_view(e.what()).starts_with(std::string(kScriptName) + ":"))
            return std::string("a script refused without naming its file and line: ") + e.what();
    } catch (const std::exception& e) {
        return std::string("a script stopped the game with an unexpected failure: ") + e.what();
    }
    return "";
}

}  // namespace fuzz
