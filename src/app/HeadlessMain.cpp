// The headless game alone, for node: the simulation as WebAssembly, run from the command line as
// `node platehouse-node.js --headless ...` with the desktop's flags.
#include <iostream>

#include "app/App.h"

int main(int argc, char** argv) {
    return app::App::main(argc, argv, std::cout, std::cerr);
}
