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
#include <cstddef>
#include <exception>
#include <new>
#include <utility>

namespace host {

/// Where the frames of sequences live: freed frames wait on a free list of their size class (64
/// bytes apart, up to 1 KiB) for the next sequence, so a steady game asks the heap for none.
/// Larger frames, and every frame in sanitizer builds (whose allocator watches for misuse), come
/// from the heap.
class SequenceFrames {
public:
    static void* allocate(size_t size) {
        const size_t c = sizeClass(size);
        if (c >= kClasses) return ::operator new(size);
        Free*& head = lists().heads[c];
        if (Free* f = head) {
            head = f->next;
            return f;
        }
        return ::operator new((c + 1) * kGranule);
    }
    static void release(void* p, size_t size) noexcept {
        const size_t c = sizeClass(size);
        if (c >= kClasses) {
            ::operator delete(p);
            return;
        }
        Free*& head = lists().heads[c];
        head = new (p) Free{head};
    }

private:
    static constexpr size_t kGranule = 64;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static constexpr size_t kClasses = 0;
#else
    static constexpr size_t kClasses = 16;
#endif
    struct Free {
        Free* next;
    };
    // Plain per-thread heads, nothing to tear down: a frame freed while the program exits (a
    // host kept in a static) still finds its list. Frames left on a list go with the process.
    struct Lists {
        Free* heads[kClasses > 0 ? kClasses : 1];
    };
    static size_t sizeClass(size_t size) {
        return size == 0 ? 0 : (size - 1) / kGranule;
    }
    static Lists& lists() {
        thread_local constinit Lists perThread{};
        return perThread;
    }
};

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
        static void* operator new(size_t size) { return SequenceFrames::allocate(size); }
        static void operator delete(void* p, size_t size) noexcept { SequenceFrames::release(p, size); }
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
/// Resumes at the end of the current frame, after its tweens and the camera rig.
inline SequenceWait endOfFrame() {
    return {WaitKind::EndOfFrame, 0};
}

}  // namespace host
