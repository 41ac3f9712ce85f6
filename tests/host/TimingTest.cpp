// Delayed calls, timed sequences and tweens, measured on host time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Host.h"
#include "host/scene/FieldCodec.h"
#include "host/scene/Fields.h"
#include "support/Helpers.h"

namespace {

using test_support::kFrame;

/// A component that notes the frames at which things happen to it.
class Clock : public host::Component {
public:
    static inline int rings = 0;  // outlives a destroyed clock
    // Frame numbers, one entry for each ring, so a test sees both when a call came and that it
    // came only once.
    std::vector<uint64_t> called;
    std::vector<std::string> steps;

    void Ring() {
        ++rings;
        called.push_back(host().frame());
    }

    // A coroutine: the first note is made when the sequence starts, the second only when the host
    // resumes it. It uses this clock after the wait, so it must not be resumed once the clock is
    // gone.
    host::Sequence waitThenNote(double seconds) {
        steps.push_back("start@" + std::to_string(host().frame()));
        co_await host::wait(seconds);
        steps.push_back("resumed@" + std::to_string(host().frame()));
    }
    // The coroutine keeps victim as a reference across the wait, so that node must still exist
    // when it resumes. Hiding it also stops the sequences its components run.
    host::Sequence hideAfter(double seconds, host::SceneNode& victim) {
        co_await host::wait(seconds);
        victim.setActive(false);
        steps.push_back("hid " + victim.name());
    }
    // std::to_string prints a float with six decimals, which is why the tests expect text such as
    // "x=1.000000".
    host::Sequence noteAtEndOfFrame(host::SceneNode& moving) {
        co_await host::endOfFrame();
        steps.push_back("end x=" + std::to_string(moving.localPosition().x));
    }

    // Ties the text "Ring" to the method, so that scheduleCall can find it by name; a name not
    // declared here is only logged.
    static void declare(host::TypeBuilder<Clock>& t) { t.method("Ring", &Clock::Ring); }
};

class TimingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { host::ComponentTypes::all().add<Clock>("Clock"); }
    // Must stay above clock: members are initialised in the order they are declared, and clock is
    // a reference to a component made in this host's scene.
    host::Host host;
    Clock& clock = host.scene().createNode("Clock").addComponent<Clock>();
};

TEST_F(TimingTest, DelayedCallFiresInTheFirstFrameAtWhichItsTimeHasPassed) {
    clock.scheduleCall("Ring", 0.1);
    for (int i = 0; i < 10; ++i) host.tick(kFrame);
    EXPECT_EQ(clock.called, (std::vector<uint64_t>{6}));  // six frames of 1/60 s are 0.1 s
}

TEST_F(TimingTest, DelayedCallIsDroppedWhenItsComponentGoes) {
    // The count is static and may hold rings from an earlier test in the same process. It is used
    // here because the clock itself cannot be asked after its destruction.
    Clock::rings = 0;
    clock.scheduleCall("Ring", 0.05);
    host.scene().destroy(clock.node());
    for (int i = 0; i < 10; ++i) host.tick(kFrame);
    EXPECT_EQ(Clock::rings, 0);
}

TEST_F(TimingTest, UnknownMethodNameIsLoggedNotCalled) {
    clock.scheduleCall("Nope", 0);
    // No tick has run yet: the name is looked up when the call is scheduled, not when it falls
    // due.
    ASSERT_EQ(host.log().lines().size(), 1u);
    EXPECT_NE(host.log().lines()[0].text.find("Nope"), std::string::npos);
}

TEST_F(TimingTest, ZeroWaitResumesInTheNextFrameNotTheSameOne) {
    host.tick(kFrame);
    clock.startSequence(clock.waitThenNote(0));
    EXPECT_EQ(clock.steps, (std::vector<std::string>{"start@1"}));  // ran at once up to its wait
    host.tick(kFrame);
    EXPECT_EQ(clock.steps, (std::vector<std::string>{"start@1", "resumed@2"}));
}

TEST_F(TimingTest, TimedWaitResumesWhenHostTimeReachesIt) {
    clock.startSequence(clock.waitThenNote(0.5));
    for (int i = 0; i < 40; ++i) host.tick(kFrame);
    EXPECT_EQ(clock.steps, (std::vector<std::string>{"start@0", "resumed@30"}));
}

TEST_F(TimingTest, EndOfFrameWaitResumesAfterTheFramesTweens) {
    auto& moving = host.scene().createNode("Moving");
    // Started in the same frame as the sequence, so x is 1 at the end of the next tick only if
    // tweens run before end-of-frame waits.
    host.tweens().moveLocal(moving, host::vec3(1, 0, 0), kFrame);  // done within one frame
    clock.startSequence(clock.noteAtEndOfFrame(moving));
    host.tick(kFrame);
    ASSERT_EQ(clock.steps.size(), 1u);
    EXPECT_EQ(clock.steps[0], "end x=1.000000");
}

