// The recording reader: the input is parsed as a recording, as --replay reads one before a run.
#include <exception>
#include <sstream>

#include "app/record/Recording.h"
#include "fuzz/Targets.h"

namespace fuzz {

namespace {
constexpr const char* kRecordingName = "fuzz.rec.jsonl";
}  // namespace

std::string recording(std::string_view input) {
    std::istringstream in{std::string(input)};
    try {
        app::Recording::parse(in, kRecordingName);
    } catch (const app::RecordingError& e) {
        if (!std::string_view(e.what()).starts_with(std::string(kRecordingName) + ":"))
            return std::string("a recording refused without naming its file and line: ") + e.what();
    } catch (const std::exception& e) {
        return std::string("a recording stopped the game with an unexpected failure: ") + e.what();
    }
    return "";
}

}  // namespace fuzz
