#pragma once
// GL objects owned by small handles: each is deleted with its kind's own call when its handle goes
// or takes another, so a renderer that stops half-way through making its objects frees what it
// made, and one that made nothing frees nothing.
#include <string>

namespace host::render {

class GlObject {
public:
    enum class Kind { Shader, Program, Buffer, VertexArray, Texture };

    GlObject() = default;
    /// Takes `id`, an object of `kind` made by the caller (0 holds nothing).
    GlObject(Kind kind, unsigned id) : kind_(kind), id_(id) {}
    /// A new buffer, vertex array or texture.
    static GlObject make(Kind kind);

    GlObject(GlObject&& other) noexcept;
    GlObject& operator=(GlObject&& other) noexcept;
    GlObject(const GlObject&) = delete;
    GlObject& operator=(const GlObject&) = delete;
    ~GlObject() { reset(); }

    unsigned get() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    /// Deletes the object now; the handle then holds nothing.
    void reset();

private:
    Kind kind_ = Kind::Buffer;
    unsigned id_ = 0;
};

/// Compiles and links a program from two shader sources; empty (with `error` set) when either
/// stage or the link fails. Nothing it made outlives it but the program.
GlObject linkProgram(const char* vertex, const char* fragment, std::string& error);

}  // namespace host::render
