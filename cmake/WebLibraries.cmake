# The libraries of the browser build (emcmake), under the same target names the desktop build
# finds on the system, so that every library of the game links them unchanged.
#
# PLATEHOUSE_WEB_LIBS is the folder web/libs.sh built them into: Bullet, Recast/Detour, SQLite,
# SDL2 with SDL2_mixer and SDL2_ttf (with FreeType), as WebAssembly, and the header-only
# libraries (glm, nlohmann-json, CLI11, spdlog with fmt, stb) copied from their Debian packages.
set(PLATEHOUSE_WEB_LIBS "" CACHE PATH "Folder of the libraries built for the browser (web/libs.sh)")
if(NOT EXISTS "${PLATEHOUSE_WEB_LIBS}/include/glm")
  message(FATAL_ERROR "PLATEHOUSE_WEB_LIBS (${PLATEHOUSE_WEB_LIBS}) holds no libraries built by web/libs.sh; build with ./gym web")
endif()
# Emscripten's toolchain looks for libraries only inside its own system root.
list(APPEND CMAKE_FIND_ROOT_PATH "${PLATEHOUSE_WEB_LIBS}")
list(APPEND CMAKE_PREFIX_PATH "${PLATEHOUSE_WEB_LIBS}")
set(web_include "${PLATEHOUSE_WEB_LIBS}/include")
set(web_lib "${PLATEHOUSE_WEB_LIBS}/lib")

# What emscripten's libc++ 13 lacks of C++20 and the game uses (<coroutine>).
include_directories(BEFORE SYSTEM "${CMAKE_SOURCE_DIR}/web/compat")

# Exceptions carry the game's clear errors for bad input (scene, script, save) to the player;
# emscripten leaves them out unless asked.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# web_interface(NAME): an imported target NAME that sees the include folder.
function(web_interface name)
  add_library(${name} INTERFACE IMPORTED)
  set_property(TARGET ${name} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${web_include}")
endfunction()
web_interface(glm::glm)
web_interface(nlohmann_json::nlohmann_json)
web_interface(CLI11::CLI11)
# spdlog and its fmt as headers only: Debian builds them as shared libraries for the desktop.
web_interface(spdlog::spdlog)
set_property(TARGET spdlog::spdlog PROPERTY INTERFACE_COMPILE_DEFINITIONS SPDLOG_FMT_EXTERNAL FMT_HEADER_ONLY)
web_interface(PkgConfig::Stb)
set_property(TARGET PkgConfig::Stb APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${web_include}/stb")
set_property(TARGET PkgConfig::Stb PROPERTY INTERFACE_LINK_LIBRARIES "${web_lib}/libstb.a")
# WebGL2 comes with emscripten; its OpenGL ES 3 headers stand where libepoxy's do on the desktop
# (FULL_ES3: the streamed buffers are mapped as on the desktop, emulated over WebGL2).
web_interface(PkgConfig::Epoxy)
set_property(TARGET PkgConfig::Epoxy PROPERTY INTERFACE_LINK_OPTIONS -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sFULL_ES3=1)

# The three Bullet libraries the game uses (its soft bodies, which CMake's module asks for, are not built).
set(BULLET_INCLUDE_DIRS "${web_include}/bullet")
set(BULLET_LIBRARIES "${web_lib}/libBulletDynamics.a;${web_lib}/libBulletCollision.a;${web_lib}/libLinearMath.a")
find_package(SQLite3 REQUIRED)
find_package(Recast REQUIRED COMPONENTS Recast Detour DetourCrowd)

web_interface(PkgConfig::Sdl)
set_property(TARGET PkgConfig::Sdl PROPERTY INTERFACE_LINK_LIBRARIES "${web_lib}/libSDL2.a")
# The page's helpers SDL's sound calls (emscripten's own SDL port would ask for them): the one that
# resumes the sound at the player's first touch, click or key, and the one that calls back. In a
# response file, where CMake leaves their "$" alone.
set_property(TARGET PkgConfig::Sdl PROPERTY INTERFACE_LINK_OPTIONS "@${CMAKE_SOURCE_DIR}/web/sdl-audio.rsp")
web_interface(PkgConfig::SdlMixer)
set_property(TARGET PkgConfig::SdlMixer PROPERTY INTERFACE_LINK_LIBRARIES "${web_lib}/libSDL2_mixer.a" PkgConfig::Sdl)
web_interface(PkgConfig::SdlTtf)
set_property(TARGET PkgConfig::SdlTtf PROPERTY INTERFACE_LINK_LIBRARIES "${web_lib}/libSDL2_ttf.a"
  "${web_lib}/libfreetype.a" PkgConfig::Sdl)