TEST_F(TimingTest, SequenceNeverResumesOnceItsRunnerIsDestroyedOrDeactivated) {
    clock.startSequence(clock.waitThenNote(0.1));
    host.scene().destroy(clock.node());
    for (int i = 0; i < 20; ++i) host.tick(kFrame);
    EXPECT_EQ(host.runningSequences(), 0u);

    auto& other = host.scene().createNode("Other").addComponent<Clock>();
    other.startSequence(other.waitThenNote(0.1));
    // Deactivating ends the sequence for good, and activating again does not revive it. Twenty
    // ticks ran before it started, so the one note reads start@20.
    other.node().setActive(false);
    other.node().setActive(true);
    for (int i = 0; i < 20; ++i) host.tick(kFrame);
    EXPECT_EQ(other.steps, (std::vector<std::string>{"start@20"}));
}

TEST_F(TimingTest, SequenceStoppedByAnotherDueInTheSameFrameNeverResumes) {
    auto& victim = host.scene().createNode("Victim").addComponent<Clock>();
    // Both waits end in frame 6, and this one was started first, so it resumes first and hides the
    // victim. The victim's sequence is already due by then and must still be dropped.
    clock.startSequence(clock.hideAfter(0.1, victim.node()));
    victim.startSequence(victim.waitThenNote(0.1));  // due in the same frame, after the first
    for (int i = 0; i < 20; ++i) host.tick(kFrame);
    EXPECT_EQ(clock.steps, (std::vector<std::string>{"hid Victim"}));
    EXPECT_EQ(victim.steps, (std::vector<std::string>{"start@0"}));
    EXPECT_EQ(host.runningSequences(), 0u);
}

TEST_F(TimingTest, SequenceStartedForAComponentStopsWhenThatComponentGoes) {
    auto& watched = host.scene().createNode("Watched").addComponent<Clock>();
    // The clock runs the sequence and stays alive; the list names further components whose end
    // must stop it too, so only the loss of watched can explain the missing second note.
    host.startSequence(clock, clock.waitThenNote(0.1), {host::Ref<host::Component>(watched)});
    host.scene().destroy(watched.node());
    for (int i = 0; i < 20; ++i) host.tick(kFrame);
    EXPECT_EQ(clock.steps, (std::vector<std::string>{"start@0"}));
}

TEST_F(TimingTest, ReplacedPositionTweenEndsWhereTheNewerOneWasSent) {
    auto& plate = host.scene().createNode("Plate");
    bool olderCompleted = false;
    host.tweens().moveLocal(plate, host::vec3(5, 0, 0), 0.5).onComplete([&] { olderCompleted = true; });
    host.tick(kFrame);
    host.tick(kFrame);
    host.tweens().moveWorld(plate, host::vec3(0, 0, 3), 0.5);
    // Sixty frames outlast the newer tween's 30 and the 28 the older one had left, so an older
    // tween still running would have completed or pulled the plate away. The plate has no parent,
    // so local and world targets mean the same space.
    for (int i = 0; i < 60; ++i) host.tick(kFrame);
    EXPECT_FALSE(olderCompleted);
    EXPECT_EQ(plate.position(), host::vec3(0, 0, 3));
}

TEST_F(TimingTest, TweenCompletesOnItsDurationWithDefaultAndChosenEase) {
    auto& icon = host.scene().createNode("Icon");
    int completedAt = -1;
    host.tweens().scaleLocal(icon, host::vec3(2), 0.5).onComplete([&] { completedAt = int(host.frame()); });
    auto& faller = host.scene().createNode("Faller");
    host.tweens().moveLocal(faller, host::vec3(1, 0, 0), 0.5).ease(host::Ease::InQuart);
    // Fifteen frames are 0.25 s of 0.5 s. InQuart gives 0.5 to the fourth power, 0.0625, while the
    // default OutQuad gives 0.75 and brings the scale from 1 to 1.75.
    for (int i = 0; i < 15; ++i) host.tick(kFrame);  // half way
    EXPECT_NEAR(icon.localScale().x, 1 + host::applyEase(host::Ease::OutQuad, 0.5f), 1e-4);
    EXPECT_NEAR(faller.localPosition().x, 0.0625f, 1e-4);
    for (int i = 0; i < 15; ++i) host.tick(kFrame);
    EXPECT_EQ(completedAt, 30);
    EXPECT_EQ(icon.localScale(), host::vec3(2));
}

TEST_F(TimingTest, TweenOfADestroyedTargetStopsSilently) {
    auto& note = host.scene().createNode("Note");
    bool completed = false;
    host.tweens().moveLocal(note, host::vec3(0, 1, 0), 0.3).onComplete([&] { completed = true; });
    host.scene().destroy(note);
    for (int i = 0; i < 30; ++i) host.tick(kFrame);
    EXPECT_FALSE(completed);
    EXPECT_EQ(host.tweens().running(), 0u);
}

