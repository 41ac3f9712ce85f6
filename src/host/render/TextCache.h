#pragma once
// Labels (one or more lines) rendered once with SDL2_ttf (DejaVu Sans) into GL textures and kept while used.
#include <map>
#include <string>
#include <utility>

#include "host/Math.h"
#include "host/render/GlObject.h"

typedef struct _TTF_Font TTF_Font;

namespace host::render {

/// A label as a texture.
struct TextTexture {
    GlObject texture;
    vec2 size{0, 0};
    /// Lines in the label: "EXPAND\n150$" has two, each drawn at the asked height.
    int lines = 1;
    uint64_t lastUsed = 0;
};

class TextCache {
public:
    /// The game's font in its assets folder (DejaVu Sans Bold, shipped with its licence).
    static constexpr const char* kFontFile = "fonts/DejaVuSans-Bold.ttf";
    /// Text heights are rounded to this many pixels, so a pulsing label reuses a few textures.
    static constexpr int kSizeStep = 2;
    static constexpr int kMinSize = 8;
    static constexpr int kMaxSize = 160;
    /// Frames an unused texture is kept.
    static constexpr uint64_t kKeepFrames = 90;

    /// Opens the font file at `fontPath`; false (with `error` set) when it cannot.
    bool open(const std::string& fontPath, std::string& error);
    ~TextCache();

    /// The texture of `text` with lines about `height` pixels high, centred under each other; null when the
    /// text cannot be drawn.
    const TextTexture* get(const std::string& text, float height);
    /// Ends a frame: textures unused for a while are freed.
    void endFrame();

private:
    TTF_Font* font(int size);
    std::string fontPath_;
    std::map<int, TTF_Font*> fonts_;
    std::map<std::pair<std::string, int>, TextTexture> textures_;
    uint64_t frame_ = 1;
    /// SDL_ttf was started by this cache.
    bool initialised_ = false;
    bool ready_ = false;
};

}  // namespace host::render
