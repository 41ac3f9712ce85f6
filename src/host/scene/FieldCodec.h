/*
 * Turns component fields into JSON and back, and builds the tables through which that happens. A
 * codec supplies the wording for error messages, a reader and a writer; bad input makes the reader
 * throw through ReadContext::fail, so code after a check can rely on it. ComponentTypes::add runs
 * a class's declare on a TypeBuilder, whose field and state calls append FieldInfo entries. Their
 * closures hold a member pointer or a getter and call the codec when a component is loaded or
 * dumped.
 */
#pragma once
// How each field type reads from and writes to JSON, and the bodies of the type declarations in
// host/scene/Fields.h. Include it where component types are registered or fields are read and written;
// component headers need only host/scene/Fields.h.
#include <cmath>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <vector>

#include "host/Log.h"
#include "host/scene/Fields.h"
#include "host/scene/SceneNode.h"

namespace host {

/// A float as JSON by its shortest decimal form, so 0.85f is written 0.85, not 0.8500000238.
Json floatJson(float v);

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static std::string expected() { return "an integer"; }
    static void read(const Json& j, T& v, const ReadContext& c) {
        // The library counts its unsigned numbers as integers too, so the range test below picks
        // the comparison by how the number is stored. Read as signed, 18446744073709551615 would
        // become -1 and an int field would take it. For an unsigned char, 300 fails against 255
        // and -1 against 0.
        if (!j.is_number_integer()) c.fail(expected(), j);
        // A number past the field's range would wrap into nonsense: refuse it instead.
        const bool fits =
            j.is_number_unsigned()
                ? j.get<unsigned long long>() <=
                      static_cast<unsigned long long>(std::numeric_limits<T>::max())
                : j.get<long long>() >= static_cast<long long>(std::numeric_limits<T>::min()) &&
                      (std::is_unsigned_v<T> ||
                       j.get<long long>() <= static_cast<long long>(std::numeric_limits<T>::max()));
        if (!fits)
            c.fail("expected an integer from " + std::to_string(std::numeric_limits<T>::min()) + " to " +
                   std::to_string(std::numeric_limits<T>::max()) + ", found " + j.dump());
        v = j.get<T>();
    }
    static Json write(const T& v) { return v; }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
    // The general EnumNames is declared but not defined, so without a specialisation this is false
    // and the enumeration is read and written as a number.
    static constexpr bool named = requires { EnumNames<T>::names; };
    static std::string expected() {
        if constexpr (named) {
            std::string s = "one of";
            for (const char* n : EnumNames<T>::names) s += std::string(" \"") + n + "\"";
            return s;
        } else {
            return "an integer (enumeration value)";
        }
    }
    static void read(const Json& j, T& v, const ReadContext& c) {
        if constexpr (named) {
            if (j.is_string()) {
                const auto& names = EnumNames<T>::names;
                for (size_t i = 0; i < names.size(); ++i)
                    if (j.get<std::string>() == names[i]) {
                        v = static_cast<T>(i);
                        return;
                    }
            }
            // Reached by a value that is no string and by a string matching no name, since a match
            // has already returned.
            c.fail(expected(), j);
        } else {
            if (!j.is_number_integer()) c.fail(expected(), j);
            v = static_cast<T>(j.get<int>());
        }
    }
    static Json write(const T& v) {
        if constexpr (named) {
            // The cast turns a negative value into a huge index, so one comparison sends both it
            // and a value past the last name to the plain number.
            const auto i = static_cast<size_t>(v);
            return i < EnumNames<T>::names.size() ? Json(EnumNames<T>::names[i]) : Json(static_cast<int>(v));
        } else {
            return static_cast<int>(v);
        }
    }
};
// Integers are accepted too. The range is tested on the double, before narrowing: 1e39 is refused
// for a float but fits a double.
template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static std::string expected() { return "a number"; }
    static void read(const Json& j, T& v, const ReadContext& c) {
        if (!j.is_number()) c.fail(expected(), j);
        // Past the type's range the value would become infinite, and whatever it feeds NaN.
        if (std::abs(j.get<double>()) > static_cast<double>(std::numeric_limits<T>::max()))
            c.fail("expected a number within a " +
                   std::string(std::is_same_v<T, float> ? "float" : "double") + "'s range, found " +
                   j.dump());
        v = j.get<T>();
    }
    static Json write(const T& v) {
        if constexpr (std::is_same_v<T, float>)
            return floatJson(v);
        else
            return v;
    }
};
template <>
struct FieldCodec<bool> {
    static std::string expected() { return "true or false"; }
    static void read(const Json& j, bool& v, const ReadContext& c) {
        if (!j.is_boolean()) c.fail(expected(), j);
        v = j.get<bool>();
    }
    static Json write(const bool& v) { return v; }
};
template <>
struct FieldCodec<std::string> {
    static std::string expected() { return "a string"; }
    static void read(const Json& j, std::string& v, const ReadContext& c) {
        if (!j.is_string()) c.fail(expected(), j);
        v = j.get<std::string>();
    }
    static Json write(const std::string& v) { return v; }
};
template <>
struct FieldCodec<vec3> {
    static std::string expected() { return "an array of 3 numbers"; }
    static void read(const Json& j, vec3& v, const ReadContext& c);
    static Json write(const vec3& v) { return Json::array({floatJson(v.x), floatJson(v.y), floatJson(v.z)}); }
};
template <>
struct FieldCodec<vec2> {
    static std::string expected() { return "an array of 2 numbers"; }
    static void read(const Json& j, vec2& v, const ReadContext& c);
    static Json write(const vec2& v) { return Json::array({floatJson(v.x), floatJson(v.y)}); }
};
template <>
struct FieldCodec<Color> {
    static std::string expected() { return "an array of 4 numbers (r, g, b, a)"; }
    static void read(const Json& j, Color& v, const ReadContext& c);
    static Json write(const Color& v) {
        return Json::array({floatJson(v.r), floatJson(v.g), floatJson(v.b), floatJson(v.a)});
    }
};
template <>
struct FieldCodec<Template> {
    static std::string expected() { return "a template name"; }
    static void read(const Json& j, Template& v, const ReadContext& c) {
        if (!j.is_string()) c.fail(expected(), j);
        v.name = j.get<std::string>();
    }
    static Json write(const Template& v) { return v.name; }
};
template <>
struct FieldCodec<AudioClip> {
    static std::string expected() { return "a clip name"; }
    static void read(const Json& j, AudioClip& v, const ReadContext& c) {
        if (!j.is_string()) c.fail(expected(), j);
        v.name = j.get<std::string>();
    }
    static Json write(const AudioClip& v) { return v.name; }
};

