#pragma once
// Component types and their scene fields. Each component type declares its scene fields (and the
// methods a delayed call may name) once, in a static `declare`:
//
//     static void declare(host::TypeBuilder<Equipment>& t) {
//         t.field("unlockPrice", &Equipment::unlockPrice)
//          .field("priceText", &Equipment::priceText)
//          .method("SpawnCustomer", &Equipment::SpawnCustomer);
//     }
//
// The scene loader, the state dump and the loader's error messages all use that one declaration.
#include <array>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "host/Component.h"
#include "host/Math.h"
#include "host/Object.h"
#include "host/SceneNode.h"

namespace host {

using Json = nlohmann::json;

/// A scene or template file that the game cannot use: names the file, the JSON path and what was
/// expected there.
class SceneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A node template, loaded by name from the templates folder when instantiated.
struct Template {
    std::string name;
    explicit operator bool() const { return !name.empty(); }
    bool operator==(const Template&) const = default;
};

/// A sound clip, by name.
struct AudioClip {
    std::string name;
    explicit operator bool() const { return !name.empty(); }
    bool operator==(const AudioClip&) const = default;
};

/// Where a value is being read from, and how to find the nodes its references name.
struct ReadContext {
    std::string file;
    std::string path;                                     ///< JSON pointer of the value being read
    std::function<SceneNode*(std::string_view)> resolve;  ///< "@Root/Child" to a node, or null

