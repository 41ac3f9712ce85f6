#pragma once
// Save files in tests: their bytes, and a look at them through SQLite past the store.
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "host/Log.h"

namespace host {

namespace fs = std::filesystem;

inline std::vector<LogLine> linesAt(const Log& log, LogLevel level) {
    std::vector<LogLine> out;
    for (const LogLine& line : log.lines())
        if (line.level == level) out.push_back(line);
    return out;
}

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string randomBytes(size_t count, unsigned seed) {
    std::mt19937 engine(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(engine() & 0xff);
    return bytes;
}

/// The files in `dir` whose names start with `prefix`.
inline std::vector<fs::path> filesStartingWith(const fs::path& dir, const std::string& prefix) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().starts_with(prefix)) out.push_back(entry.path());
    return out;
}

/// Runs one SQL text on the database file at `path` and returns the first column of its first row.
inline std::string sqlOn(const fs::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string first;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
        sqlite3_exec(
            db, sql.c_str(),
            [](void* out, int columns, char** values, char**) {
                auto& text = *static_cast<std::string*>(out);
                if (text.empty() && columns > 0 && values[0]) text = values[0];
                return 0;
            },
            &first, nullptr);
    }
    sqlite3_close(db);
    return first;
}

}  // namespace host