/// Finds the node a reference names, failing with the reference's path.
SceneNode* resolveReference(const Json& j, const ReadContext& c, const std::string& expected);
/// A reference written back as "@path", or null.
Json writeReference(const SceneNode* node);
// The name a component type goes by in messages: its declared name, or its bare C++ class name
// while it is not registered.
std::string componentTypeName(const std::type_info& type);

template <>
struct FieldCodec<Ref<SceneNode>> {
    static std::string expected() { return "a node reference \"@Root/Child\""; }
    static void read(const Json& j, Ref<SceneNode>& v, const ReadContext& c) {
        v = resolveReference(j, c, expected());
    }
    static Json write(const Ref<SceneNode>& v) { return writeReference(v.get()); }
};
/// A reference to a component: the path of the node that carries it.
template <class T>
struct FieldCodec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static std::string expected() { return "a reference to a node with a " + componentTypeName(typeid(T)); }
    static void read(const Json& j, Ref<T>& v, const ReadContext& c) {
        SceneNode* node = resolveReference(j, c, expected());
        // Only a JSON null gets here without a node, since resolveReference throws for a path it
        // cannot find. Past this point j is therefore known to be a string.
        if (!node) {
            v = nullptr;
            return;
        }
        T* t = node->getComponent<T>();
        if (!t) c.fail(expected() + " (the node " + excerpt(j.get<std::string>()) + " has none)");
        v = t;
    }
    static Json write(const Ref<T>& v) { return writeReference(v ? &v->node() : nullptr); }
};
template <class T>
struct FieldCodec<std::vector<T>> {
    static std::string expected() { return "an array of " + FieldCodec<T>::expected(); }
    static void read(const Json& j, std::vector<T>& v, const ReadContext& c) {
        if (!j.is_array()) c.fail(expected(), j);
        // The old entries go first, so a bad entry leaves the list holding just those read ahead
        // of it.
        v.clear();
        // The copy carries the file and the resolver along. Its path is rebuilt from c.path each
        // time, so entry 1 of /prices is /prices/1 and the indices do not pile up.
        ReadContext item = c;
        for (size_t i = 0; i < j.size(); ++i) {
            item.path = c.path + "/" + std::to_string(i);
            // Read into a local and then added, because std::vector<bool> has no real bool
            // elements for the codec's reference to bind to.
            T value{};
            FieldCodec<T>::read(j[i], value, item);
            v.push_back(std::move(value));
        }
    }
    static Json write(const std::vector<T>& v) {
        Json out = Json::array();
        for (const auto& x : v) out.push_back(FieldCodec<T>::write(x));
        return out;
    }
};