    [[noreturn]] void fail(const std::string& expected, const Json& got) const;
    [[noreturn]] void fail(const std::string& message) const;
};

/// A float as JSON by its shortest decimal form, so 0.85f is written 0.85, not 0.8500000238.
Json floatJson(float v);

/// Reads and writes one field type as JSON. Specialise for new field types.
template <class T, class = void>
struct FieldCodec;

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static std::string expected() { return "an integer"; }
    static void read(const Json& j, T& v, const ReadContext& c) {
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
/// Names of an enumeration's values, in value order from 0; specialise to let scene files name
/// them: `template <> struct EnumNames<Collider::Shape> { static constexpr std::array names{...}; };`
template <class E>
struct EnumNames;

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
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
            c.fail(expected(), j);
        } else {
            if (!j.is_number_integer()) c.fail(expected(), j);
            v = static_cast<T>(j.get<int>());
        }
    }
    static Json write(const T& v) {
        if constexpr (named) {
            const auto i = static_cast<size_t>(v);
            return i < EnumNames<T>::names.size() ? Json(EnumNames<T>::names[i]) : Json(static_cast<int>(v));
        } else {
            return static_cast<int>(v);
        }
    }
};
template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static std::string expected() { return "a number"; }
    static void read(const Json& j, T& v, const ReadContext& c) {
        if (!j.is_number()) c.fail(expected(), j);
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
        if (!node) {
            v = nullptr;
            return;
        }
        T* t = node->getComponent<T>();
        if (!t) c.fail(expected() + " (the node " + j.get<std::string>() + " has none)");
        v = t;
    }
    static Json write(const Ref<T>& v) { return writeReference(v ? &v->node() : nullptr); }
};
template <class T>
struct FieldCodec<std::vector<T>> {
    static std::string expected() { return "an array of " + FieldCodec<T>::expected(); }
    static void read(const Json& j, std::vector<T>& v, const ReadContext& c) {
        if (!j.is_array()) c.fail(expected(), j);
        v.clear();
        ReadContext item = c;
        for (size_t i = 0; i < j.size(); ++i) {
            item.path = c.path + "/" + std::to_string(i);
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

/// The whole numbers a field takes.
struct IntRange {
    int min;
    int max;
    /// "an integer from 1 to 10", or for a list "an array of integers from 1 to 10".
    std::string expected(bool single) const;
};
/// Refuse a value (or a list entry) outside `range`, naming its place.
void checkRange(int value, IntRange range, const ReadContext& c);
void checkRange(const std::vector<int>& values, IntRange range, const ReadContext& c);

/// One declared field of a component type: a scene field (set by scene files, shown in the state
/// dump) or a state value (run-time state, only shown in the state dump).
struct FieldInfo {
    std::string name;
    std::string expected;
    /// Empty for state values, which scene files cannot set.
    std::function<void(Component&, const Json&, const ReadContext&)> read;
    std::function<Json(const Component&)> write;
    bool isSceneField() const { return static_cast<bool>(read); }
};

/// A component type: its name, how to make one, its scene fields and its callable methods.
struct TypeInfo {
    std::string name;
    std::function<std::unique_ptr<Component>()> make;
    std::vector<FieldInfo> fields;
    std::map<std::string, std::function<void(Component&)>, std::less<>> methods;

    /// The declared field or state value of that name, or null.
    const FieldInfo* field(std::string_view fieldName) const;
    /// Every field and state value of `c` by name, in declaration order.
    Json writeFields(const Component& c) const;
};

template <class C>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    /// A whole-number field, or a list of them, that takes only values in `range`: a scene file or
    /// script giving one outside is refused, naming the field.
    template <class F>
    TypeBuilder& field(const char* name, F C::*member, IntRange range) {
        static_assert(std::is_same_v<F, int> || std::is_same_v<F, std::vector<int>>);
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

    template <class F>
    TypeBuilder& field(const char* name, F C::*member) {
        info_.fields.push_back(FieldInfo{
            name, FieldCodec<F>::expected(),
            [member](Component& c, const Json& j, const ReadContext& ctx) {
                FieldCodec<F>::read(j, static_cast<C&>(c).*member, ctx);
            },
            [member](const Component& c) { return FieldCodec<F>::write(static_cast<const C&>(c).*member); }});
        return *this;
    }
    /// A run-time value shown in the state dump (not settable from scene files).
    template <class F>
    TypeBuilder& state(const char* name, F C::*member) {
        info_.fields.push_back(FieldInfo{name, FieldCodec<F>::expected(), {}, [member](const Component& c) {
                                             return FieldCodec<F>::write(static_cast<const C&>(c).*member);
                                         }});
        return *this;
    }
    /// A computed value of type F shown in the state dump: `.state<bool>("shown", [](const C& c) {...})`.
    template <class F>
    TypeBuilder& state(const char* name, std::function<F(const C&)> get) {
        info_.fields.push_back(FieldInfo{name, FieldCodec<F>::expected(), {}, [get](const Component& c) {
                                             return FieldCodec<F>::write(get(static_cast<const C&>(c)));
                                         }});
        return *this;
    }
    /// A method that a delayed call may name.
    TypeBuilder& method(const char* name, void (C::*m)()) {
        info_.methods[name] = [m](Component& c) { (static_cast<C&>(c).*m)(); };
        return *this;
    }

private:
    TypeInfo& info_;
};

/// Every declared component type, by name and by C++ type.
class ComponentTypes {
public:
    static ComponentTypes& all();

    /// Declares C under `name` (once; later calls return the same entry).
    template <class C>
    const TypeInfo& add(const std::string& name) {
        if (const TypeInfo* known = find(typeid(C))) return *known;
        auto info = std::make_unique<TypeInfo>();
        info->name = name;
        if constexpr (std::is_default_constructible_v<C>) info->make = [] { return std::make_unique<C>(); };
        if constexpr (requires(TypeBuilder<C> & b) { C::declare(b); }) {
            TypeBuilder<C> builder(*info);
            C::declare(builder);
        }
        return insert(typeid(C), std::move(info));
    }
    const TypeInfo* find(std::string_view name) const;
    const TypeInfo* find(const std::type_info& type) const;

private:
    const TypeInfo& insert(const std::type_info& type, std::unique_ptr<TypeInfo> info);
    std::vector<std::unique_ptr<TypeInfo>> types_;
    std::map<std::string, const TypeInfo*, std::less<>> byName_;
    std::map<std::type_index, const TypeInfo*> byType_;
};

}  // namespace host
