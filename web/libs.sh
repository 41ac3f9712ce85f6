#!/usr/bin/env bash
# Builds the libraries the browser game links, as WebAssembly, from Debian's own source packages of
# the very versions the desktop build uses, and prints the folder they are installed in.
#
#   web/libs.sh
#
# Each library is built once and kept in ${XDG_CACHE_HOME:-~/.cache}/platehouse/web-libs/, in a
# folder named after its source package, its version and this script's recipe, so a new Debian
# version or a changed recipe builds anew and a clone deleted and cloned again does not. The
# header-only libraries (glm, nlohmann-json, CLI11, spdlog with fmt, stb) are copied from their
# Debian packages. Needs emscripten (emcmake on PATH), dpkg-dev and a deb-src list (see ./gym web).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
JOBS=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
# The recipe's own version: raise it when a library's build flags change.
RECIPE=1
cache=${XDG_CACHE_HOME:-$HOME/.cache}/platehouse/web-libs
prefix=$cache/prefix-r$RECIPE
mkdir -p "$cache" "$prefix"
log=$cache/build.log

# The Debian source package and version behind an installed -dev package.
source_of() { dpkg-query -W -f='${source:Package} ${source:Version}' "$1"; }

# fetch DEVPKG: unpacks the source of DEVPKG's version into a scratch folder; prints the tree.
fetch() {
  local src ver work
  read -r src ver < <(source_of "$1")
  work=$cache/src/$src-$ver
  if [ ! -f "$work/.unpacked" ]; then
    rm -rf "$work" && mkdir -p "$work"
    (cd "$work" && apt-get source -qq --only-source "$src=$ver" >>"$log" 2>&1) ||
      { echo "web/libs.sh: cannot fetch the source of $src $ver (is a deb-src list set up?); see $log" >&2; exit 1; }
    touch "$work/.unpacked"
  fi
  find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

# built DEVPKG: whether the library behind DEVPKG at its version is in the prefix already.
stamp_of() { local src ver; read -r src ver < <(source_of "$1"); echo "$prefix/.built-$src-$ver"; }

# cmake_lib DEVPKG [cmake flags...]: configures, builds and installs a CMake project.
cmake_lib() {
  local dev=$1; shift
  local stamp tree
  stamp=$(stamp_of "$dev")
  [ -f "$stamp" ] && return 0
  tree=$(fetch "$dev")
  echo "web/libs.sh: building $(basename "$tree") for the browser" >&2
  rm -rf "$tree/build-web"
  emcmake cmake -S "$tree" -B "$tree/build-web" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    "$@" >>"$log" 2>&1 || { echo "web/libs.sh: configuring $tree failed; see $log" >&2; exit 1; }
  cmake --build "$tree/build-web" -j "$JOBS" >>"$log" 2>&1 &&
    cmake --install "$tree/build-web" >>"$log" 2>&1 ||
    { echo "web/libs.sh: building $tree failed; see $log" >&2; exit 1; }
  touch "$stamp"
}

# The header-only libraries, copied from the desktop's packages (they hold no machine code).
headers() {
  local stamp=$prefix/.built-headers
  [ -f "$stamp" ] && return 0
  mkdir -p "$prefix/include" "$prefix/lib"
  local d
  for d in glm nlohmann CLI spdlog fmt stb; do cp -r "/usr/include/$d" "$prefix/include/"; done
  # stb's implementation, which the desktop gets from Debian's libstb: only the PNG writer is used.
  printf '#define STB_IMAGE_WRITE_IMPLEMENTATION\n#include <stb_image_write.h>\n' >"$cache/stb.c"
  emcc -O2 -I"$prefix/include/stb" -c "$cache/stb.c" -o "$cache/stb.o" >>"$log" 2>&1
  emar rcs "$prefix/lib/libstb.a" "$cache/stb.o"
  touch "$stamp"
}

# SQLite: Debian's package is the canonical source tree; its one-file amalgamation is generated
# (which takes tclsh and a native compiler) and compiled on its own. The browser has no threads
# and no shared memory between connections: single-threaded, without the WAL journal (the save's
# transactions keep their all-or-nothing rollback journal).
sqlite() {
  local stamp tree
  stamp=$(stamp_of libsqlite3-dev)
  [ -f "$stamp" ] && return 0
  tree=$(fetch libsqlite3-dev)
  echo "web/libs.sh: building $(basename "$tree") for the browser" >&2
  mkdir -p "$tree/build-web"
  (cd "$tree/build-web" && { [ -f sqlite3.c ] || { ../configure >>"$log" 2>&1 && make sqlite3.c >>"$log" 2>&1; }; }) ||
    { echo "web/libs.sh: generating sqlite3.c failed; see $log" >&2; exit 1; }
  emcc -O2 -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_OMIT_WAL \
    -c "$tree/build-web/sqlite3.c" -o "$tree/build-web/sqlite3.o" >>"$log" 2>&1
  mkdir -p "$prefix/lib" "$prefix/include"
  emar rcs "$prefix/lib/libsqlite3.a" "$tree/build-web/sqlite3.o"
  cp "$tree/build-web/sqlite3.h" "$prefix/include/"
  touch "$stamp"
}

# Bullet: the three libraries the game uses; its demos, extras and tests are left out.
bullet() {
  local stamp tree
  stamp=$(stamp_of libbullet-dev)
  [ -f "$stamp" ] && return 0
  tree=$(fetch libbullet-dev)
  echo "web/libs.sh: building $(basename "$tree") for the browser" >&2
  rm -rf "$tree/build-web"
  emcmake cmake -S "$tree" -B "$tree/build-web" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_BULLET2_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_CPU_DEMOS=OFF \
    -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_PYBULLET=OFF -DBUILD_BULLET3=OFF -DUSE_GLUT=OFF \
    -DUSE_GRAPHICAL_BENCHMARK=OFF >>"$log" 2>&1 &&
    cmake --build "$tree/build-web" -j "$JOBS" --target LinearMath BulletCollision BulletDynamics >>"$log" 2>&1 ||
    { echo "web/libs.sh: building $tree failed; see $log" >&2; exit 1; }
  mkdir -p "$prefix/lib" "$prefix/include/bullet"
  find "$tree/build-web" -name 'lib*.a' -exec cp {} "$prefix/lib/" \;
  (cd "$tree/src" && find . -name '*.h' -exec cp --parents {} "$prefix/include/bullet/" \;)
  touch "$stamp"
}

headers
sqlite
bullet
cmake_lib librecast-dev -DRECASTNAVIGATION_DEMO=OFF -DRECASTNAVIGATION_TESTS=OFF -DRECASTNAVIGATION_EXAMPLES=OFF
cmake_lib libsdl2-dev -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
cmake_lib libsdl2-mixer-dev -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_OPUS=OFF \
  -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_WAVE=ON
cmake_lib libfreetype-dev -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
cmake_lib libsdl2-ttf-dev -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF
echo "$prefix"
