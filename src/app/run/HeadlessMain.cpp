// The headless game alone, linking nothing of the window: `platehouse-headless --headless ...` on
// the desktop (a start that loads no SDL or GL), and for node the simulation as WebAssembly, run
// as `node platehouse-node.js --headless ...`, both with the desktop's flags.
#include <iostream>

#include "app/App.h"

int main(int argc, char** argv) {
    return app::App::main(argc, argv, std::cout, std::cerr);
}
