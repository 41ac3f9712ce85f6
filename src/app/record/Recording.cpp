/*
 * Writes a recorded game as JSON lines and reads such lines back, checking them strictly. On the
 * writing side, each static function of Recording builds one line of text, and frameLine()
 * compares a frame with the one before it to leave out what did not change. On the reading side,
 * load() hands the file's text to parse(), which turns one line at a time into JSON and passes it
 * to RecordingLines. That class tracks which kind of line may come next and fills the current
 * game, while a LineReader made for the line checks its values and names the line in a refusal.
 * The keys are spelled out in both halves, so a change to the format has to be made in the writer
 * and in the reader together.
 */
#include "app/record/Recording.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <limits>
#include <sstream>

#include "app/Options.h"
#include "app/run/WelcomeBack.h"
#include "host/NumberText.h"
#include "host/files/JsonInput.h"
#include "host/scene/FieldCodec.h"

namespace app {

namespace {

using Out = StateDump::Json;

/// What the version line says the file is.
constexpr const char* kKind = "recording";
/// The log levels by the key an event of that level is written under.
constexpr std::pair<const char*, host::LogLevel> kLevels[] = {{"debug", host::LogLevel::Debug},
                                                              {"info", host::LogLevel::Info},
                                                              {"warning", host::LogLevel::Warning},
                                                              {"error", host::LogLevel::Error}};

const char* levelName(host::LogLevel level) {
    for (const auto& [name, l] : kLevels)
        if (l == level) return name;
    // A level missing from kLevels is written as "info", because the reader refuses a key it does
    // not know and the line would make the whole recording unreadable.
    return "info";
}

/// A float by its shortest decimal form when that reads back as the same float, else exactly.
Out floatOut(float v) {
    const host::Json shortest = host::floatJson(v);
    // The is_number() test comes first because get<double>() throws on a value that is not a
    // number; such a value takes the exact form below. The comparison is made after narrowing to
    // float: 0.1 as a double differs from 0.1f, yet narrows to the same float, so the short form
    // is kept.
    if (shortest.is_number() && static_cast<float>(shortest.get<double>()) == v)
        return shortest.get<double>();
    return static_cast<double>(v);
}

// Gives each event one object, whose key tells its kind when it is read back. LineReader::event()
// accepts just these keys, with a click as the one event of two keys, so a new kind needs a case
// in both.
Out eventsOut(const std::vector<InputEvent>& events) {
    Out out = Out::array();
    for (const InputEvent& e : events) {
        Out j = Out::object();
        switch (e.kind) {
            case InputEvent::Kind::Click:
                j["click"] = e.text;
                j["node"] = e.node;
                break;
            case InputEvent::Kind::Set:
                j["set"] = Out(e.values);
                break;
            case InputEvent::Kind::Log:
                j[levelName(e.level)] = e.text;
                break;
            case InputEvent::Kind::Pause:
                j["pause"] = e.text;
                break;
            case InputEvent::Kind::Back:
                j["back"] = true;
                break;
            case InputEvent::Kind::Resume:
                j["resume"] = true;
                break;
            case InputEvent::Kind::Dump:
                j["dump"] = e.text;
                break;
        }
        out.push_back(std::move(j));
    }
    return out;
}

template <class T>
void appendNumber(std::string& line, T v) {
    // The buffer has room to spare: a 64-bit unsigned number has at most 20 digits, and a double
    // in its shortest exact form at most 24 characters.
    char text[32];
    line.append(text, host::writeNumber(text, text + sizeof text, v));
}

/// A float by its shortest decimal form when that reads back as the same float, else exactly.
void appendFloat(std::string& line, float v) {
    char text[32];
    // One byte of the buffer is held back for the terminator, which strtod() needs to know where
    // the number stops.
    char* end = host::writeNumber(text, text + sizeof text - 1, v);
    *end = '\0';
    if (static_cast<float>(std::strtod(text, nullptr)) == v)
        line.append(text, end);
    else
        appendNumber(line, static_cast<double>(v));
}

// Appends a member with its leading comma, so the line must already hold an earlier one; finger 0
// at (360, 700) under "fingers" gives ,"fingers":[[0,360,700]]. The key goes in unescaped and must
// be plain text. An empty list is written as [], which tells the reader that no finger is down any
// more.
void appendFingers(std::string& line, const char* key, const std::vector<host::Finger>& fingers) {
    line += ",\"";
    line += key;
    line += "\":[";
    for (size_t i = 0; i < fingers.size(); ++i) {
        line += i ? ",[" : "[";
        appendNumber(line, fingers[i].id);
        line += ',';
        appendFloat(line, fingers[i].screenPosition.x);
        line += ',';
        appendFloat(line, fingers[i].screenPosition.y);
        line += ']';
    }
    line += ']';
}

bool sameFingers(const std::vector<host::Finger>& a, const std::vector<host::Finger>& b) {
    // The form of std::equal with both ends also compares the lengths, so a finger added or gone
    // counts as a change. The order counts too: the same fingers listed in another order are
    // written again.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const host::Finger& x, const host::Finger& y) {
                          // These are the values a line stores for a finger, so a difference in
                          // anything else would add a line that says nothing new.
                          return x.id == y.id && x.screenPosition == y.screenPosition;
                      });
}

