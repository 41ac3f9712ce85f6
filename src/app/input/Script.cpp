/*
 * Turns a JSON-lines script into events sorted by time, and refuses with file and line whatever
 * the loaded scene could not play. Parsing needs no scene: it judges the shape of each line alone.
 * The check then takes those events to the loaded scene, where it looks up targets, tries registry
 * values on a scratch copy and rewrites values given by station name into whole lists. It
 * therefore has to run before the events are played. Errors the host raises while reading JSON or
 * fields are rethrown as ScriptError.
 */
#include "app/input/Script.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <sstream>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/autopilot/PathWalker.h"
#include "app/input/TapTarget.h"
#include "core/GlobalVariables.h"
#include "core/SaveSlots.h"
#include "host/files/JsonInput.h"

namespace app {

namespace {
/// The keys that name what a line does; each line has exactly one.
constexpr const char* kActions[] = {"stick", "walkTo", "tap",  "set",    "dump",
                                    "quit",  "press",  "drag", "release"};

// The match is exact and case-sensitive. "at" is not in the table, so a caller has to skip that
// key before asking.
bool isAction(const std::string& key) {
    return std::any_of(std::begin(kActions), std::end(kActions), [&](const char* a) { return key == a; });
}

// Joined from the same table that isAction reads, so the error messages list exactly the keys that
// are accepted.
std::string actionList() {
    std::string s;
    for (const char* a : kActions) s += (s.empty() ? "" : ", ") + std::string(a);
    return s;
}

/// Refuses a saved field that a `set` gives a value the scene cannot hold: an area or trainer
/// count past the scene's areas or trainer spawn points, a per-station list of another length than
/// the scene's stations. Played and saved, the next load would change it under the player.
void checkSceneBounds(const host::Json& values, const host::ReadContext& where) {
    // This may be null; the list check below then has no scene length to compare with.
    const GlobalVariables* registry = GlobalVariables::instance.get();
    for (auto it = values.begin(); it != values.end(); ++it) {
        // Fields without a save slot have no bounds here and pass.
        const SaveSlot* slot = findSaveSlot(it.key());
        if (!slot) continue;
        host::ReadContext field = where;
        field.path = where.path + "/" + host::excerpt(it.key());
        // The slot holds a pointer to a registry member of one of several types, and the visit
        // picks the test by that type: a range for an int, a length for a list, nothing for a
        // bool.
        std::visit(
            [&](auto member) {
                using Field = std::remove_reference_t<decltype(std::declval<GlobalVariables&>().*member)>;
                if constexpr (std::is_same_v<Field, int>) {
                    // The bounds come from the scene at hand, so the same script can pass in one
                    // scene and be refused in another. Reading the value as an int relies on check
                    // having first written it to the scratch registry, which refuses a wrong type.
                    const SlotBounds bounds = boundsInScene(*slot);
                    host::checkRange(it->get<int>(), host::IntRange{bounds.min, bounds.max}, field);
                } else if constexpr (!std::is_same_v<Field, bool>) {
                    // With no registry the list is measured against its own length and so passes.
                    // Otherwise the lengths must be equal: four entries for a scene of five
                    // stations are refused, and so are six.
                    const size_t stations = registry ? (registry->*member).size() : it->size();
                    if (it->size() != stations)
                        field.fail("expected a list of " + std::to_string(stations) +
                                   " entries, one for each station of the scene, found " +
                                   std::to_string(it->size()));
                }
            },
            slot->member);
    }
}

/// Writes each per-station list that `values` gives by station, {"PullUpBar": 30, ...}, as the
/// whole list: the registry's as the scene made it, the named stations' entries replaced. So a
/// script says what it means of the stations it names and still fits a gym with more of them.
void resolveStationNames(host::Json& values, const ComponentLookup& lookup, const host::ReadContext& where) {
    const host::Component* registry = lookup.registry();
    for (auto it = values.begin(); it != values.end(); ++it) {
        const SaveSlot* slot = findSaveSlot(it.key());
        // Only the object form of a per-station field is rewritten. A list that is already whole
        // goes on as written, to have its length checked later.
        if (!slot || !slot->stations || !it->is_object()) continue;
        host::ReadContext field = where;
        field.path = where.path + "/" + host::excerpt(it.key());
        const std::vector<RegistryList>& lists = lookup.types().lists;
        // The slot names the registry list its entries run parallel to; that list gives the
        // stations and their order.
        const auto list = std::find_if(lists.begin(), lists.end(),
                                       [&](const RegistryList& l) { return l.field == slot->stations; });
        if (list == lists.end() || !registry) field.fail("expected a list of one entry per station");
        const std::vector<host::Component*> stations = lookup.entries(*list);
        // Starting from the registry's present values is what lets unnamed stations keep theirs.
        // With [0, 0, 0] and PullUpBar as the second station, {"PullUpBar": 30} gives [0, 30, 0].
        host::Json whole = registry->typeInfo()->writeFields(*registry)[it.key()];
        for (auto entry = it->begin(); entry != it->end(); ++entry) {
            // Entries of the list may be null; they match no name but still count as positions. If
            // two stations share a name, the first one is taken.
            const auto at = std::find_if(stations.begin(), stations.end(), [&](const host::Component* s) {
                return s && s->node().name() == entry.key();
            });
            if (at == stations.end()) {
                std::string names;
                for (const host::Component* s : stations)
                    if (s) names += (names.empty() ? "" : ", ") + s->node().name();
                field.fail("expected stations of the registry's " + list->field + " by name (" + names +
                           "), not \"" + host::excerpt(entry.key()) + "\"");
            }
            // The station's position in the registry list is also its index in the value list, so
            // the two must keep the same order.
            whole[static_cast<size_t>(at - stations.begin())] = *entry;
        }
        *it = std::move(whole);
    }
}

// An empty line counts as blank too, since all_of holds for no characters. The parameter is an
// unsigned char because isspace is undefined for negative values, which a plain char can give for
// non-ASCII bytes.
bool blank(const std::string& line) {
    return std::all_of(line.begin(), line.end(), [](unsigned char ch) { return std::isspace(ch); });
}

// Marked noreturn so the compiler knows that code after a call runs only when the test before it
// passed.
[[noreturn]] void refuse(const std::string& where, const std::string& message) {
    throw ScriptError(where + ": " + message);
}

// Works in three steps: find the line's single action key, read the time, then read the value as
// that action needs it. It knows neither the line number nor the scene; parse fills in the number,
// and check looks up the names.
ScriptEvent parseEvent(const host::Json& j, const std::string& where) {
    // Returns the error instead of throwing it, so each use reads as a throw and visibly ends its
    // path.
    auto fail = [&](const std::string& message) { return ScriptError(where + ": " + message); };
    if (!j.is_object()) throw fail("expected an object such as {\"at\": 1, \"stick\": [0, 1]}");
    ScriptEvent e;
    // Points at a key inside j, so it stays valid only while j is neither changed nor destroyed.
    const std::string* action = nullptr;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "at") continue;
        if (!isAction(it.key()))
            throw fail("unknown key \"" + host::excerpt(it.key()) + "\" (expected \"at\" and one of " +
                       actionList() + ")");
        // Members of a JSON object have no order to rely on, so two actions on one line could not
        // say which comes first. On separate lines with equal times, file order decides.
        if (action)
            throw fail("\"" + *action + "\" and \"" + it.key() + "\" on one line; put each on its own line");
        action = &it.key();
    }
    const auto at = j.find("at");
    if (at == j.end()) throw fail("missing \"at\" (the time in seconds)");
    // The type is tested first because get<double> throws on a value that is not a number. A NaN
    // must not get through, as it would break the ordering that the sort in parse needs.
    if (!at->is_number() || !std::isfinite(at->get<double>()) || at->get<double>() < 0)
        throw fail("\"at\" must be a time in seconds, 0 or more");
    e.at = at->get<double>();
    if (!action) throw fail("nothing to do: expected one of " + actionList());
    const host::Json& v = j.at(*action);
    if (*action == "stick") {
        e.kind = ScriptEvent::Kind::Stick;
        // The shape is settled before any element is read, and the test below stops at a failed
        // pair. Each axis is limited by itself, so [1, 1] is accepted although its length is about
        // 1.41.
        const bool pair = v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number();
        if (!pair || std::abs(v[0].get<double>()) > 1 || std::abs(v[1].get<double>()) > 1)
            throw fail("\"stick\" must be [horizontal, vertical], each from -1 to 1");
        e.stick = host::vec2(v[0].get<float>(), v[1].get<float>());
    } else if (*action == "walkTo") {
        e.kind = ScriptEvent::Kind::WalkTo;
        // get_ref throws on anything but a string, so the type test has to come first. Whether the
        // target exists is left to check.
        if (!v.is_string() || v.get_ref<const std::string&>().empty())
            throw fail("\"walkTo\" must name a target: a component type, Type#i or a node path");
        e.text = v.get<std::string>();
    } else if (*action == "tap") {
        e.kind = ScriptEvent::Kind::Tap;
        if (!v.is_string() || v.get_ref<const std::string&>().empty())
            throw fail("\"tap\" must name a button: \"upgrade:TYPE\" or a node path");
        e.text = v.get<std::string>();
    } else if (*action == "set") {
        e.kind = ScriptEvent::Kind::Set;
        // Only the shape is judged here; field names and value types need a registry and wait for
        // check.
        if (!v.is_object()) throw fail("\"set\" must be an object of registry field names and values");
        e.values = v;
    } else if (*action == "dump") {
        e.kind = ScriptEvent::Kind::Dump;
        // An empty label is accepted, unlike an empty target for a walk or a tap.
        if (!v.is_string()) throw fail("\"dump\" must be a label (a string)");
        e.text = v.get<std::string>();
    } else if (*action == "press" || *action == "drag" || *action == "release") {
        e.kind = *action == "press"  ? ScriptEvent::Kind::Press
                 : *action == "drag" ? ScriptEvent::Kind::Drag
                                     : ScriptEvent::Kind::Release;
        // The position has no range here, only finite numbers: negative pixels and points outside
        // the window pass.
        const bool pair = v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number();
        if (!pair || !std::isfinite(v[0].get<double>()) || !std::isfinite(v[1].get<double>()))
            throw fail("\"" + *action + "\" must be [x, y] in window pixels");
        e.point = host::vec2(v[0].get<float>(), v[1].get<float>());
    } else {
        // Only "quit" is left, because the key loop let nothing through that is not in kActions.
        // An action added to that table needs its own branch above, or it would be read as a quit.
        e.kind = ScriptEvent::Kind::Quit;
        if (!v.is_boolean() || !v.get<bool>()) throw fail("\"quit\" must be true");
    }
    return e;
}
}  // namespace

