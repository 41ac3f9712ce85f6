#pragma once
// The OpenGL the renderer speaks: 3.3 core through libepoxy on the desktop, OpenGL ES 3.0 (WebGL2)
// in the browser. The shaders are written once, in the GLSL both understand, after the header of
// the one at hand.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>

/// OpenGL ES has the depth range only with float arguments, under its own name.
inline void glDepthRange(double nearZ, double farZ) {
    glDepthRangef(static_cast<float>(nearZ), static_cast<float>(farZ));
}
#else
#include <epoxy/gl.h>
#endif

namespace host::render {

/// The first lines of every shader: the language version and, where it is needed, the precision.
#ifdef __EMSCRIPTEN__
inline constexpr const char* kShaderHeader = "#version 300 es\nprecision highp float;\n";
#else
inline constexpr const char* kShaderHeader = "#version 330 core\n";
#endif

}  // namespace host::render