// The closures cast with an unchecked static_cast, so a FieldInfo may be used only on a component
// of the type it was declared for.
template <class C>
template <class F>
TypeBuilder<C>& TypeBuilder<C>::field(const char* name, F C::*member) {
    info_.fields.push_back(FieldInfo{
        name, FieldCodec<F>::expected(),
        [member](Component& c, const Json& j, const ReadContext& ctx) {
            FieldCodec<F>::read(j, static_cast<C&>(c).*member, ctx);
        },
        [member](const Component& c) { return FieldCodec<F>::write(static_cast<const C&>(c).*member); }});
    return *this;
}

// The value is read and checked in a temporary and stored only when it passes, so a refusal leaves
// the component as it was. With a range of 1 to 10, the list [3, 12] fails at entry 1 and the 3 is
// not stored either.
template <class C>
template <class F>
TypeBuilder<C>& TypeBuilder<C>::field(const char* name, F C::*member, IntRange range) {
    static_assert(std::is_same_v<F, int> || std::is_same_v<F, std::vector<int>>);
    // The plain overload supplies the writer; the entry it has just appended then gets a new text
    // and reader. The reference below holds only until another field is appended, since the vector
    // may move its entries.
    field(name, member);
    FieldInfo& added = info_.fields.back();
    added.expected = range.expected(std::is_same_v<F, int>);
    added.read = [member, range](Component& c, const Json& j, const ReadContext& ctx) {
        F value{};
        FieldCodec<F>::read(j, value, ctx);
        checkRange(value, range, ctx);
        static_cast<C&>(c).*member = std::move(value);
    };
    return *this;
}

// The empty reader is what marks the entry as a state value: isSceneField tests for it.
template <class C>
template <class F>
TypeBuilder<C>& TypeBuilder<C>::state(const char* name, F C::*member) {
    info_.fields.push_back(FieldInfo{name, FieldCodec<F>::expected(), {}, [member](const Component& c) {
                                         return FieldCodec<F>::write(static_cast<const C&>(c).*member);
                                     }});
    return *this;
}

// The getter is copied into the closure and runs at each write, so whatever it captures by
// reference must live as long as the type's entry.
template <class C>
template <class F>
TypeBuilder<C>& TypeBuilder<C>::state(const char* name, std::function<F(const C&)> get) {
    info_.fields.push_back(FieldInfo{name, FieldCodec<F>::expected(), {}, [get](const Component& c) {
                                         return FieldCodec<F>::write(get(static_cast<const C&>(c)));
                                     }});
    return *this;
}

// The lookup goes by C++ class, so a second call under another name returns the first entry and
// does not run declare again.
template <class C>
const TypeInfo& ComponentTypes::add(const std::string& name) {
    if (const TypeInfo* known = find(typeid(C))) return *known;
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    // A class without a default constructor can still be declared, but its make stays empty and
    // must be tested before it is called.
    if constexpr (std::is_default_constructible_v<C>) info->make = [] { return std::make_unique<C>(); };
    // The entry is inserted only after declare has run. Until then find does not know the class,
    // so a field that refers to its own class gets the C++ class name in its expected text.
    if constexpr (requires(TypeBuilder<C> & b) { C::declare(b); }) {
        TypeBuilder<C> builder(*info);
        C::declare(builder);
    }
    return insert(typeid(C), std::move(info));
}

// Does nothing when C was never added, so add must come first. Only fields are taken over from the
// separate TypeInfo, and of two new ones with the same name the first stays. Growing the list can
// move its entries, so a FieldInfo pointer obtained earlier must not be kept across this call.
template <class C>
void ComponentTypes::extend(void (*declare)(TypeBuilder<C>& t)) {
    TypeInfo* info = entry(typeid(C));
    if (!info) return;
    TypeInfo more;
    TypeBuilder<C> builder(more);
    declare(builder);
    for (FieldInfo& field : more.fields)
        if (!info->field(field.name)) info->fields.push_back(std::move(field));
}

}  // namespace host
