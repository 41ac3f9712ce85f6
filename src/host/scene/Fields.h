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
//
// This header only declares; the JSON library itself comes in with host/scene/FieldCodec.h, which the
// files that register types or read and write fields include.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "host/Math.h"
#include "host/scene/Component.h"
#include "host/scene/Object.h"
#include "host/scene/Resources.h"
#include "host/scene/SceneNode.h"

namespace host {

using Json = nlohmann::json;

/// A scene or template file that the game cannot use: names the file, the JSON path and what was
/// expected there.
class SceneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Where a value is being read from, and how to find the nodes its references name.
struct ReadContext {
    std::string file;
    std::string path;                                     ///< JSON pointer of the value being read
    std::function<SceneNode*(std::string_view)> resolve;  ///< "@Root/Child" to a node, or null

    [[noreturn]] void fail(const std::string& expected, const Json& got) const;
    [[noreturn]] void fail(const std::string& message) const;
};

/// Reads and writes one field type as JSON. Specialise for new field types.
template <class T, class = void>
struct FieldCodec;
/// Names of an enumeration's values, in value order from 0; specialise to let scene files name
/// them: `template <> struct EnumNames<Collider::Shape> { static constexpr std::array names{...}; };`
template <class E>
struct EnumNames;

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

    /// A scene field: set by scene files, shown in the state dump.
    template <class F>
    TypeBuilder& field(const char* name, F C::*member);
    /// A whole-number scene field, or a list of them, that takes only values in `range`: a scene
    /// file or script giving one outside is refused, naming the field.
    template <class F>
    TypeBuilder& field(const char* name, F C::*member, IntRange range);
    /// A run-time value shown in the state dump (not settable from scene files).
    template <class F>
    TypeBuilder& state(const char* name, F C::*member);
    /// A computed value of type F shown in the state dump: `.state<bool>("shown", [](const C& c) {...})`.
    template <class F>
    TypeBuilder& state(const char* name, std::function<F(const C&)> get);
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
    const TypeInfo& add(const std::string& name);
    /// Declares more fields of C, added before, after its own: for fields whose types only a
    /// folder above C's knows in full (the stations declare the registry's lists of stations).
    /// A field already declared is not declared again.
    template <class C>
    void extend(void (*declare)(TypeBuilder<C>& t));
    const TypeInfo* find(std::string_view name) const;
    const TypeInfo* find(const std::type_info& type) const;

private:
    const TypeInfo& insert(const std::type_info& type, std::unique_ptr<TypeInfo> info);
    /// The entry of a declared type, to extend; null when it was never added.
    TypeInfo* entry(const std::type_info& type);
    std::vector<std::unique_ptr<TypeInfo>> types_;
    std::map<std::string, const TypeInfo*, std::less<>> byName_;
    std::map<std::type_index, const TypeInfo*> byType_;
};

}  // namespace host
