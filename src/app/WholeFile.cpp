#include "app/WholeFile.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace app {

bool writeWhole(const std::string& path, const std::string& text, std::string& problem) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text;
        if (!out.flush()) {
            problem = "cannot write " + temporary;
            return false;
        }
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        problem = "cannot replace " + path + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace app
