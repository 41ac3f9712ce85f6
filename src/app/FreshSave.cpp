/*
 * Makes a uniquely named temporary folder on construction and deletes it on destruction.
 */
#include "app/FreshSave.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace app {

FreshSave::FreshSave() {
    std::string pattern = (std::filesystem::temp_directory_path() / "platehouse-fresh-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder for --fresh (" + pattern +
                                 "): " + std::strerror(errno));
    // By now mkdtemp has replaced the Xs in place.
    folder_ = pattern;
}

FreshSave::~FreshSave() {
    // With an error_code, filesystem errors don't throw from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

}  // namespace app
