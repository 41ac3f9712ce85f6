#pragma once
// Writing a file whole: the game's own small files (the settings, the window's place) and every
// output the player asks for (a recording, a report, a screenshot). The bytes go to a temporary
// file beside the target, made new for this write (never through a name or a link already
// there), which takes the target's name only once it is complete; a write given up or failed
// leaves the old file as it was. A link at the target's name is replaced, never written through.
// An output the player names may be a device or a pipe (/dev/null, /dev/stdout): it holds nothing
// to replace and is written straight into; the game's own files are only ever regular files.
#include <string>
#include <string_view>

namespace app {

class WholeFile {
public:
    /// What the file is: one of the game's own, or an output the player named.
    enum class Kind { Own, Output };
    /// Bytes kept before they go to the file.
    static constexpr size_t kBufferBytes = 64 * 1024;

    WholeFile() = default;
    /// A file not committed is given up: its temporary file goes, the target stays as it was.
    ~WholeFile();
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    /// Makes the temporary file beside `path` (its folder must exist); false with `problem` when
    /// it cannot (no such folder, a folder at `path`, no right to write there, for the game's own
    /// file anything but a file or a link at `path`). `what` names the file in problems ("the
    /// report": "cannot write the report to PATH (why)").
    bool open(const std::string& path, std::string& problem, Kind kind, const std::string& what = {});
    /// Adds bytes; a failure is kept and told by flush() or commit().
    void write(std::string_view bytes);
    /// Hands the bytes so far to the temporary file; false once a write has failed.
    bool flush();
    /// Writes out the rest and gives the file its name; false with `problem` when any write
    /// failed (a full disk) or the name could not be taken, the target then left as it was.
    bool commit(std::string& problem);
    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    /// "cannot write …" in problems: the file's name, or what it is and its name.
    std::string named_;
    /// The temporary file; empty when the target is written straight into.
    std::string temporary_;
    int fd_ = -1;
    std::string buffer_;
    /// The first write's error (errno), or 0.
    int error_ = 0;

    void close();
};

/// Writes the game's own file `path` whole (see WholeFile), making its folder if need be; false
/// with `problem` when it cannot.
bool writeOwnFile(const std::string& path, std::string_view text, std::string& problem);
/// Writes the output `path` whole (see WholeFile); false with `problem` (naming the file by
/// `what`, as open() does) when it cannot.
bool writeOutput(const std::string& path, std::string_view text, std::string& problem,
                 const std::string& what);

}  // namespace app
