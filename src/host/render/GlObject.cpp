/*
 * Creates, moves and deletes OpenGL objects through owning handles, and builds programs on top of
 * them. An id of 0 means empty throughout: failures return such a handle, and a moved-from one is
 * left that way, so each object is deleted once. The calls that create or delete need a current GL
 * context.
 */
#include "host/render/GlObject.h"

#include <utility>

#include "host/render/Gl.h"

namespace host::render {
namespace {

GlObject compile(unsigned type, const char* source, std::string& error) {
    GlObject shader(GlObject::Kind::Shader, glCreateShader(type));
    const unsigned s = shader.get();
    // The header goes first because GLSL wants #version ahead of the code; the null lengths below
    // mean both strings end in a zero byte.
    const char* parts[] = {kShaderHeader, source};
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    int ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader: ") + log;
        return {};
    }
    return shader;
}

}  // namespace

GlObject GlObject::make(Kind kind) {
    unsigned id = 0;
    switch (kind) {
        case Kind::Buffer:
            glGenBuffers(1, &id);
            break;
        case Kind::VertexArray:
            glGenVertexArrays(1, &id);
            break;
        case Kind::Texture:
            glGenTextures(1, &id);
            break;
        // These need other create calls, so asking for them here yields an empty handle.
        case Kind::Shader:
        case Kind::Program:
            break;
    }
    return GlObject(kind, id);
}

GlObject::GlObject(GlObject&& other) noexcept : kind_(other.kind_), id_(std::exchange(other.id_, 0)) {}

GlObject& GlObject::operator=(GlObject&& other) noexcept {
    if (this != &other) {
        // Must run before kind_ changes, since reset picks the delete call by the old kind.
        // Without the self check it would delete the very object being kept.
        reset();
        kind_ = other.kind_;
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void GlObject::reset() {
    if (!id_) return;
    switch (kind_) {
        case Kind::Shader:
            glDeleteShader(id_);
            break;
        case Kind::Program:
            glDeleteProgram(id_);
            break;
        case Kind::Buffer:
            glDeleteBuffers(1, &id_);
            break;
        case Kind::VertexArray:
            glDeleteVertexArrays(1, &id_);
            break;
        case Kind::Texture:
            glDeleteTextures(1, &id_);
            break;
    }
    // Makes a second reset, or the destructor after it, do nothing.
    id_ = 0;
}

GlObject linkProgram(const char* vertex, const char* fragment, std::string& error) {
    // Each shader frees itself on every way out; once linked, the program keeps what it needs.
    const GlObject v = compile(GL_VERTEX_SHADER, vertex, error);
    // Stops at the first failure, so error holds the vertex stage's log and the fragment stage
    // isn't compiled.
    if (!v) return {};
    const GlObject f = compile(GL_FRAGMENT_SHADER, fragment, error);
    if (!f) return {};
    GlObject program(GlObject::Kind::Program, glCreateProgram());
    const unsigned p = program.get();
    glAttachShader(p, v.get());
    glAttachShader(p, f.get());
    glLinkProgram(p);
    int ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string("shader link: ") + log;
        return {};
    }
    // GL keeps a deleted shader alive while it is attached; detaching lets v and f really go when
    // they leave scope.
    glDetachShader(p, v.get());
    glDetachShader(p, f.get());
    return program;
}

}  // namespace host::render
