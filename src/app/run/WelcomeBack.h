#pragma once
// Welcome back: before the first frame the player sees, the gym runs through the time they were
// away. No formula stands in for it: the same game plays those hours, frame by frame, seeded like
// any run (customers come, train and pay onto the piles, the cashier serves, the trainers haul),
// while the avatar stands where it was and does nothing. The money waits on the piles and in the
// vending machines for the player to collect.
//
// Only a gym that runs itself catches up: one with staff (the cashier or a trainer) and its
// first-run guidance done, so that no step of the guidance (its flags, its camera, its arrow)
// happens without the player. A time away under a minute plays on where it stopped; a longer one than four
// hours is four hours; a wall clock that reads before the last save catches up nothing.
//
// The catch-up plays the last hours before `now`. While it plays, the wall clock the save keeps
// reads the moment it has reached (reached()), so an autosave holds as much time as earnings: a
// catch-up stopped half-way (a kill, the window closed) leaves the rest for the next start, and no
// time is caught up twice.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/Host.h"
#include "host/physics/Physics.h"

namespace app {

class WelcomeBack {
public:
    /// The most time away the gym catches up on, seconds: four hours.
    static constexpr int64_t kMaxAwaySeconds = 4 * 3600;
    /// Less time away than this plays on exactly where it stopped, seconds.
    static constexpr int64_t kMinAwaySeconds = 60;

    /// What the welcome back did, for the panel and the state dump.
    struct Summary {
        /// Wall-clock seconds since the last save; negative when the clock went backwards.
        int64_t awaySeconds = 0;
        /// Seconds of the gym played to catch up.
        double simulatedSeconds = 0;
        /// Cash the catch-up left on the piles and in the vending machines.
        int64_t earned = 0;
    };

    /// Starts the welcome back of `host`, whose scene is loaded and has run no frame, at wall-clock
    /// time `now` (Unix seconds): null when the save holds no moment of a last save (a new game, or a
    /// save made before the game kept one), and nothing has run. Otherwise it runs the begin pass
    /// (one frame of no time, which loads the save) and decides what to catch up, saying why in the
    /// log when it is nothing. It plays frames of `frameTime`, the run's own.
    static std::unique_ptr<WelcomeBack> start(host::Host& host, int64_t now, double frameTime);

    /// Plays up to `frames` catch-up frames; false once the catch-up is over (the avatar is the
    /// player's again and the summary is complete).
    bool play(uint64_t frames);
    /// Ends the catch-up where it is (the window closed, a signal came).
    void stop();
    /// How far the catch-up has got, from 0 to 1.
    double progress() const;
    /// The wall-clock moment the catch-up has reached, Unix seconds: where it began plus the time
    /// played, rounded up to the second (so a save never holds time that a later start catches up
    /// again); `now` once it is over or when there is nothing to catch up.
    int64_t reached() const;
    /// Whether there is anything to catch up.
    bool catchesUp() const { return frames_ > 0; }
    /// Whether the catch-up ended before it had played all the time it was to catch up.
    bool stoppedShort() const { return over_ && played_ < frames_; }
    const Summary& summary() const { return summary_; }

    /// "2 h 5 min", "45 min", "1 min": a time away as the panel says it.
    static std::string duration(double seconds);
    /// The panel's lines on how long the gym ran: "Your gym ran for 2 h", and after a longer time
    /// away than the gym runs without the player, that this is the most it runs.
    static std::vector<std::string> ranFor(const Summary& summary);

    /// Cash lying on the machines' piles and waiting in the vending machines.
    static int64_t waitingCash();

    /// A catch-up of `seconds` (played in `frames` frames) of the time before `now`.
    WelcomeBack(host::Host& host, double frameTime, Summary summary, int64_t now, int64_t seconds,
                uint64_t frames);

private:
    host::Host& host_;
    double frameTime_;
    Summary summary_;
    /// The wall clock when play began, and the seconds before it that the catch-up plays.
    int64_t now_ = 0;
    int64_t seconds_ = 0;
    /// Catch-up frames in all, and played so far.
    uint64_t frames_ = 0;
    uint64_t played_ = 0;
    /// Cash waiting before the catch-up.
    int64_t waitingBefore_ = 0;
    bool over_ = false;
    /// What the avatar was before the catch-up held it still.
    struct Held {
        bool canMove = true;
        bool kinematic = false;
        std::vector<host::Ref<host::Collider>> colliders;
    } held_;

    /// Holds the avatar still for the catch-up (`hold`) or hands it back.
    void holdAvatar(bool hold);
};

}  // namespace app
