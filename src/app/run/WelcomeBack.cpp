#include "app/run/WelcomeBack.h"

#include <algorithm>
#include <cmath>

#include "app/Options.h"
#include "core/GlobalVariables.h"
#include "core/SaveSlots.h"
#include "host/physics/Physics.h"
#include "host/save/SaveStore.h"
#include "player/PlayerController.h"
#include "stations/Equipment.h"
#include "stations/VendingMachine.h"

namespace app {

namespace {

/// Whether the first-run guidance is done: the player has reached the upgrade machine at its end,
/// after every step before it (a save that says otherwise could still run a step without the
/// player: the first customer reaching a queue, the first drink ending, a trainer filling the
/// first machine).
bool guidanceDone(const GlobalVariables& g) {
    return g.firstPickUp && g.firstVendingServed && g.barbellStorage && g.firstFill && g.firstUnlock;
}

/// Whether `t` is a moment the game can keep: from 1970 to the end of the year 9999, as --now takes.
bool isMoment(int64_t t) {
    return t >= 0 && t <= Options::kMaxUnixTime;
}

}  // namespace

WelcomeBack::WelcomeBack(host::Host& host, double frameTime, Summary summary, int64_t now, int64_t seconds,
                         uint64_t frames)
    : host_(host), frameTime_(frameTime), summary_(summary), now_(now), seconds_(seconds), frames_(frames) {
    waitingBefore_ = waitingCash();
    if (frames_ > 0) holdAvatar(true);
}

std::unique_ptr<WelcomeBack> WelcomeBack::start(host::Host& host, int64_t now, double frameTime) {
    host::SaveStore& store = host.saveStore();
    if (!store.has(kLastPlayedKey)) return nullptr;
    // A value the store cannot read (it warns) reads as now: nothing to catch up.
    int64_t last = store.load(kLastPlayedKey, now);
    host::Log& log = host.log();
    // Bounded before any arithmetic: a moment no clock of the game reads is no time away.
    if (!isMoment(now)) {
        log.warning("welcome back: the clock reads " + std::to_string(now) +
                    ", which is no moment from 1970 to 9999; the gym catches up nothing");
        last = now;
    } else if (!isMoment(last)) {
        log.warning("save slot \"" + std::string(kLastPlayedKey) + "\" holds " + std::to_string(last) +
                    ", which is no moment from 1970 to 9999; the gym catches up nothing, and the next save "
                    "writes the time the clock reads now");
        last = now;
    }
    // The begin pass: the save manager loads the save, so the registry says who is hired.
    host.tick(0);
    Summary summary;
    summary.awaySeconds = now - last;
    const GlobalVariables* g = GlobalVariables::instance.get();
    int64_t seconds = 0;
    if (summary.awaySeconds < 0) {
        log.warning("welcome back: the clock reads " + std::to_string(-summary.awaySeconds) +
                    " s before the last save; the gym catches up nothing, and the next save writes the "
                    "time the clock reads now");
    } else if (summary.awaySeconds < kMinAwaySeconds) {
        // A quick restart plays on exactly where it stopped.
    } else if (!g || (!g->cashier && g->trainer <= 0)) {
        log.info(
            "welcome back: nobody works in the gym without the player (no cashier, no trainer); it "
            "catches up nothing");
    } else if (!guidanceDone(*g)) {
        log.info("welcome back: the first-run guidance is not done; the gym waits for the player");
    } else {
        seconds = std::min(summary.awaySeconds, kMaxAwaySeconds);
    }
    const uint64_t frames = static_cast<uint64_t>(std::llround(static_cast<double>(seconds) / frameTime));
    return std::make_unique<WelcomeBack>(host, frameTime, summary, now, seconds, frames);
}

bool WelcomeBack::play(uint64_t frames) {
    if (over_) return false;
    for (uint64_t n = 0; n < frames && played_ < frames_; ++n, ++played_) host_.tick(frameTime_);
    // To the microsecond, as the state dump shows host time: 864,000 frames of 1/60 s read 14400.
    summary_.simulatedSeconds = std::round(static_cast<double>(played_) * frameTime_ * 1e6) / 1e6;
    if (played_ < frames_) return true;
    stop();
    return false;
}

double WelcomeBack::progress() const {
    return frames_ == 0 ? 1.0 : static_cast<double>(played_) / static_cast<double>(frames_);
}

int64_t WelcomeBack::reached() const {
    if (played_ >= frames_) return now_;
    const double played = static_cast<double>(played_) * frameTime_;
    const auto seconds = static_cast<int64_t>(std::ceil(played - host::Host::kTimeEpsilon));
    return now_ - seconds_ + std::min(seconds, seconds_);
}

void WelcomeBack::stop() {
    if (over_) return;
    over_ = true;
    if (frames_ == 0) return;
    holdAvatar(false);
    summary_.earned = waitingCash() - waitingBefore_;
    const std::string capped = summary_.awaySeconds > kMaxAwaySeconds
                                   ? " (away " + duration(static_cast<double>(summary_.awaySeconds)) +
                                         "; it catches up four hours at most)"
                                   : "";
    host_.log().info("welcome back: the gym ran " + duration(summary_.simulatedSeconds) +
                     " while the player was away" + capped + " and earned " +
                     std::to_string(summary_.earned) + "$");
}

void WelcomeBack::holdAvatar(bool hold) {
    PlayerController* player = PlayerController::instance.get();
    if (!player) return;
    // Nobody steers it; kinematic, it is not pushed about by the customers walking by; and with its
    // colliders off it meets no trigger, so it serves, collects and buys nothing. Handed back, it
    // is as it was, and meets whatever it stands in, as at any start.
    host::RigidBody* body = player->node().getComponent<host::RigidBody>();
    if (hold) {
        held_.canMove = player->canMove;
        held_.kinematic = body && body->isKinematic;
        held_.colliders.clear();
        for (host::Collider* c : player->node().getComponents<host::Collider>())
            if (c->enabled()) held_.colliders.emplace_back(c);
    }
    player->canMove = hold ? false : held_.canMove;
    if (body) {
        body->isKinematic = hold || held_.kinematic;
        body->setVelocity(host::vec3(0));
    }
    for (const host::Ref<host::Collider>& c : held_.colliders)
        if (c) c->setEnabled(!hold);
}

int64_t WelcomeBack::waitingCash() {
    const GlobalVariables* g = GlobalVariables::instance.get();
    if (!g) return 0;
    int64_t cash = 0;
    for (const auto& e : g->equipments)
        if (e) e->forEachNoteOnPile([&](const Banknote& note) { cash += note.value; });
    for (const auto& v : g->vendingMachines)
        if (v) cash += v->collectedCash;
    return cash;
}

std::string WelcomeBack::duration(double seconds) {
    const auto minutes = static_cast<int64_t>(seconds / 60);
    const int64_t h = minutes / 60, m = minutes % 60;
    if (h == 0) return std::to_string(m) + " min";
    return std::to_string(h) + " h" + (m ? " " + std::to_string(m) + " min" : "");
}

std::vector<std::string> WelcomeBack::ranFor(const Summary& summary) {
    std::vector<std::string> lines{"Your gym ran for " + duration(summary.simulatedSeconds)};
    if (summary.awaySeconds > kMaxAwaySeconds)
        lines.push_back("(" + duration(kMaxAwaySeconds) + " is the most it runs without you)");
    return lines;
}

}  // namespace app