Script Script::load(const std::string& path) {
    std::istringstream in;
    try {
        // The whole file is read before parsing starts, so a file that cannot be read fails before
        // any event is made.
        in.str(host::JsonInput::readFile(path));
    } catch (const host::SceneError& e) {
        throw ScriptError(e.what());
    }
    return parse(in, path);
}

Script Script::parse(std::istream& in, const std::string& file) {
    Script script;
    script.file_ = file;
    std::string line;
    // Blank lines are counted as well, so the number in a message is the line's number in the
    // file.
    for (int number = 1; std::getline(in, line); ++number) {
        if (blank(line)) continue;
        const std::string where = file + ":" + std::to_string(number);
        host::Json j;
        try {
            j = host::JsonInput::parseLine(line, where);
        } catch (const host::SceneError& e) {
            throw ScriptError(e.what());
        }
        ScriptEvent e = parseEvent(j, where);
        e.line = number;
        script.events_.push_back(std::move(e));
    }
    // Lines may stand in any order of time. The sort has to be stable to keep file order among
    // equal times: a set and then a dump, both at 1, must stay in that order for the dump to show
    // the new values.
    std::stable_sort(script.events_.begin(), script.events_.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.at < b.at; });
    return script;
}

host::ReadContext Script::readContext(const ScriptEvent& e, const host::Scene& scene) const {
    host::ReadContext c;
    c.file = where(e);
    c.path = "/set";
    // The scene is captured by reference, so the context must not outlive it.
    c.resolve = [&scene](std::string_view path) { return scene.findPath(path); };
    return c;
}

