// Writes the game's icon as a PNG file: `platehouse-icon SIZE FILE [maskable]`. The build runs it
// for each size a desktop install gets, and for the browser game's home-screen icons.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/platform/IconArt.h"

int main(int argc, char** argv) {
    const bool maskable = argc == 4 && std::strcmp(argv[3], "maskable") == 0;
    const int size = argc == 3 || maskable ? std::atoi(argv[1]) : 0;
    if (size <= 0) {
        std::fprintf(stderr, "usage: platehouse-icon SIZE FILE [maskable]\n");
        return 2;
    }
    const auto pixels = host::platform::IconArt::pixels(size, maskable);
    if (!stbi_write_png(argv[2], size, size, 4, pixels.data(), size * 4)) {
        std::fprintf(stderr, "platehouse-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
