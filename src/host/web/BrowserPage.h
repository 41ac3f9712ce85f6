#pragma once
// The page the browser game runs in: the part of its file system that the browser keeps
// (IndexedDB), and its visibility. The page's script (web/pre.js) mounts the kept folder and reads
// it back before the game starts, and says when the page is hidden or left; the game says when
// to write the folder.
#include <functional>
#include <string>
#include <vector>

#include "host/render/HudLayout.h"

namespace host::web {

class BrowserPage {
public:
    /// The folder of the game's file system that the browser keeps between visits.
    static constexpr const char* kKeptFolder = "/save";

    /// Calls `hidden` when the page is hidden or left: a tab switched away, a phone locked, a
    /// reload, a tab closed. It runs within the browser's event, before the page keeps the
    /// folder at once (see keepNow): what it saves survives the page. One page at a time.
    explicit BrowserPage(std::function<void()> hidden);
    ~BrowserPage();
    BrowserPage(const BrowserPage&) = delete;
    BrowserPage& operator=(const BrowserPage&) = delete;

    /// Has the browser keep the kept folder when one of `files` changed since the last look
    /// (checked once a frame: a look is a stat of each, no reading).
    void keepChanged(const std::vector<std::string>& files);
    /// Has the browser keep the kept folder now. The copy runs in the background; one asked for
    /// while another runs follows it.
    static void keep();

    /// The bands of the canvas that a notch, rounded corners or the system's bars cover, canvas
    /// pixels (the page's safe-area insets).
    static render::SafeInsets safeInsets();
    /// Canvas pixels to the page's CSS pixels.
    static float pixelsPerPoint();

    /// The page is hidden or being left (called by the page's script).
    static void pageHidden();

private:
    std::function<void()> hidden_;
    /// The last seen change time of each file looked at, by name.
    std::vector<std::pair<std::string, long long>> seen_;
};

}  // namespace host::web
