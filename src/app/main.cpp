#include <exception>
#include <iostream>

#include "app/App.h"
#include "app/window/WindowRunner.h"

int main(int argc, char** argv) {
    try {
        app::WindowRunner window;
        return app::App::main(argc, argv, std::cout, std::cerr, &window);
    } catch (const std::exception& e) {
        // A message and a failure status rather than an abort; the last save stays as it was.
        std::cerr << "platehouse: stopped by an unexpected failure: " << e.what() << '\n';
        return app::App::kSystemError;
    }
}
