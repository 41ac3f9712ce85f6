// The bake's cache: a baked navmesh kept in a file named by what it was baked from, so a start with
// the same floors and obstacles loads it instead of baking again.
//
// Needs: the cache folder from the host options (the user's own, never beside an installed scene)
// and the bake's key: every input of a bake, as bytes.
//
// Data: one file a key, `navmesh-<hash of the key>.bin`: a header (the format, the sizes, a
// checksum of the tile), the key itself and Detour's tile. A file is taken only when its key is
// the bake's byte for byte and its tile matches the checksum; anything else (another scene, a
// changed bake, a torn or damaged file) is baked anew and written over. A file is written whole
// under a name of its own and then renamed into place, so a reader never sees half of one.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/Log.h"
#include "host/navigation/NavigationMesh.h"

namespace host::navigation_detail {

namespace {

/// The file's first bytes and its layout's version: raise it when the bake makes other meshes from
/// the same input.
constexpr char kMagic[8] = {'P', 'H', 'N', 'A', 'V', 'M', 'S', 'H'};
constexpr uint32_t kFormat = 1;
/// A cache file larger than this is no navmesh of ours.
constexpr uint64_t kMaxFileSize = 64u << 20;

struct Header {
    char magic[8];
    uint32_t format;
    uint32_t unused;
    uint64_t keySize;
    uint64_t tileSize;
    uint64_t tileSum;
};

/// FNV-1a, 64 bits.
uint64_t hashOf(const std::vector<unsigned char>& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

std::filesystem::path fileFor(const std::string& dir, const std::vector<unsigned char>& key) {
    char name[40];
    std::snprintf(name, sizeof name, "navmesh-%016llx.bin", static_cast<unsigned long long>(hashOf(key)));
    return std::filesystem::path(dir) / name;
}

}  // namespace

bool readCachedTile(const std::string& dir, const std::vector<unsigned char>& key,
                    std::vector<unsigned char>& tile) {
    std::ifstream in(fileFor(dir, key), std::ios::binary);
    if (!in) return false;
    Header h{};
    if (!in.read(reinterpret_cast<char*>(&h), sizeof h) || std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 ||
        h.format != kFormat || h.keySize != key.size() || h.tileSize == 0 || h.tileSize > kMaxFileSize)
        return false;
    std::vector<unsigned char> stored(key.size());
    if (!in.read(reinterpret_cast<char*>(stored.data()), static_cast<std::streamsize>(stored.size())) ||
        stored != key)
        return false;
    tile.resize(h.tileSize);
    if (!in.read(reinterpret_cast<char*>(tile.data()), static_cast<std::streamsize>(tile.size())) ||
        in.peek() != std::ifstream::traits_type::eof() || hashOf(tile) != h.tileSum) {
        tile.clear();
        return false;
    }
    return true;
}

void writeCachedTile(const std::string& dir, const std::vector<unsigned char>& key,
                     const std::vector<unsigned char>& tile, Log& log) {
    const std::filesystem::path file = fileFor(dir, key);
    std::filesystem::path part = file;
    part += ".part-" + std::to_string(::getpid());
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    Header h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.format = kFormat;
    h.keySize = key.size();
    h.tileSize = tile.size();
    h.tileSum = hashOf(tile);
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(&h), sizeof h);
        out.write(reinterpret_cast<const char*>(key.data()), static_cast<std::streamsize>(key.size()));
        out.write(reinterpret_cast<const char*>(tile.data()), static_cast<std::streamsize>(tile.size()));
        out.close();
        if (!out) {
            std::filesystem::remove(part, error);
            log.debug("navigation: could not keep the baked navmesh in " + dir +
                      "; the next start bakes again");
            return;
        }
    }
    std::filesystem::rename(part, file, error);
    if (error) {
        std::filesystem::remove(part, error);
        log.debug("navigation: could not keep the baked navmesh in " + dir + "; the next start bakes again");
    }
}

}  // namespace host::navigation_detail
