#pragma once
// Scene objects and the weak references between them. A reference tests false once its target
// has been destroyed, so nothing ever reaches through it to a destroyed object.
#include <memory>
#include <type_traits>

namespace host {

class Object;

/// Shared between an object and every reference to it; cleared when the object goes.
struct Life {
    Object* target;
};

/// Base of every node and component: owns the life record its references watch.
class Object {
public:
    Object() : life_(std::make_shared<Life>(Life{this})) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { life_->target = nullptr; }

    const std::shared_ptr<Life>& life() const { return life_; }

private:
    std::shared_ptr<Life> life_;
};

/// A weak reference to a node or component. Compares by identity; a dead reference is empty.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : ptr_(target) {
        if (target) life_ = static_cast<const Object*>(target)->life();
    }
    Ref(T& target) : Ref(&target) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(other.get()) {}

    /// The target, or null once it has been destroyed.
    T* get() const { return life_ && life_->target ? ptr_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }

    bool operator==(const Ref& other) const { return get() == other.get(); }
    bool operator==(const T* other) const { return get() == other; }

private:
    std::shared_ptr<Life> life_;
    T* ptr_ = nullptr;
};

}  // namespace host
