/*
 * Turns label text into GL textures and keeps them between frames. A successful open must come
 * first; until then get returns null. Each get rounds the wanted height to a font size, looks for
 * a texture of that text and size, and renders one only on a miss. Uses are stamped with a frame
 * counter that endFrame advances, dropping textures left unused too long.
 */
#include "host/render/TextCache.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "host/render/Gl.h"

namespace host::render {

bool TextCache::open(const std::string& fontPath, std::string& error) {
    fontPath_ = fontPath;
    // Counted by SDL_ttf: each cache that opens it quits it once, so a second cache (a second
    // window in one process) leaves the first one's fonts alone.
    if (TTF_Init() != 0) {
        error = std::string("text: ") + TTF_GetError();
        return false;
    }
    // Set before the font is tried, so the destructor still balances TTF_Init when the font fails
    // to open.
    initialised_ = true;
    ready_ = true;
    if (!font(kMinSize)) {
        error = "text: cannot open " + fontPath_ + ": " + TTF_GetError();
        ready_ = false;
        return false;
    }
    return true;
}

TextCache::~TextCache() {
    // Fonts must close before TTF_Quit shuts the library down.
    for (auto& [size, f] : fonts_)
        if (f) TTF_CloseFont(f);
    if (initialised_) TTF_Quit();
}

TTF_Font* TextCache::font(int size) {
    auto it = fonts_.find(size);
    if (it != fonts_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(fontPath_.c_str(), size);
    if (f) TTF_SetFontWrappedAlign(f, TTF_WRAPPED_ALIGN_CENTER);
    // A failed open is stored as null too, so that size is not tried again.
    fonts_[size] = f;
    return f;
}

const TextTexture* TextCache::get(const std::string& text, float height) {
    if (!ready_ || text.empty() || !std::isfinite(height)) return nullptr;
    // Rounding to steps lets nearby heights share one font and texture.
    const int size =
        std::clamp(static_cast<int>(std::lround(height / kSizeStep)) * kSizeStep, kMinSize, kMaxSize);
    const auto key = std::make_pair(text, size);
    if (auto it = textures_.find(key); it != textures_.end()) {
        it->second.lastUsed = frame_;
        return &it->second;
    }
    TTF_Font* f = font(size);
    if (!f) return nullptr;
    const SDL_Color white{255, 255, 255, 255};
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    // A wrap length of 0 breaks lines only at the label's own line breaks.
    SDL_Surface* rendered = lines > 1 ? TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), white, 0)
                                      : TTF_RenderUTF8_Blended(f, text.c_str(), white);
    if (!rendered) return nullptr;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(rendered);
    if (!rgba) return nullptr;
    TextTexture t;
    t.texture = GlObject::make(GlObject::Kind::Texture);
    glBindTexture(GL_TEXTURE_2D, t.texture.get());
    // GL counts the row length in pixels, SDL's pitch in bytes: a pitch of 48 gives 12. It is
    // reset afterwards because later uploads would inherit it.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rgba->pitch / 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rgba->w, rgba->h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba->pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // GL's default minifying filter needs mipmaps, and only level 0 is uploaded.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    t.size = vec2(rgba->w, rgba->h);
    t.lines = lines;
    t.lastUsed = frame_;
    SDL_FreeSurface(rgba);
    return &textures_.emplace(key, std::move(t)).first->second;
}

void TextCache::endFrame() {
    ++frame_;
    std::erase_if(textures_, [this](const auto& e) { return e.second.lastUsed + kKeepFrames < frame_; });
}

}  // namespace host::render
