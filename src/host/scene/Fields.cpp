/*
 * Does the part of field reading and writing that needs no template: number arrays, range checks,
 * node references, error texts and the registry of component types. Bad input goes to
 * ReadContext::fail, which adds the file and path and throws SceneError, so the first problem ends
 * the read. The registry owns the TypeInfo objects, its two maps only point to them, and error
 * texts take component names from it.
 */
#include "host/scene/Fields.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "host/Log.h"
#include "host/NumberText.h"
#include "host/scene/FieldCodec.h"

namespace host {

namespace {
std::string describe(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "an integer";
        case Json::value_t::number_float:
            return "a number";
        case Json::value_t::string: {
            // The value itself, so a misspelt name is seen at once; a long one is cut short.
            constexpr size_t kQuoted = 40;
            const std::string& text = j.get_ref<const std::string&>();
            const bool cut = text.size() > kQuoted;
            // The cut at 40 bytes can split a UTF-8 character. The replace handler puts a
            // substitute there, where the default one would throw while the error message is being
            // built.
            return Json(cut ? text.substr(0, kQuoted) : text)
                       .dump(-1, ' ', false, Json::error_handler_t::replace) +
                   (cut ? "..." : "");
        }
        case Json::value_t::array:
            return "an array of " + std::to_string(j.size()) + (j.size() == 1 ? " value" : " values");
        case Json::value_t::object:
            return "an object";
        default:
            return "something else";
    }
}

// Takes exactly n numbers. For a vec3, [1, 2] gives "found an array of 2 values" and [1, "x", 2]
// gives "found "x" at 1". The callers pass a local array, so their field changes only once every
// part is good.
void readFloats(const Json& j, float* out, size_t n, const ReadContext& c, const std::string& expected) {
    if (!j.is_array() || j.size() != n) c.fail(expected, j);
    for (size_t i = 0; i < n; ++i) {
        if (!j[i].is_number())
            c.fail("expected " + expected + ", found " + describe(j[i]) + " at " + std::to_string(i));
        // Past a float's range the value would become infinite, and every pose it touched NaN.
        const double value = j[i].get<double>();
        if (std::abs(value) > std::numeric_limits<float>::max())
            c.fail("expected " + expected + " within a float's range, found " + j[i].dump() + " at " +
                   std::to_string(i));
        out[i] = static_cast<float>(value);
    }
}
}  // namespace

Json floatJson(float v) {
    if (!std::isfinite(v)) return nullptr;  // JSON has no infinity; null says "no value"
    // One byte is held back for the terminator that strtod needs. Reading the decimal text back as
    // a double is what drops the float's extra digits.
    char text[32];
    *host::writeNumber(text, text + sizeof text - 1, v) = '\0';
    return std::strtod(text, nullptr);
}

void ReadContext::fail(const std::string& expected, const Json& got) const {
    fail("expected " + expected + ", found " + describe(got));
}

void ReadContext::fail(const std::string& message) const {
    throw SceneError(file + ": at " + (path.empty() ? "/" : path) + ": " + message);
}

void FieldCodec<vec3>::read(const Json& j, vec3& v, const ReadContext& c) {
    float f[3];
    readFloats(j, f, 3, c, expected());
    v = vec3(f[0], f[1], f[2]);
}

void FieldCodec<vec2>::read(const Json& j, vec2& v, const ReadContext& c) {
    float f[2];
    readFloats(j, f, 2, c, expected());
    v = vec2(f[0], f[1]);
}

void FieldCodec<Color>::read(const Json& j, Color& v, const ReadContext& c) {
    float f[4];
    readFloats(j, f, 4, c, expected());
    v = Color{f[0], f[1], f[2], f[3]};
}

std::string IntRange::expected(bool single) const {
    const std::string span = "from " + std::to_string(min) + " to " + std::to_string(max);
    return single ? "an integer " + span : "an array of integers " + span;
}

void checkRange(int value, IntRange range, const ReadContext& c) {
    if (value < range.min || value > range.max)
        c.fail("expected " + range.expected(true) + ", found " + std::to_string(value));
}

void checkRange(const std::vector<int>& values, IntRange range, const ReadContext& c) {
    ReadContext entry = c;
    for (size_t i = 0; i < values.size(); ++i) {
        entry.path = c.path + "/" + std::to_string(i);
        checkRange(values[i], range, entry);
    }
}

// JSON null is a valid empty reference. "@Root/Child" is looked up as "Root/Child", a lone "@" is
// refused, and a context without a resolver fails like a path that leads nowhere.
SceneNode* resolveReference(const Json& j, const ReadContext& c, const std::string& expected) {
    if (j.is_null()) return nullptr;
    if (!j.is_string()) c.fail(expected, j);
    const std::string text = j.get<std::string>();
    if (text.size() < 2 || text[0] != '@') c.fail(expected + ", a path starting with @", j);
    SceneNode* node = c.resolve ? c.resolve(std::string_view(text).substr(1)) : nullptr;
    if (!node) c.fail(expected + "; no node is at " + excerpt(text));
    return node;
}

Json writeReference(const SceneNode* node) {
    return node ? Json("@" + node->path()) : Json(nullptr);
}

std::string componentTypeName(const std::type_info& type) {
    if (const TypeInfo* t = ComponentTypes::all().find(type)) return t->name;
    int status = 0;
    // The demangler allocates its result with malloc, so free must release it. A name such as
    // host::Door is then cut to Door.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    std::string s = status == 0 && name ? name.get() : type.name();
    size_t colon = s.rfind("::");
    return colon == std::string::npos ? s : s.substr(colon + 2);
}

const FieldInfo* TypeInfo::field(std::string_view fieldName) const {
    for (const FieldInfo& f : fields)
        if (f.name == fieldName) return &f;
    return nullptr;
}

// nlohmann::json sorts object keys, so the output is ordered by name. For a name declared twice
// the later value is shown, whereas field() finds the earlier entry.
Json TypeInfo::writeFields(const Component& c) const {
    Json out = Json::object();
    for (const FieldInfo& f : fields) out[f.name] = f.write(c);
    return out;
}

// Built on the first call, so types can be registered from static initialisers whatever order
// those run in.
ComponentTypes& ComponentTypes::all() {
    static ComponentTypes types;
    return types;
}

const TypeInfo* ComponentTypes::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

const TypeInfo* ComponentTypes::find(const std::type_info& type) const {
    auto it = byType_.find(std::type_index(type));
    return it == byType_.end() ? nullptr : it->second;
}

TypeInfo* ComponentTypes::entry(const std::type_info& type) {
    // Every entry is owned, unconst, by types_; find() hands it out read-only.
    return const_cast<TypeInfo*>(find(type));
}

// Each TypeInfo sits behind its own unique_ptr, so references handed out stay valid as types_
// grows. If another type already has the name, the name now leads to the new one; the older type
// is still found by its C++ type.
const TypeInfo& ComponentTypes::insert(const std::type_info& type, std::unique_ptr<TypeInfo> info) {
    const TypeInfo* p = info.get();
    types_.push_back(std::move(info));
    byName_[p->name] = p;
    byType_[std::type_index(type)] = p;
    return *p;
}

}  // namespace host
