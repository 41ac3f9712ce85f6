#pragma once
// Timed sequences: C++20 coroutines run by a component. A sequence runs at once up to its first
// wait, then the host resumes it between frames:
//
//     host::Sequence CamManager::Focus(host::Ref<host::SceneNode> target, float duration) {
//         ...;
//         co_await host::endOfFrame();
//         ...;
//         co_await host::wait(duration * 0.5f);
//     }
//
// A sequence stops, without resuming, when its runner is destroyed or deactivated, or when a
// component it was started for is destroyed.
#include <coroutine>
#include <exception>
#include <utility>

namespace host {

/// What a suspended sequence waits for.
enum class WaitKind { Seconds, EndOfFrame };

class Sequence {
public:
    struct promise_type {
        WaitKind kind = WaitKind::Seconds;
        double seconds = 0;

        Sequence get_return_object() { return Sequence(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h) : handle_(h) {}
    Sequence(Sequence&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Sequence& operator=(Sequence&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() { reset(); }

    /// Hands the coroutine to the host, which then owns it.
    Handle release() { return std::exchange(handle_, {}); }

private:
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

/// Awaitable that suspends the sequence for a wait of `kind`.
struct SequenceWait {
    WaitKind kind;
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const noexcept {
        h.promise().kind = kind;
        h.promise().seconds = seconds;
    }
    void await_resume() const noexcept {}
};

/// Resumes in the first later frame whose host time has advanced by `seconds`; 0 = next frame.
inline SequenceWait wait(double seconds) {
    return {WaitKind::Seconds, seconds};
}
/// Resumes in the next frame.
inline SequenceWait nextFrame() {
    return {WaitKind::Seconds, 0};
}
/// Resumes at the end of the current frame, after its tweens and the camera rig.
inline SequenceWait endOfFrame() {
    return {WaitKind::EndOfFrame, 0};
}

}  // namespace host
