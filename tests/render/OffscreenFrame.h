#pragma once
// One real frame drawn off-screen (SDL's offscreen driver on Mesa's EGL): the window, the scene
// and HUD passes, and the pixels read back.
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "host/Host.h"
#include "host/platform/Window.h"
#include "host/render/GlRenderer.h"
#include "host/render/HudLayout.h"
#include "host/render/SceneDraw.h"

class OffscreenFrame {
public:
    OffscreenFrame() {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        std::string error;
        bool noDisplay = false;
        window = host::platform::Window::open({}, error, noDisplay);
        if (!window) {
            ADD_FAILURE() << "no off-screen window: " << error;
            return;
        }
        if (!renderer.init(PLATEHOUSE_ASSETS_DIR, error)) ADD_FAILURE() << "no renderer: " << error;
        size = window->size();
    }

    /// Draws `host`'s frame and reads it back.
    void render(host::Host& host) {
        draw.collect(host, size, 1.0f / 60, list);
        host::render::HudLayout::layout(host.scene(), host.options().screenSize, size, hud);
        renderer.drawScene(list, size);
        renderer.drawHud(list, hud.items, size);
        pixels.assign(static_cast<size_t>(size.x * size.y * 4), 0);
        glReadPixels(0, 0, static_cast<int>(size.x), static_cast<int>(size.y), GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());
    }

    /// The colour at window pixel `p` (y from the bottom), 0 to 1.
    host::Color at(host::vec2 p) const {
        const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
        if (x < 0 || y < 0 || x >= size.x || y >= size.y) return {0, 0, 0, 0};
        const unsigned char* c = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(size.x) + x) * 4];
        return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1};
    }

    host::vec2 project(host::vec3 world) const {
        return host::vec2(host::render::SceneDraw::project(list, size, world));
    }

    std::unique_ptr<host::platform::Window> window;
    host::render::GlRenderer renderer;
    host::render::SceneDraw draw;
    host::render::DrawList list;
    host::render::HudFrame hud;
    std::vector<unsigned char> pixels;
    host::vec2 size{0, 0};
};
