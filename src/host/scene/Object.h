#pragma once
// Scene objects and the weak references between them. A reference tests false once its target
// has been destroyed, so nothing ever reaches through it to a destroyed object.
#include <cstdint>
#include <type_traits>

namespace host {

class Object;
template <class T>
class Ref;

namespace object_detail {

/// The lives of all objects, by slot: an object takes a slot when it is made and moves the slot's
/// generation on when it goes; a reference keeps the slot and the generation it saw. Telling
/// whether a target lives reads one word of a table that every object shares, packed tight,
/// instead of a record of its own somewhere on the heap, and copying a reference is copying
/// three words. A freed slot is taken again first (the table stays as small as the most objects
/// ever alive at once); one whose generation would come round again is never taken again.
/// Objects are made and destroyed on the game's thread only. The table is never freed: an object
/// may go in the destruction of static data, after the table's own would have run.
struct LifeTable {
    uint32_t* generations = nullptr;
    uint32_t* freeSlots = nullptr;
    uint32_t slots = 0;
    uint32_t freeCount = 0;
    uint32_t capacity = 0;
};
inline constinit LifeTable lives;

/// A slot for a new object.
uint32_t takeSlot();
/// The object in the slot is gone: references to it test false from now on.
void endSlot(uint32_t slot);

}  // namespace object_detail

/// Base of every node and component: owns the slot of the life table its references watch.
class Object {
public:
    Object() : slot_(object_detail::takeSlot()), generation_(object_detail::lives.generations[slot_]) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { object_detail::endSlot(slot_); }

private:
    template <class T>
    friend class Ref;
    uint32_t slot_;
    uint32_t generation_;
};

/// A weak reference to a node or component. Compares by identity; a dead reference is empty.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : ptr_(target) {
        if (!target) return;
        const Object& object = *target;
        slot_ = object.slot_;
        generation_ = object.generation_;
    }
    Ref(T& target) : Ref(&target) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(other.get()) {}

    /// The target, or null once it has been destroyed.
    T* get() const { return ptr_ && object_detail::lives.generations[slot_] == generation_ ? ptr_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }

    bool operator==(const Ref& other) const { return get() == other.get(); }
    bool operator==(const T* other) const { return get() == other; }

private:
    T* ptr_ = nullptr;
    uint32_t slot_ = 0;
    uint32_t generation_ = 0;
};

}  // namespace host