Out checksumsOut(const StateChecksums& state) {
    Out out = Out::object();
    for (const auto& [section, sum] : state) out[section] = sum;
    return out;
}

std::string text(const Out& j) {
    // An indent of -1 keeps the value on one line, as a format of one object per line requires;
    // line breaks inside strings come out escaped. Bytes that are not valid UTF-8 are replaced,
    // where the default handler would throw and lose the line.
    return j.dump(-1, ' ', false, Out::error_handler_t::replace);
}

/// Reads one line's values, naming the line in every refusal.
class LineReader {
public:
    explicit LineReader(std::string where) : where_(std::move(where)) {}

    // Being marked noreturn lets the checks below go straight on to use the value: at(), for one,
    // dereferences its iterator right after the test.
    [[noreturn]] void fail(const std::string& message) const {
        throw RecordingError(where_ + ": " + message);
    }

    /// Refuses every key of `j` not in `known`.
    void onlyKeys(const host::Json& j, std::initializer_list<const char*> known) const {
        // `j` must be an object, since key() throws for the elements of an array; the callers test
        // that beforehand. This finds keys too many, while at() finds keys missing, so a required
        // key needs both.
        for (auto it = j.begin(); it != j.end(); ++it)
            if (std::none_of(known.begin(), known.end(), [&](const char* k) { return it.key() == k; })) {
                std::string list;
                for (const char* k : known) list += (list.empty() ? "\"" : ", \"") + std::string(k) + "\"";
                fail("unknown key \"" + host::excerpt(it.key()) + "\" (expected " + list + ")");
            }
    }
    const host::Json& at(const host::Json& j, const char* key) const {
        const auto it = j.find(key);
        if (it == j.end()) fail(std::string("missing \"") + key + "\"");
        // The reference points into `j` and lasts only as long as it does.
        return *it;
    }
    uint64_t count(const host::Json& j, const char* what) const {
        // Accepts both ways a whole number can be held, signed or unsigned, and refuses a negative
        // one before the conversion could wrap it into a huge count. A number held as floating
        // point, such as 3.0, is refused as well.
        if (!j.is_number_unsigned() && !(j.is_number_integer() && j.get<int64_t>() >= 0))
            fail(std::string("\"") + what + "\" must be a whole number, 0 or more");
        return j.get<uint64_t>();
    }
    std::string string(const host::Json& j, const char* what) const {
        if (!j.is_string()) fail(std::string("\"") + what + "\" must be a string");
        return j.get<std::string>();
    }
    float number(const host::Json& j, const char* what) const {
        // The range is tested as a double, before narrowing: 1e39 is a finite double but lies
        // beyond the largest float, about 3.4e38, and converting it would be undefined.
        if (!j.is_number() || !std::isfinite(j.get<double>()) ||
            std::abs(j.get<double>()) > std::numeric_limits<float>::max())
            fail(std::string("\"") + what + "\" must hold finite numbers");
        return j.get<float>();
    }
    host::vec2 pair(const host::Json& j, const char* what) const {
        if (!j.is_array() || j.size() != 2) fail(std::string("\"") + what + "\" must be a pair [x, y]");
        return {number(j[0], what), number(j[1], what)};
    }
    std::vector<host::Finger> fingers(const host::Json& j, const char* what) const {
        // An empty list passes and means that no finger is down. That differs from a missing key,
        // which the caller keeps apart as "no change".
        if (!j.is_array()) fail(std::string("\"") + what + "\" must be a list of fingers [id, x, y]");
        std::vector<host::Finger> out;
        for (const host::Json& f : j) {
            if (!f.is_array() || f.size() != 3 || !f[0].is_number_integer() ||
                f[0].get<int64_t>() < std::numeric_limits<int>::min() ||
                f[0].get<int64_t>() > std::numeric_limits<int>::max())
                fail(std::string("\"") + what + "\" must be a list of fingers [id, x, y]");
            out.push_back({f[0].get<int>(), {number(f[1], what), number(f[2], what)}});
        }
        return out;
    }
    std::vector<InputEvent> events(const host::Json& j) const {
        if (!j.is_array()) fail("\"events\" must be a list");
        std::vector<InputEvent> out;
        for (const host::Json& item : j) out.push_back(event(item));
        return out;
    }
    StateChecksums checksums(const host::Json& j) const {
        if (!j.is_object() || j.empty()) fail("\"state\" must be an object of section checksums");
        StateChecksums out;
        // The sections come in the order in which the parsed object yields them, which need not be
        // the order of the state dump. differences() pairs sections by name, so the comparison
        // does not depend on it.
        for (auto it = j.begin(); it != j.end(); ++it)
            out.emplace_back(it.key(), string(it.value(), "state"));
        return out;
    }

private:
    std::string where_;

