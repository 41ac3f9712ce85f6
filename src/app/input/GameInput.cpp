/*
 * Carries input to the host and, when a writer is set, records it as it passes. The input methods
 * first make sure the recording has begun and collect log lines written since the last call, then
 * queue their event in pending_. tick() hands the queue to the writer with the stick and fingers,
 * then runs the host, so an event belongs to the frame that follows it. logSeen_ separates the two
 * sources of log lines: those appearing between calls are recorded as events, those logged while
 * the game acts are skipped.
 */
#include "app/input/GameInput.h"

#include <ostream>

#include "app/ComponentLookup.h"
#include "app/input/ScriptPresets.h"
#include "app/record/RecordingWriter.h"
#include "app/run/StateDump.h"
#include "host/save/SaveStore.h"
#include "host/scene/Scene.h"
#include "player/UIManager.h"

namespace app {

namespace {
/// Name of the root node that carries the time-0 registry writes.
constexpr const char* kPresetsNode = "ScriptPresets";

// Counts lines ever logged, not lines kept: with 5 dropped and 1000 held it is 1005. The size
// alone would stop growing once old lines are discarded.
size_t written(const host::Log& log) {
    return log.dropped() + log.lines().size();
}
}  // namespace

GameInput::GameInput(host::Host& host, const GameTypes& types) : host_(host), types_(types) {}

void GameInput::start() {
    if (!started_) begin(host_.unixTime());
}

// The first call wins, so a caller that wants its own start time must call this before any input
// or tick; start() would otherwise use the host's clock.
void GameInput::begin(int64_t now) {
    if (started_) return;
    started_ = true;
    // Lines logged so far go to the writer whole below, so they are marked as seen to keep
    // takeAppLog() from adding them again.
    seeLog();
    if (!writer_) return;
    std::vector<host::Json> presets;
    if (presets_)
        for (const auto& [values, where] : *presets_) presets.push_back(values);
    const auto& lines = host_.log().lines();
    writer_->start(now, host_.saveStore().rows(), std::move(presets), {lines.begin(), lines.end()});
}

void GameInput::seeLog() {
    logSeen_ = written(host_.log());
}

void GameInput::takeAppLog() {
    if (!writer_) return;
    const host::Log& log = host_.log();
    const size_t now = written(log);
    // Lines beyond what the log keeps are gone for the recording as for the state.
    const size_t fresh = std::min(now - logSeen_, log.lines().size());
    // Counts back from the end of the log: with 100 lines seen and 103 written, the last three are
    // queued, oldest first.
    for (auto it = log.lines().end() - static_cast<std::ptrdiff_t>(fresh); it != log.lines().end(); ++it)
        pending_.push_back({InputEvent::Kind::Log, it->text, {}, it->level, {}});
    logSeen_ = now;
}

// Without a writer nothing empties the queue in tick(), so events are not kept.
void GameInput::record(InputEvent e) {
    if (writer_) pending_.push_back(std::move(e));
}

void GameInput::click(host::UIButton& button) {
    start();
    takeAppLog();
    if (writer_) {
        // Path and indices are taken before the click, whose handlers may change the scene.
        InputEvent e{InputEvent::Kind::Click, button.node().path(), {}, {}, {}};
        // Climbs to the root, inserting each index in front, so the list reads from the root down:
        // {1, 0, 2} is the second root, its first child, then that node's third child. buttonAt()
        // walks it in this order.
        for (const host::SceneNode* n = &button.node(); n; n = n->parent())
            e.node.insert(e.node.begin(), n->siblingIndex());
        record(std::move(e));
    }
    button.click();
    seeLog();
}

void GameInput::writeRegistry(const host::Json& values, const std::string& where) {
    start();
    takeAppLog();
    record({InputEvent::Kind::Set, {}, {}, {}, values});
    write(host_, types_, values, where);
    seeLog();
}

// The first call creates one node whose callback writes the whole list; later calls just append to
// it. The list is shared with the callback, which therefore sees entries added before it runs, and
// writes them in order, so the later of two values for a field wins. The callback holds host and
// types by reference, so both must outlive the node.
void GameInput::presetRegistry(host::Json values, std::string where) {
    if (!presets_) {
        presets_ = std::make_shared<std::vector<std::pair<host::Json, std::string>>>();
        host::SceneNode& node = host_.scene().createNode(kPresetsNode);
        node.addComponent<ScriptPresets>([&host = host_, &types = types_, presets = presets_] {
            for (const auto& [v, w] : *presets) write(host, types, v, w);
        });
    }
    presets_->emplace_back(std::move(values), std::move(where));
}

void GameInput::back() {
    start();
    takeAppLog();
    // Recorded even when there is no UIManager to act on it.
    record({InputEvent::Kind::Back, {}, {}, {}, {}});
    if (UIManager::instance) UIManager::instance->HideUpgradeMenu();
    seeLog();
}

void GameInput::dump(const std::string& label, std::ostream& out) {
    start();
    takeAppLog();
    record({InputEvent::Kind::Dump, label, {}, {}, {}});
    StateDump::Json labelled = StateDump::Json::object();
    labelled["label"] = label;
    const StateDump::Json state = StateDump::capture(host_, types_);
    for (const auto& [key, value] : state.items()) labelled[key] = value;
    out << StateDump::text(labelled) << '\n' << std::flush;
}

// Queues a mark for the recording; the host is not stopped here.
void GameInput::pause(const std::string& why) {
    start();
    takeAppLog();
    record({InputEvent::Kind::Pause, why, {}, {}, {}});
}

void GameInput::resume() {
    start();
    takeAppLog();
    record({InputEvent::Kind::Resume, {}, {}, {}, {}});
}

host::Joystick* GameInput::joystick() {
    // The search by tag repeats while no joystick is held, so a pad that appears later is still
    // found.
    if (!joystick_) {
        host::SceneNode* pad = host_.scene().findWithTag(types_.joystickTag);
        joystick_ = pad ? pad->getComponent<host::Joystick>() : nullptr;
    }
    return joystick_.get();
}

void GameInput::tick(double dt) {
    start();
    if (writer_) {
        takeAppLog();
        FrameInput& input = frame_;
        input.dt = dt;
        host::Joystick* stick = joystick();
        input.stick =
            stick ? std::optional(host::vec2(stick->horizontal(), stick->vertical())) : std::nullopt;
        input.fingers = host_.input().fingers();
        input.lifted = host_.input().lifted();
        // The swap leaves the previous frame's events in pending_, hence the clear that follows.
        input.events.swap(pending_);
        pending_.clear();
        // Written before the host runs, with the input the frame is about to use. The first frame
        // is number 1.
        writer_->frame(played_ + 1, input);
    }
    host_.tick(dt);
    ++played_;
    seeLog();
    if (writer_) writer_->afterFrame();
}

void GameInput::quit() {
    start();
    takeAppLog();
    host_.quit();
    seeLog();
    // Events queued since the last tick have no frame to go with, so they are passed along with
    // the final frame count.
    if (writer_) writer_->end(played_, pending_);
    pending_.clear();
}

host::UIButton* GameInput::buttonAt(const std::string& path, const std::vector<int>& node) const {
    // By the child indices first, which name one node even where siblings share a name; the path
    // must agree, or the scene is not the one recorded.
    const host::Scene& scene = host_.scene();
    host::SceneNode* at = nullptr;
    for (size_t i = 0; i < node.size(); ++i) {
        const auto& children = i == 0 ? scene.roots() : at->children();
        if (node[i] < 0 || static_cast<size_t>(node[i]) >= children.size()) {
            at = nullptr;
            break;
        }
        at = children[static_cast<size_t>(node[i])];
    }
    // An empty index list, an index out of range or a node whose path differs falls back to the
    // search by path.
    if (!at || at->path() != path) at = scene.findPath(path);
    return at ? at->getComponent<host::UIButton>() : nullptr;
}

// Takes the host and types as arguments because the preset callback calls it without a GameInput.
void GameInput::write(host::Host& host, const GameTypes& types, const host::Json& values,
                      const std::string& where) {
    const ComponentLookup lookup(host.scene(), types);
    host::Component* registry = lookup.registry();
    if (!registry) {
        host.log().warning(where + ": set: the scene has no " + types.registry + "; nothing was written");
        return;
    }
    host::ReadContext context;
    context.file = where;
    context.path = "/set";
    // Lets a value name a scene node by its path.
    context.resolve = [&host](std::string_view path) { return host.scene().findPath(path); };
    try {
        ComponentLookup::writeFields(*registry, values, context);
    } catch (const host::SceneError& error) {
        // Checked before the run; only a node destroyed since then can fail here.
        host.log().error(error.what());
    }
}

}  // namespace app
