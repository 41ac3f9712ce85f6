#include "host/files/JsonInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/Log.h"

namespace host {

namespace {

/// Bytes read from a file at a time.
constexpr size_t kReadChunk = 1 << 16;

/// "line 3, column 12" for byte `offset` of `text`; just "column 12" for a line of a file.
std::string placeOf(std::string_view text, size_t offset, bool oneLine) {
    offset = std::min(offset, text.size());
    const std::string_view before = text.substr(0, offset);
    const size_t lastBreak = before.rfind('\n');
    const size_t column = offset - (lastBreak == std::string_view::npos ? 0 : lastBreak + 1) + 1;
    if (oneLine) return "column " + std::to_string(column);
    const auto line = std::count(before.begin(), before.end(), '\n') + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

/// nlohmann's messages start with "[json.exception.parse_error.101] "; the rest is the useful part.
std::string withoutId(const std::string& what) {
    const size_t close = what.find("] ");
    return close == std::string::npos ? what : what.substr(close + 2);
}

/// nlohmann's place ("parse error at line 1, column 24: ") counts within what it was given, one
/// line of a script; the place is given ours instead, so the part after it is kept.
std::string withoutPlace(const std::string& message) {
    if (!message.starts_with("parse error at ")) return message;
    const size_t colon = message.find(": ");
    return colon == std::string::npos ? message : message.substr(colon + 2);
}

/// Builds the document from parser events, as nlohmann's own builder does, and stops at the
/// first thing the game refuses, keeping the reason and the place.
class Builder : public nlohmann::json_sax<Json> {
public:
    Builder(std::string_view text, bool oneLine) : text_(text), oneLine_(oneLine) {}

    Json root;
    /// Empty while the text is acceptable.
    std::string problem;

    bool null() override { return add(nullptr); }
    bool boolean(bool v) override { return add(v); }
    bool number_integer(number_integer_t v) override { return add(v); }
    bool number_unsigned(number_unsigned_t v) override { return add(v); }
    bool number_float(number_float_t v, const string_t&) override { return add(v); }
    bool string(string_t& v) override { return add(std::move(v)); }
    bool binary(binary_t& v) override { return add(Json::binary(std::move(v))); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override {
        if (open_.back()->contains(k)) {
            keys_.back() = k;
            return refuse("the key \"" + excerpt(k) + "\" appears twice in one object");
        }
        keys_.back() = std::move(k);
        return true;
    }
    bool parse_error(std::size_t offset, const std::string& token,
                     const nlohmann::detail::exception& e) override {
        if (e.id == kNumberOverflow)
            problem = placeOf(text_, offset - token.size(), oneLine_) + ": the number " + excerpt(token) +
                      " is beyond the range of a number";
        else
            problem = placeOf(text_, offset == 0 ? 0 : offset - 1, oneLine_) +
                      ": not valid JSON: " + withoutPlace(withoutId(e.what()));
        return false;
    }

private:
    /// nlohmann's id for a number too large for a double.
    static constexpr int kNumberOverflow = 406;

    /// The JSON path of the value being added now.
    std::string path() const {
        std::string p;
        for (size_t i = 0; i < open_.size(); ++i) {
            if (open_[i]->is_object()) {
                p += "/" + keys_[i];
            } else {
                const size_t added = open_[i]->size();
                p += "/" + std::to_string(i + 1 < open_.size() ? added - 1 : added);
            }
        }
        return p.empty() ? "/" : p;
    }
    bool refuse(const std::string& message) {
        problem = "at " + excerpt(path()) + ": " + message;
        return false;
    }
    /// Puts `v` where the next value goes; returns it.
    Json* place(Json&& v) {
        if (open_.empty()) {
            root = std::move(v);
            return &root;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(v));
            return &parent.back();
        }
        return &(parent[keys_.back()] = std::move(v));
    }
    bool add(Json&& v) {
        place(std::move(v));
        return true;
    }
    bool open(Json&& container) {
        if (open_.size() >= static_cast<size_t>(JsonInput::kMaxNesting))
            return refuse("nested deeper than " + std::to_string(JsonInput::kMaxNesting) + " levels");
        open_.push_back(place(std::move(container)));
        keys_.emplace_back();
        return true;
    }
    bool close() {
        open_.pop_back();
        keys_.pop_back();
        return true;
    }

    std::string_view text_;
    bool oneLine_;
    /// The arrays and objects being filled, outermost first; each is owned by its parent (or root).
    std::vector<Json*> open_;
    /// For each open object, the key whose value comes next.
    std::vector<std::string> keys_;
};

}  // namespace

std::string JsonInput::readFile(const std::string& path, size_t maxBytes) {
    // Opened without waiting (a FIFO with no writer would hold the game for good), then checked
    // before a byte is read: only a regular file of a bounded size is read at all.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == EISDIR) throw SceneError(path + ": is a directory, not a file");
        throw SceneError(path + ": cannot be read (" + std::strerror(errno) + ")");
    }
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } closing{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw SceneError(path + ": cannot be read (" + std::strerror(errno) + ")");
    if (S_ISDIR(info.st_mode)) throw SceneError(path + ": is a directory, not a file");
    if (!S_ISREG(info.st_mode))
        throw SceneError(path + ": is not a regular file (a FIFO, a device or a socket), so it is not read");
    if (static_cast<uint64_t>(info.st_size) > maxBytes)
        throw SceneError(path + ": holds " + std::to_string(info.st_size) + " bytes, more than the " +
                         std::to_string(maxBytes) + " a file of the game may hold");
    // Plain reads, because a stream takes a failed read for the end of the file and would hand on
    // whatever came before it as the whole file. A file that grows while it is read stops at the cap.
    std::string bytes;
    bytes.reserve(static_cast<size_t>(info.st_size));
    char buffer[kReadChunk];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            if (bytes.size() + static_cast<size_t>(n) > maxBytes)
                throw SceneError(path + ": holds more than the " + std::to_string(maxBytes) +
                                 " bytes a file of the game may hold");
            bytes.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            throw SceneError(path + ": cannot be read (" + std::strerror(errno) + ")");
        }
    }
    return bytes;
}

Json JsonInput::parse(std::string_view text, const std::string& where) {
    return parse(text, where, false);
}

Json JsonInput::parseLine(std::string_view text, const std::string& where) {
    return parse(text, where, true);
}

Json JsonInput::parse(std::string_view text, const std::string& where, bool oneLine) {
    // The parser would take a NUL byte for the end of the text and drop what follows unseen.
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos)
        throw SceneError(where + ": " + placeOf(text, nul, oneLine) +
                         ": a NUL byte; the file is damaged or not text");
    Builder builder(text, oneLine);
    if (!Json::sax_parse(text, &builder) || !builder.problem.empty())
        throw SceneError(where + ": " + (builder.problem.empty() ? "not valid JSON" : builder.problem));
    return std::move(builder.root);
}

}  // namespace host
