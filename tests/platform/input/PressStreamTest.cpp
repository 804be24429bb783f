// Presses handed in one at a time, as a desktop's shortcuts run a command for
// each press and for each repeat of a held key: how many holds they make.
// Each case gives the times of its presses; the stream is advanced at every
// pulse in between and well past the last, as the key state's thread does.

#include "input/HandedPresses.h"
#include "input/PressStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = PressStream::Clock;
using std::chrono::milliseconds;

constexpr PressStream::Key kF3 { 0x04, 0 };
constexpr PressStream::Key kShiftF3 { 0x04, 0x1 };
constexpr PressStream::Key kF5 { 0x06, 0 };

constexpr RepeatPace kGnomePace { 500ms, 30ms };

struct TimedPress {
    int at; // milliseconds from the start
    PressStream::Key key = kF3;
};

// The presses at times, every press of the key for a hold of holdMs at pace.
std::vector<TimedPress> Held(int from, int holdMs, RepeatPace pace, PressStream::Key key = kF3)
{
    std::vector<TimedPress> presses { { from, key } };
    for (int at = from + int(pace.delay.count()); at <= from + holdMs; at += int(pace.interval.count()))
        presses.push_back({ at, key });
    return presses;
}

std::vector<TimedPress> Join(std::vector<TimedPress> first, const std::vector<TimedPress>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

struct Outcome {
    int downs = 0;
    int ups = 0;
    bool timesInOrder = true;
    bool upsMatchDowns = true;
};

Outcome RunStream(std::optional<RepeatPace> pace, const std::vector<TimedPress>& presses)
{
    PressStream stream;
    stream.SetPace(pace);
    Clock::time_point start {};
    Outcome outcome;
    int down = 0;
    Clock::time_point lastAt = start;
    auto take = [&](const PressStream::Changes& changes) {
        for (int i = 0; i < changes.count; ++i) {
            const PressStream::Change& change = changes.items[i];
            outcome.timesInOrder = outcome.timesInOrder && change.at >= lastAt;
            lastAt = change.at;
            if (change.kind == PressStream::Change::Kind::Down) {
                ++outcome.downs;
                ++down;
            } else {
                ++outcome.ups;
                --down;
            }
            outcome.upsMatchDowns = outcome.upsMatchDowns && down >= 0 && down <= 1;
        }
    };
    int pulse = 0;
    for (const TimedPress& press : presses) {
        for (; pulse < press.at; pulse += 100)
            take(stream.Advance(start + milliseconds(pulse)));
        take(stream.Press(press.key, start + milliseconds(press.at)));
    }
    int end = (presses.empty() ? 0 : presses.back().at) + 5000;
    for (; pulse <= end; pulse += 100)
        take(stream.Advance(start + milliseconds(pulse)));
    outcome.upsMatchDowns = outcome.upsMatchDowns && down == 0;
    EXPECT_FALSE(stream.Waiting()) << "a hold never ended";
    return outcome;
}

}

