// The browser game's entry point: the page's script passes the flags it read from the address
// (web/pre.js), and the game runs as on the desktop, in the page's canvas.
#include <emscripten/emscripten.h>

#include <iostream>

#include "app/App.h"
#include "app/window/WebRunner.h"

int main(int argc, char** argv) {
    // Lives for the page: a run that starts never returns here (see WebRunner::run); one refused
    // before its first frame does, and the page shows why.
    static app::WebRunner window;
    const int status = app::App::main(argc, argv, std::cout, std::cerr, &window);
    if (status != 0) EM_ASM({ Module.platehouseStopped($0); }, status);
    return status;
}