    InputEvent event(const host::Json& j) const {
        if (!j.is_object() || j.empty())
            fail("an event must be an object such as {\"click\": \"Gym/HUD/Button\"}");
        InputEvent e;
        // A click is tested for first because it has two keys, and the rule of one key per event
        // applies to everything after it. "node" is required along with the path.
        if (j.contains("click")) {
            onlyKeys(j, {"click", "node"});
            e.kind = InputEvent::Kind::Click;
            e.text = string(j["click"], "click");
            const host::Json& node = at(j, "node");
            if (!node.is_array()) fail("\"node\" must be a list of child indices");
            for (const host::Json& i : node) {
                // The index is compared as a 64-bit number before it becomes an int. A value too
                // large even for int64_t converts to a negative one and is caught by the first
                // comparison.
                if (!i.is_number_integer() || i.get<int64_t>() < 0 ||
                    i.get<int64_t>() > std::numeric_limits<int>::max())
                    fail("\"node\" must be a list of child indices");
                e.node.push_back(i.get<int>());
            }
            return e;
        }
        // The object is known not to be empty, so after this test begin() is its one member, and
        // the key and value below are references to it.
        if (j.size() != 1) fail("an event has one key (\"" + host::excerpt(j.begin().key()) + "\" and more)");
        const std::string& key = j.begin().key();
        const host::Json& v = j.begin().value();
        if (key == "set") {
            // Only the shape is checked here; whether the fields exist and take these values is
            // not known at this point.
            if (!v.is_object()) fail("\"set\" must be an object of registry fields and values");
            e.kind = InputEvent::Kind::Set;
            e.values = v;
        } else if (key == "pause" || key == "dump") {
            e.kind = key == "dump" ? InputEvent::Kind::Dump : InputEvent::Kind::Pause;
            e.text = string(v, key.c_str());
        } else if (key == "resume" || key == "back") {
            if (v != true) fail("\"" + key + "\" must be true");
            e.kind = key == "back" ? InputEvent::Kind::Back : InputEvent::Kind::Resume;
        } else {
            // Log lines come last because their key is the level itself: whatever is neither an
            // event above nor a level in kLevels is unknown.
            const auto level = std::find_if(std::begin(kLevels), std::end(kLevels),
                                            [&](const auto& l) { return key == l.first; });
            if (level == std::end(kLevels))
                fail("unknown event \"" + host::excerpt(key) +
                     "\" (expected click, set, back, pause, resume, dump, or a log line: debug, info, "
                     "warning, error)");
            e.kind = InputEvent::Kind::Log;
            e.level = level->second;
            e.text = string(v, key.c_str());
        }
        return e;
    }
};