TEST(PressStreamTest, AStreamAtTheRepeatPaceIsOneHoldAndAPersonsPressesEachCount)
{
    struct Case {
        std::string name;
        std::optional<RepeatPace> pace;
        std::vector<TimedPress> presses;
        int holds;
    };
    const Case cases[] = {
        { "a 2 s hold at 500/30", kGnomePace, Held(0, 2000, kGnomePace), 1 },
        { "a hold just past the delay", kGnomePace, Held(0, 530, kGnomePace), 1 },
        { "one press", kGnomePace, { { 0 } }, 1 },
        { "three taps 0.5 s apart", kGnomePace, { { 0 }, { 500 }, { 1000 } }, 3 },
        { "two taps 0.5 s apart", kGnomePace, { { 0 }, { 500 } }, 2 },
        { "taps 200 ms apart", kGnomePace, { { 0 }, { 200 } }, 2 },
        { "taps 1 s apart", kGnomePace, { { 0 }, { 1000 }, { 2000 } }, 3 },
        { "two holds 1 s apart", kGnomePace, Join(Held(0, 1500, kGnomePace), Held(2500, 1500, kGnomePace)), 2 },
        { "a hold, then a tap 0.5 s after its last repeat", kGnomePace,
            Join(Held(0, 1000, kGnomePace), { { 1500 } }), 2 },
        { "repeats that come unevenly, 30 to 110 ms apart", kGnomePace,
            { { 0 }, { 520 }, { 630 }, { 660 }, { 770 }, { 800 }, { 910 } }, 1 },
        { "another key during a hold", kGnomePace, Join(Held(0, 1000, kGnomePace), { { 1010, kF5 } }), 2 },
        { "the same key in another group", kGnomePace, { { 0 }, { 300, kShiftF3 } }, 2 },
        { "a slower desktop, 600/100, held 2 s", RepeatPace { 600ms, 100ms },
            Held(0, 2000, RepeatPace { 600ms, 100ms }), 1 },
        { "a slower desktop, taps 0.6 s apart", RepeatPace { 600ms, 100ms }, { { 0 }, { 600 }, { 1200 } }, 3 },
        { "pace unset: every press is a tap", std::nullopt, Held(0, 2000, kGnomePace),
            int(Held(0, 2000, kGnomePace).size()) },
        { "pace unset: taps 0.5 s apart", std::nullopt, { { 0 }, { 500 }, { 1000 } }, 3 },
    };
    for (const Case& row : cases) {
        Outcome outcome = RunStream(row.pace, row.presses);
        EXPECT_EQ(outcome.downs, row.holds) << row.name;
        EXPECT_TRUE(outcome.upsMatchDowns) << row.name << ": a key went down twice or up without going down";
        EXPECT_TRUE(outcome.timesInOrder) << row.name << ": the changes' moments go back in time";
    }
}

TEST(PressStreamTest, AHeldBackPressCountsFromWhenItsDoubtEndedAndAHoldEndsSoonAfterItsLastRepeat)
{
    PressStream stream;
    stream.SetPace(kGnomePace);
    Clock::time_point start {};
    EXPECT_EQ(stream.Press(kF3, start).count, 1);
    // The second tap, about one delay on: nothing yet.
    EXPECT_EQ(stream.Press(kF3, start + 500ms).count, 0);
    EXPECT_EQ(stream.Advance(start + 520ms).count, 0);
    // No repeat followed: the key goes up and down again, at the moment that
    // became known, which is within one pulse or two of a key state's window.
    PressStream::Changes judged = stream.Advance(start + 800ms);
    ASSERT_EQ(judged.count, 2);
    EXPECT_EQ(judged.items[0].kind, PressStream::Change::Kind::Up);
    EXPECT_EQ(judged.items[1].kind, PressStream::Change::Kind::Down);
    EXPECT_GT(judged.items[1].at, start + 500ms);
    EXPECT_LE(judged.items[1].at, start + 700ms);

    // A hold's key goes up within a few intervals of its last repeat.
    PressStream held;
    held.SetPace(kGnomePace);
    Clock::time_point last {};
    for (const TimedPress& press : Held(0, 2000, kGnomePace)) {
        last = start + milliseconds(press.at);
        held.Press(kF3, last);
    }
    PressStream::Changes ended = held.Advance(last + 1s);
    ASSERT_EQ(ended.count, 1);
    EXPECT_EQ(ended.items[0].kind, PressStream::Change::Kind::Up);
    EXPECT_LE(ended.items[0].at, last + 250ms);
}

TEST(PressStreamTest, TheTestPaceIsReadAsDelayAndIntervalInMilliseconds)
{
    std::optional<RepeatPace> pace = ParseRepeatPace("500,30");
    ASSERT_TRUE(pace);
    EXPECT_EQ(pace->delay, 500ms);
    EXPECT_EQ(pace->interval, 30ms);
    for (const char* bad : { "", "500", "500,", ",30", "500;30", "500,30,1", "0,30", "500,-1", "x,y", "500,30ms" })
        EXPECT_FALSE(ParseRepeatPace(bad)) << '"' << bad << '"';
    EXPECT_FALSE(ParseRepeatPace(nullptr));
}
