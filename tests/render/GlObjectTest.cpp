#include <gtest/gtest.h>

#include "OffscreenFrame.h"
#include "host/render/GlObject.h"

namespace {

// Without their first line: the program takes it from the renderer (the language version).
const char* kVertex = R"(
layout(location = 0) in vec3 aPosition;
void main() { gl_Position = vec4(aPosition, 1.0); }
)";
const char* kFragment = R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";
const char* kBroken = "void main() { this is not GLSL }\n";

/// Shader names now alive among the first few hundred (Mesa hands names out from 1).
int liveShaders() {
    int n = 0;
    for (unsigned id = 1; id < 512; ++id) n += glIsShader(id) == GL_TRUE;
    return n;
}

}  // namespace

TEST(GlObject, AProgramThatFailsAtAnyStageLeavesNoShaderBehind) {
    OffscreenFrame frame;  // a GL context
    const int before = liveShaders();
    struct Case {
        const char* vertex;
        const char* fragment;
    };
    for (const Case c : {Case{kBroken, kFragment}, Case{kVertex, kBroken}}) {
        std::string error;
        EXPECT_FALSE(host::render::linkProgram(c.vertex, c.fragment, error));
        EXPECT_NE(error.find("shader"), std::string::npos) << error;
        EXPECT_EQ(liveShaders(), before);
    }
    std::string error;
    host::render::GlObject program = host::render::linkProgram(kVertex, kFragment, error);
    ASSERT_TRUE(program) << error;
    EXPECT_EQ(liveShaders(), before) << "a linked program keeps no shader of its own";
    const unsigned id = program.get();
    program.reset();
    EXPECT_EQ(glIsProgram(id), GL_FALSE);
}

TEST(GlObject, AHandleDeletesItsObjectOnceWhereverItWasMoved) {
    OffscreenFrame frame;
    host::render::GlObject a = host::render::GlObject::make(host::render::GlObject::Kind::Buffer);
    const unsigned id = a.get();
    glBindBuffer(GL_ARRAY_BUFFER, id);  // a buffer name is an object once bound
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    ASSERT_EQ(glIsBuffer(id), GL_TRUE);
    host::render::GlObject b = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), id);
    a.reset();  // nothing to free
    EXPECT_EQ(glIsBuffer(id), GL_TRUE);
    { host::render::GlObject c = std::move(b); }
    EXPECT_EQ(glIsBuffer(id), GL_FALSE);
    // A renderer that made nothing frees nothing.
    host::render::GlObject empty;
    empty.reset();
}