/// The refusal of a line whose frame lies further than the lines before it can reach.
std::string beyond(const char* what, uint64_t frame, uint64_t reach) {
    // The interval is cast to int so that the message reads "5 s"; to_string() of the double would
    // give "5.000000".
    return std::string("the ") + what + " at frame " + std::to_string(frame) +
           " lies beyond what the recording holds: a check comes every " +
           std::to_string(static_cast<int>(Recording::kCheckEvery)) +
           " s of play, so its next line must come by frame " + std::to_string(reach);
}

bool blank(const std::string& line) {
    // An empty line counts as blank, since all_of holds for an empty range. The character is taken
    // as unsigned because isspace() is undefined for negative values, which bytes of UTF-8 text
    // can have where char is signed.
    return std::all_of(line.begin(), line.end(), [](unsigned char ch) { return std::isspace(ch); });
}

void readStart(const host::Json& j, const LineReader& r, Recording::Start& s) {
    // Fills `s` key by key and throws at the first bad value, leaving the rest untouched. Every
    // key is required, even where its value may be null or an empty list. "frameTime" has to be
    // read before "catchUp", whose limit is worked out by dividing by it.
    if (!j.is_object()) r.fail("\"start\" must be an object");
    r.onlyKeys(j, {"seed", "scene", "sceneChecksum", "screen", "frameTime", "now", "catchUp", "madeIn",
                   "save", "presets", "log"});
    s.seed = r.count(r.at(j, "seed"), "seed");
    const host::Json& scene = r.at(j, "scene");
    // Null leaves the scene empty, the form Start uses for the game's own scene; startLine() does
    // the reverse.
    if (!scene.is_null()) s.scene = r.string(scene, "scene");
    s.sceneChecksum = r.string(r.at(j, "sceneChecksum"), "sceneChecksum");
    s.screen = r.pair(r.at(j, "screen"), "screen");
    if (!(s.screen.x > 0 && s.screen.y > 0)) r.fail("\"screen\" must be a size in pixels");
    const host::Json& frameTime = r.at(j, "frameTime");
    if (!frameTime.is_number() || !(frameTime.get<double>() >= Options::kMinFrameTime) ||
        frameTime.get<double>() > Options::kMaxFrameTime)
        r.fail("\"frameTime\" must be a frame length in seconds, as --frame-time takes");
    s.frameTime = frameTime.get<double>();
    // As --now takes it: the welcome back reckons the time away from it.
    const host::Json& now = r.at(j, "now");
    // Unsigned and signed values are compared separately: a number above the int64_t range would
    // turn negative if it were read as signed, so it is compared as unsigned.
    if (!now.is_number_integer() ||
        (now.is_number_unsigned() && now.get<uint64_t>() > Options::kMaxUnixTime) ||
        (!now.is_number_unsigned() && (now.get<int64_t>() < 0 || now.get<int64_t>() > Options::kMaxUnixTime)))
        r.fail("\"now\" must be a time in whole Unix seconds from 0 to " +
               std::to_string(Options::kMaxUnixTime));
    s.now = now.get<int64_t>();
    s.catchUp = r.count(r.at(j, "catchUp"), "catchUp");
    // The welcome back plays at most its longest time away, in the run's frames.
    if (const double most = std::ceil(static_cast<double>(WelcomeBack::kMaxAwaySeconds) / s.frameTime) + 1;
        static_cast<double>(s.catchUp) > most)
        r.fail("\"catchUp\" of " + std::to_string(s.catchUp) +
               " frames is longer than a welcome back plays (" + std::to_string(static_cast<uint64_t>(most)) +
               " at most)");
    s.madeIn = r.string(r.at(j, "madeIn"), "madeIn");
    const host::Json& save = r.at(j, "save");
    if (!save.is_array()) r.fail("\"save\" must be a list of slots [key, type, value]");
    for (const host::Json& slot : save) {
        if (!slot.is_array() || slot.size() != 3 || !slot[0].is_string() || !slot[1].is_string() ||
            !slot[2].is_string())
            r.fail("\"save\" must be a list of slots [key, type, value], each a string");
        // The value is kept as the text it came as and is not parsed here, so a slot goes back
        // into the store exactly as it was held.
        s.save.push_back(
            {slot[0].get<std::string>(), slot[1].get<std::string>(), slot[2].get<std::string>()});
    }
    const host::Json& presets = r.at(j, "presets");
    if (!presets.is_array()) r.fail("\"presets\" must be a list of registry writes");
    for (const host::Json& p : presets) {
        if (!p.is_object()) r.fail("\"presets\" must be a list of objects of registry fields and values");
        s.presets.push_back(p);
    }
    const host::Json& log = r.at(j, "log");
    if (!log.is_array()) r.fail("\"log\" must be a list of log lines");
    for (const InputEvent& e : r.events(log)) {
        // events() accepts every kind of event, so the restriction to log lines has to be made
        // here.
        if (e.kind != InputEvent::Kind::Log) r.fail("\"log\" must hold log lines only");
        s.log.push_back({e.level, e.text});
    }
}

}  // namespace