TEST_F(TimingTest, StopByTargetEndsItsTweensWithoutCompletion) {
    auto& icon = host.scene().createNode("Icon");
    bool completed = false;
    float value = 0;
    host.tweens().scaleLocal(icon, host::vec3(1.2f), 0.5).onComplete([&] { completed = true; });
    host.tweens().value(
        icon, [&] { return value; }, [&](float v) { value = v; }, 1, 0.5);
    host.tick(kFrame);
    // Ends both the scale tween and the value tween, which share the icon as target. After one
    // frame of 30 the value is about 0.07, and it must stay there although the full duration
    // passes below.
    host.tweens().stop(icon);
    for (int i = 0; i < 40; ++i) host.tick(kFrame);
    EXPECT_FALSE(completed);
    EXPECT_LT(value, 0.5f);
}

}  // namespace

// Ended tweens are kept for reuse: one made after another has ended must start clean, and the
// old one's callbacks must never run again.
TEST_F(TimingTest, TweenMadeAfterOthersEndedRunsOnlyItsOwnSettings) {
    auto& gone = host.scene().createNode("Gone");
    auto& done = host.scene().createNode("Done");
    int goneUpdates = 0, goneCompletions = 0, doneCompletions = 0;
    // Sets an ease and both callbacks, so that any setting left behind would show in the tweens
    // made later.
    host.tweens()
        .moveLocal(gone, host::vec3(0, 1, 0), 0.5)
        .ease(host::Ease::InQuart)
        .onUpdate([&] { ++goneUpdates; })
        .onComplete([&] { ++goneCompletions; });
    host.tweens().moveLocal(done, host::vec3(2, 0, 0), kFrame).onComplete([&] { ++doneCompletions; });
    host.tick(kFrame);
    host.scene().destroy(gone);
    host.tick(kFrame);  // the node goes at the end of this frame
    host.tick(kFrame);  // both ended now: the destroyed target's and the completed one
    ASSERT_EQ(host.tweens().running(), 0u);
    // Updates made before the target went are allowed; from here on the count must not move.
    const int updatesBefore = goneUpdates;

    auto& fresh = host.scene().createNode("Fresh");
    auto& other = host.scene().createNode("Other");
    int freshCompletions = 0;
    host.tweens().moveLocal(fresh, host::vec3(1, 0, 0), 0.5).onComplete([&] { ++freshCompletions; });
    host.tweens().scaleLocal(other, host::vec3(3), 0.5);
    for (int i = 0; i < 15; ++i) host.tick(kFrame);  // half way, with the default ease
    // A leftover InQuart would give 0.0625 here instead of 0.75. The scale below goes from 1 to 3,
    // so half way it is 1 + 2 * 0.75 = 2.5.
    EXPECT_NEAR(fresh.localPosition().x, host::applyEase(host::Ease::OutQuad, 0.5f), 1e-4);
    EXPECT_NEAR(other.localScale().x, 1 + 2 * host::applyEase(host::Ease::OutQuad, 0.5f), 1e-4);
    for (int i = 0; i < 15; ++i) host.tick(kFrame);
    EXPECT_EQ(fresh.localPosition(), host::vec3(1, 0, 0));
    EXPECT_EQ(other.localScale(), host::vec3(3));
    EXPECT_EQ(freshCompletions, 1);
    EXPECT_EQ(doneCompletions, 1);
    EXPECT_EQ(goneUpdates, updatesBefore);
    EXPECT_EQ(goneCompletions, 0);
    EXPECT_EQ(done.localPosition(), host::vec3(2, 0, 0));  // nothing moved the ended tween's node
}

// Sequence frames come back from a free list: sequences started after others ended, and running
// side by side, each keep their own wait and state.
TEST_F(TimingTest, SequencesStartedAfterOthersEndedKeepTheirOwnState) {
    clock.startSequence(clock.waitThenNote(0));
    auto& other = host.scene().createNode("Other").addComponent<Clock>();
    other.startSequence(other.waitThenNote(0));
    host.tick(kFrame);
    host.tick(kFrame);
    ASSERT_EQ(host.runningSequences(), 0u);
    clock.steps.clear();
    other.steps.clear();

    // Two ticks have run, so all start in frame 2: 0.5 s is 30 frames and ends in frame 32, 0.1 s
    // is 6 and ends in frame 8.
    clock.startSequence(clock.waitThenNote(0.5));
    other.startSequence(other.waitThenNote(0.1));
    // A second sequence on the same clock, finishing while the first still waits. The other node
    // was never moved, so it notes x as 0.
    clock.startSequence(clock.noteAtEndOfFrame(other.node()));
    for (int i = 0; i < 40; ++i) host.tick(kFrame);
    EXPECT_EQ(clock.steps, (std::vector<std::string>{"start@2", "end x=0.000000", "resumed@32"}));
    EXPECT_EQ(other.steps, (std::vector<std::string>{"start@2", "resumed@8"}));
    EXPECT_EQ(host.runningSequences(), 0u);
}
