// The field codecs: the input, parsed as one JSON value, is read into every scene field of every
// component type in the default gym, and whatever is taken is written back and read once more.
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "fuzz/Targets.h"
#include "fuzz/Workspace.h"
#include "host/Host.h"
#include "host/scene/Fields.h"

namespace fuzz {

namespace {

constexpr const char* kFileName = "fuzz.json";

/// Every component type the default gym uses that the loader can make, once each.
std::vector<const host::TypeInfo*> gymTypes(host::Host& host) {
    std::vector<const host::TypeInfo*> out;
    std::set<const host::TypeInfo*> seen;
    for (const host::Component* c : host.scene().components()) {
        const host::TypeInfo* info = c->typeInfo();
        if (info && info->make && seen.insert(info).second) out.push_back(info);
    }
    return out;
}

}  // namespace

std::string fields(std::string_view input) {
    host::Host& host = defaultGym();
    static const std::vector<const host::TypeInfo*> types = gymTypes(host);
    const host::Json value = host::Json::parse(input, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return "";

    host::ReadContext where;
    where.file = kFileName;
    where.resolve = [&host](std::string_view path) { return host.scene().findPath(path); };
    const std::string prefix = std::string(kFileName) + ": at ";
    try {
        for (const host::TypeInfo* info : types)
            for (const host::FieldInfo& field : info->fields) {
                if (!field.isSceneField()) continue;
                const std::string name = info->name + "." + field.name;
                std::unique_ptr<host::Component> first = info->make();
                try {
                    field.read(*first, value, where);
                } catch (const host::SceneError& e) {
                    if (!std::string_view(e.what()).starts_with(prefix))
                        return name + " refused a value without naming the file and place: " + e.what();
                    continue;
                }
                const host::Json written = field.write(*first);
                std::unique_ptr<host::Component> second = info->make();
                try {
                    field.read(*second, written, where);
                } catch (const host::SceneError& e) {
                    return name + " refuses what it wrote (" + written.dump() + "): " + e.what();
                }
                if (field.write(*second) != written)
                    return name + " wrote " + written.dump() + ", then " + field.write(*second).dump();
            }
    } catch (const std::exception& e) {
        return std::string("a field stopped the game with an unexpected failure: ") + e.what();
    }
    return "";
}

}  // namespace fuzz
