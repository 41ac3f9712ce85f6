#include "app/run/StateDump.h"

#include <cmath>

#include "host/scene/FieldCodec.h"

namespace app {

namespace {
/// Host time is a sum of 1/60 s steps; shown to the microsecond, 300 frames read as 5, not
/// 5.000000000000004.
constexpr double kTimeResolution = 1e6;

StateDump::Json position(const host::SceneNode& node) {
    // Written like any vec3 field, floats by their shortest decimal form.
    return StateDump::Json(host::FieldCodec<host::vec3>::write(node.position()));
}
}  // namespace

StateDump::Json StateDump::component(const host::Component& c, bool withNode, bool withPosition) {
    Json out = Json::object();
    if (withNode) out["node"] = c.node().name();
    if (withPosition) out["position"] = position(c.node());
    if (const host::TypeInfo* info = c.typeInfo())
        for (const host::FieldInfo& f : info->fields) out[f.name] = Json(f.write(c));
    return out;
}

std::string StateDump::logLine(const host::LogLine& line) {
    switch (line.level) {
        case host::LogLevel::Warning:
            return "warning: " + line.text;
        case host::LogLevel::Error:
            return "error: " + line.text;
        case host::LogLevel::Debug:
            return "debug: " + line.text;
        case host::LogLevel::Info:
            break;
    }
    return line.text;
}

StateDump::Json StateDump::capture(host::Host& host, const GameTypes& types) {
    const ComponentLookup lookup(host.scene(), types);
    Json out = Json::object();
    out["time"] = std::round(host.time() * kTimeResolution) / kTimeResolution;
    out["frames"] = host.frame();

    host::Component* registry = lookup.registry();
    out["registry"] = registry ? component(*registry, false, false) : Json::object();

    host::Component* player = lookup.first(types.player);
    out["player"] = player ? component(*player, false, true) : Json::object();
    // The player's world position wins over any declared field of the same name.
    if (player) out["player"]["position"] = position(player->node());

    for (const RegistryList& list : types.lists) {
        Json section = Json::array();
        if (registry) {
            // One entry per slot, so index i of the dump is slot i of the save even when a
            // station is gone.
            for (host::Component* c : lookup.entries(list))
                section.push_back(c ? component(*c, true, false) : Json(nullptr));
        } else {
            for (host::Component* c : lookup.all(list.type)) section.push_back(component(*c, true, false));
        }
        out[list.field] = std::move(section);
    }

    for (const ScanSection& scan : types.scans) {
        Json section = Json::array();
        for (host::Component* c : lookup.all(scan.type, scan.includeHidden))
            section.push_back(component(*c, true, true));
        out[scan.section] = std::move(section);
    }

    for (const DumpValue& value : types.values) {
        host::Component* c = lookup.first(value.type);
        const host::FieldInfo* field = c && c->typeInfo() ? c->typeInfo()->field(value.field) : nullptr;
        out[value.key] = field ? Json(field->write(*c)) : Json(nullptr);
    }

    Json log = Json::array();
    for (const host::LogLine& line : host.log().lines()) log.push_back(logLine(line));
    out["log"] = std::move(log);
    out["logDropped"] = host.log().dropped();
    return out;
}

std::string StateDump::text(const Json& state) {
    return state.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace app
