/*
 * Looks up a target's function by exact name in a fixed table.
 */
#include "fuzz/Targets.h"

namespace fuzz {

Target find(std::string_view name) {
    // A new target needs a row here to be found.
    const struct {
        std::string_view name;
        Target target;
    } targets[] = {
        {"scene", scene}, {"script", script}, {"save", save}, {"fields", fields}, {"recording", recording}};
    for (const auto& t : targets)
        if (t.name == name) return t.target;
    return nullptr;
}

}  // namespace fuzz