void Script::check(const ComponentLookup& lookup, bool windowed) {
    const GameTypes& types = lookup.types();
    const host::Scene& scene = lookup.scene();
    for (ScriptEvent& e : events_) {
        switch (e.kind) {
            case ScriptEvent::Kind::Stick:
            case ScriptEvent::Kind::WalkTo: {
                // A walk steers through the joystick as well, so both kinds need one; the avatar
                // and the target matter only to a walk.
                host::SceneNode* pad = scene.findWithTag(types.joystickTag);
                if (!pad || !pad->getComponent<host::Joystick>())
                    refuse(where(e),
                           "the scene has no node tagged \"" + types.joystickTag + "\" with a Joystick");
                if (e.kind == ScriptEvent::Kind::Stick) break;
                if (!scene.findWithTag(types.playerTag))
                    refuse(where(e), "the scene has no avatar tagged \"" + types.playerTag + "\"");
                std::string problem;
                // The node found is not kept. The player looks the target up again when the event
                // comes, since the scene may have changed by then.
                if (!PathWalker::resolve(lookup, e.text, problem)) refuse(where(e), "walkTo " + problem);
                break;
            }
            case ScriptEvent::Kind::Tap: {
                std::string problem;
                // A hidden or disabled button passes here, because it may be shown by the time of
                // the tap.
                if (!TapTarget::resolve(lookup, e.text, problem)) refuse(where(e), "tap " + problem);
                break;
            }
            case ScriptEvent::Kind::Set: {
                host::Component* registry = lookup.registry();
                if (!registry)
                    refuse(where(e), "\"set\" writes the registry, and the scene has no " + types.registry);
                // The values are tried on a fresh, unattached registry, so the scene's is untouched
                // until the event's time.
                const host::TypeInfo* info = registry->typeInfo();
                if (!info->make)
                    refuse(where(e), types.registry + " cannot be made, so a script cannot set it");
                std::unique_ptr<host::Component> scratch = info->make();
                try {
                    // The order matters: named stations become whole lists first, then the write
                    // to the scratch registry tests field names and types, and only then are the
                    // values compared with the scene's bounds. The first step changes the event
                    // itself, so the player later writes the whole list.
                    resolveStationNames(e.values, lookup, readContext(e, scene));
                    ComponentLookup::writeFields(*scratch, e.values, readContext(e, scene));
                    checkSceneBounds(e.values, readContext(e, scene));
                } catch (const host::SceneError& error) {
                    throw ScriptError(error.what());
                }
                break;
            }
            case ScriptEvent::Kind::Press:
            case ScriptEvent::Kind::Drag:
            case ScriptEvent::Kind::Release:
                if (!windowed) refuse(where(e), "mouse input needs a window; run without --headless");
                break;
            case ScriptEvent::Kind::Dump:
            case ScriptEvent::Kind::Quit:
                break;
        }
    }
}

}  // namespace app