std::string Recording::checksum(std::string_view bytes) {
    uint64_t h = 14695981039346656037ull;
    // Each byte is mixed in by XOR before the multiplication, the order that makes this FNV-1a;
    // the product wraps modulo 2^64 by design. The byte must be unsigned, or one from 0x80 up
    // would be sign-extended and alter the upper bits as well. The single byte "a" gives
    // af63dc4c8601ec8c.
    for (const unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    // Sixteen digits and the terminator. Padding with zeros keeps every checksum the same length.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

StateChecksums Recording::checksums(const StateDump::Json& state) {
    StateChecksums out;
    // The sum is taken over the section's text, so a change in how StateDump::text() writes a
    // value alters the sums just as a change of state does, and older recordings would then no
    // longer match.
    for (const auto& [section, value] : state.items())
        out.emplace_back(section, checksum(StateDump::text(value)));
    return out;
}

std::vector<std::string> Recording::differences(const StateChecksums& recorded, const StateChecksums& now) {
    // The result is empty when both sides agree. With time=a, registry=b recorded and registry=c,
    // extra=d now, the first loop yields "time" (gone) and "registry" (changed), and the second
    // adds "extra".
    std::vector<std::string> out;
    // The list is taken by reference because the returned iterator is compared with the end() of
    // the caller's own list; a copy would leave it dangling.
    auto find = [](const StateChecksums& in, const std::string& section) {
        return std::find_if(in.begin(), in.end(), [&](const auto& s) { return s.first == section; });
    };
    for (const auto& [section, sum] : recorded)
        if (const auto it = find(now, section); it == now.end() || it->second != sum) out.push_back(section);
    for (const auto& [section, sum] : now)
        if (find(recorded, section) == recorded.end()) out.push_back(section);
    return out;
}

std::string Recording::versionLine() {
    Out j = Out::object();
    j["platehouse"] = kKind;
    j["version"] = kVersion;
    return text(j);
}

std::string Recording::startLine(const Start& s) {
    // readStart() requires each key written here and refuses others, so a new key also belongs in
    // its list of known keys.
    Out start = Out::object();
    start["seed"] = s.seed;
    start["scene"] = s.scene.empty() ? Out(nullptr) : Out(s.scene);
    start["sceneChecksum"] = s.sceneChecksum;
    start["screen"] = Out::array({floatOut(s.screen.x), floatOut(s.screen.y)});
    start["frameTime"] = s.frameTime;
    start["now"] = s.now;
    start["catchUp"] = s.catchUp;
    start["madeIn"] = s.madeIn;
    Out save = Out::array();
    for (const host::SaveStore::Row& row : s.save) save.push_back(Out::array({row.key, row.type, row.value}));
    start["save"] = std::move(save);
    Out presets = Out::array();
    for (const host::Json& p : s.presets) presets.push_back(Out(p));
    start["presets"] = std::move(presets);
    std::vector<InputEvent> log;
    // The log lines are dressed as Log events so that eventsOut() writes them in the same form as
    // a log line between frames, and the reader can use events() for both.
    for (const host::LogLine& line : s.log)
        log.push_back({InputEvent::Kind::Log, line.text, {}, line.level, {}});
    start["log"] = eventsOut(log);
    Out j = Out::object();
    j["start"] = std::move(start);
    return text(j);
}

void Recording::frameLine(std::string& line, uint64_t frame, const FrameInput& input,
                          const FrameInput* before) {
    line.clear();
    // The steps are compared exactly, as a replay must use the very same one. Without a frame
    // before, the step is always written, so frame 1 always gets a line, which the reader insists
    // on.
    const bool dt = !before || before->dt != input.dt;
    const bool stick = input.stick && (!before || before->stick != input.stick);
    const bool fingers = before ? !sameFingers(before->fingers, input.fingers) : !input.fingers.empty();
    // Lifted fingers and events belong to this one frame and are not carried on, so their presence
    // alone calls for a line. Otherwise the cleared `line` tells the caller that there is nothing
    // to write. If frame 40 differs from frame 39 only in a stick of (0.2, 1), the result is
    // {"frame":40,"stick":[0.2,1]}.
    if (!dt && !stick && !fingers && input.lifted.empty() && input.events.empty()) return;
    line += "{\"frame\":";
    appendNumber(line, frame);
    if (dt) {
        line += ",\"dt\":";
        appendNumber(line, input.dt);
    }
    if (stick) {
        line += ",\"stick\":[";
        appendFloat(line, input.stick->x);
        line += ',';
        appendFloat(line, input.stick->y);
        line += ']';
    }
    if (fingers) appendFingers(line, "fingers", input.fingers);
    if (!input.lifted.empty()) appendFingers(line, "lifted", input.lifted);
    if (!input.events.empty()) {
        line += ",\"events\":";
        // Events carry free text that needs escaping, so they go through the JSON writer; the
        // parts written by hand hold only numbers and fixed keys.
        line += text(eventsOut(input.events));
    }
    line += '}';
}

std::string Recording::newGameLine() {
    Out j = Out::object();
    j["newGame"] = true;
    return text(j);
}

std::string Recording::checkLine(uint64_t frame, const StateChecksums& state) {
    Out j = Out::object();
    j["check"] = frame;
    j["state"] = checksumsOut(state);
    return text(j);
}

std::string Recording::endLine(uint64_t frames, const std::vector<InputEvent>& events,
                               const StateChecksums& state) {
    Out j = Out::object();
    j["end"] = frames;
    // Left out when empty, which the reader takes as no input after the last frame; the state is
    // required.
    if (!events.empty()) j["events"] = eventsOut(events);
    j["state"] = checksumsOut(state);
    return text(j);
}

Recording Recording::load(const std::string& path) {
    std::istringstream in;
    try {
        // The whole file is read into memory, limited to kMaxBytes. A failure to read is rethrown
        // as RecordingError, so callers have one type to catch for unreadable files and bad lines
        // alike.
        in.str(host::JsonInput::readFile(path, kMaxBytes));
    } catch (const host::SceneError& e) {
        throw RecordingError(e.what());
    }
    return parse(in, path);
}

namespace {

/// Reads the lines of a recording in order, each into the game it is of: the version line, the
/// start, then the frame, check and end lines, and after the end a new game's line and its own
/// start and lines.
class RecordingLines {
public:
    // `cur_` points into this very object, so a copied or moved RecordingLines would go on writing
    // into the old one.
    explicit RecordingLines(const std::string& file) : cur_(&rec_) { rec_.file = file; }

    /// The line numbered `number`, read as JSON.
    void read(const host::Json& j, const LineReader& r, int number) {
        // The order is Version, Start, Body until an end line, then Nothing, from which a
        // "newGame" line leads back to Start. The state moves on only after the line was accepted,
        // as a refusal throws first.
        switch (expect_) {
            case Expect::Version:
                version(j, r);
                expect_ = Expect::Start;
                break;
            case Expect::Start:
                r.onlyKeys(j, {"start"});
                readStart(r.at(j, "start"), r, cur_->start);
                expect_ = Expect::Body;
                break;
            case Expect::Body:
                // The first key found decides the kind. A line with both "frame" and "check" is
                // read as a frame line and then refused there for its unknown key.
                if (j.contains("frame"))
                    frame(j, r, number);
                else if (j.contains("check"))
                    check(j, r, number);
                else if (j.contains("end"))
                    end(j, r, number);
                else
                    r.fail("expected a \"frame\", \"check\" or \"end\" line");
                break;
            case Expect::Nothing:
                newGame(j, r);
                break;
        }
    }

    /// The recording read, once every line has been; `at` names the file's last line.
    Recording finish(const std::string& at) {
        // Only a file whose last game has its end line is complete, so one that breaks off right
        // after a "newGame" line is refused too.
        switch (expect_) {
            case Expect::Version:
                throw RecordingError(at + ": empty; not a recording");
            case Expect::Start:
            case Expect::Body:
                throw RecordingError(
                    at +
                    ": the recording stops before its end line (the run that made it did not "
                    "finish, or the file was cut short)");
            case Expect::Nothing:
                break;
        }
        // This empties `rec_`, so finish() must be the last call. The move is spelled out because
        // a member is not moved from implicitly on return.
        return std::move(rec_);
    }

private:
    /// The most frames from the last one a line told of: no more than a check's worth of play at
    /// the time step in force there.
    uint64_t reach() const {
        // With frame 300 told of and a step of 0.016 s, 5 / 0.016 = 312.5 rounds up to 313, and
        // the reach is 300 + 313 + 2 = 615. Before a game's first "dt" is read, or while the step
        // is 0, kMinFrameTime takes its place in the division. The limit keeps one line with a
        // huge number from standing for that many repeated frames.
        return told_ +
               static_cast<uint64_t>(
                   std::ceil(Recording::kCheckEvery / std::max(dtInForce_, Options::kMinFrameTime))) +
               2;
    }
    /// The last frame line's frame, and the last check's.
    uint64_t lastFrame() const { return cur_->frames.empty() ? 0 : cur_->frames.back().frame; }
    // Here and in lastFrame(), 0 means that there is none yet. It cannot be mistaken for a real
    // frame, as frame() and check() accept numbers from 1 only.
    uint64_t lastCheck() const { return cur_->checks.empty() ? 0 : cur_->checks.back().frame; }

    void version(const host::Json& j, const LineReader& r) {
        // The kind is tested before the other keys, so that some other JSON file is reported as
        // not being a recording rather than as having an unknown key.
        if (!j.contains("platehouse") || j["platehouse"] != kKind)
            r.fail("not a recording: its first line must be " + Recording::versionLine());
        r.onlyKeys(j, {"platehouse", "version"});
        const uint64_t version = r.count(r.at(j, "version"), "version");
        if (version != Recording::kVersion)
            r.fail("a recording of version " + std::to_string(version) + "; this build plays version " +
                   std::to_string(Recording::kVersion));
    }

    void frame(const host::Json& j, const LineReader& r, int number) {
        const uint64_t last = lastFrame();
        r.onlyKeys(j, {"frame", "dt", "stick", "fingers", "lifted", "events"});
        Recording::Frames f;
        f.line = number;
        f.frame = r.count(j["frame"], "frame");
        // Frames must rise strictly and start at 1, and a frame already checked cannot be changed
        // afterwards: after a check of frame 300 the next frame line is 301 or later.
        if (f.frame <= last || f.frame <= lastCheck() || (last == 0 && f.frame != 1))
            r.fail("frame " + std::to_string(f.frame) + " out of order (expected " +
                   (last == 0 ? std::string("frame 1 first") : "a frame after " + std::to_string(last)) +
                   ")");
        // This must come before the line's own "dt" is taken over: the frames skipped since the
        // last line ran at the old step, and the new one holds from this frame on.
        if (f.frame > reach()) r.fail(beyond("frame", f.frame, reach()));
        if (j.contains("dt")) {
            const host::Json& dt = j["dt"];
            if (!dt.is_number() || !(dt.get<double>() >= 0) || dt.get<double>() > Options::kMaxFrameTime)
                r.fail("\"dt\" must be a time step in seconds from 0 to " +
                       (std::ostringstream() << Options::kMaxFrameTime).str());
            f.dt = dt.get<double>();
            dtInForce_ = *f.dt;
        } else if (last == 0) {
            r.fail("the first frame must give its \"dt\"");
        }
        if (j.contains("stick")) {
            f.stick = r.pair(j["stick"], "stick");
            if (std::abs(f.stick->x) > 1 || std::abs(f.stick->y) > 1)
                r.fail("\"stick\" must be [horizontal, vertical], each from -1 to 1");
        }
        // Left unset, the fingers stay as they were; set to an empty list, they are all up.
        // "lifted" and "events" need no such distinction, since they are not carried on.
        if (j.contains("fingers")) f.fingers = r.fingers(j["fingers"], "fingers");
        if (j.contains("lifted")) f.lifted = r.fingers(j["lifted"], "lifted");
        if (j.contains("events")) f.events = r.events(j["events"]);
        told_ = f.frame;
        cur_->frames.push_back(std::move(f));
    }

    void check(const host::Json& j, const LineReader& r, int number) {
        const uint64_t last = lastFrame();
        r.onlyKeys(j, {"check", "state"});
        Recording::Check c;
        c.line = number;
        c.frame = r.count(j["check"], "check");
        // A check follows its frame's line, if the frame has one, and comes before the next.
        if (c.frame == 0 || c.frame < last || (!cur_->checks.empty() && c.frame <= lastCheck()))
            r.fail("a check of frame " + std::to_string(c.frame) + " out of order (after frame " +
                   std::to_string(std::max(last, lastCheck())) + ")");
        if (c.frame > reach()) r.fail(beyond("check", c.frame, reach()));
        // A check extends the reach as a frame line does, so a long stretch without any change of
        // input stays valid. At 0.016 s a step, a check at frame 313 allows the next line up to
        // frame 628.
        told_ = c.frame;
        c.state = r.checksums(r.at(j, "state"));
        cur_->checks.push_back(std::move(c));
    }

    void end(const host::Json& j, const LineReader& r, int number) {
        const uint64_t last = lastFrame();
        r.onlyKeys(j, {"end", "events", "state"});
        cur_->frameCount = r.count(j["end"], "end");
        // The end may fall on the same frame as the last frame line or check, but not before
        // either.
        if (cur_->frameCount < last || (!cur_->checks.empty() && cur_->frameCount < lastCheck()))
            r.fail("the end at frame " + std::to_string(cur_->frameCount) + " comes before frame " +
                   std::to_string(std::max(last, lastCheck())));
        if (cur_->frameCount > reach()) r.fail(beyond("end", cur_->frameCount, reach()));
        // A game of 0 frames is valid without frame lines, as when the run quit before its first
        // frame. Any longer one needs the line of frame 1, which gives the time step.
        if (cur_->frameCount > 0 && last == 0)
            r.fail("the end of " + std::to_string(cur_->frameCount) + " frames, but no frame line");
        if (j.contains("events")) cur_->endEvents = r.events(j["events"]);
        cur_->end = {cur_->frameCount, number, r.checksums(r.at(j, "state"))};
        expect_ = Expect::Nothing;
    }

    void newGame(const host::Json& j, const LineReader& r) {
        if (!j.contains("newGame")) r.fail("a line after the end line (expected a \"newGame\" line)");
        r.onlyKeys(j, {"newGame"});
        if (j["newGame"] != true) r.fail("\"newGame\" must be true");
        // Later games are all added to the first recording's list, not nested in one another.
        // Adding one may move the earlier ones in memory, so `cur_` is set afresh from the new
        // last element.
        rec_.later.emplace_back();
        cur_ = &rec_.later.back();
        cur_->file = rec_.file;
        // The new game counts its frames from 1 again and must give its own first "dt", so nothing
        // of the previous game's progress may remain.
        told_ = 0;
        dtInForce_ = 0;
        expect_ = Expect::Start;
    }

    Recording rec_;
    /// The game the lines are of: the first, or the last one begun since with New game.
    Recording* cur_;
    /// The last frame a line told of (a frame or a check line), and the time step in force there.
    uint64_t told_ = 0;
    double dtInForce_ = 0;
    enum class Expect { Version, Start, Body, Nothing } expect_ = Expect::Version;
};

}  // namespace

Recording Recording::parse(std::istream& in, const std::string& file) {
    RecordingLines lines(file);
    int number = 0;
    for (std::string raw; std::getline(in, raw);) {
        // Blank lines are skipped but still counted, so the numbers in messages match what an
        // editor shows.
        ++number;
        if (blank(raw)) continue;
        const std::string where = file + ":" + std::to_string(number);
        const LineReader r(where);
        host::Json j;
        try {
            j = host::JsonInput::parseLine(raw, where);
        } catch (const host::SceneError& e) {
            throw RecordingError(e.what());
        }
        // Everything that follows looks up keys, so any other kind of JSON value is turned away
        // here.
        if (!j.is_object()) r.fail("expected an object");
        lines.read(j, r, number);
    }
    return lines.finish(file + ":" + std::to_string(std::max(number, 1)));
}

}  // namespace app
