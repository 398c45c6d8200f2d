/*
 * Checks how the play head turns stream times into edit positions. Nothing here waits for a clock:
 * a test injects a stream time with setStreamTime(), and the position follows from the distance to
 * the anchor that play(), setPosition() or a new loop range set earlier. The stream time therefore
 * has to be set before the call that anchors to it. All tests share the one PlayHead instance,
 * which the fixture deletes around each of them.
 */
#include "playback/PlayHead.h"

#include "PlaybackTestNodes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using PlayHeadTest = playbacktest::PlayHeadFixture;

TEST_F(PlayHeadTest, EdgeCasesOverInjectedStreamTimes)
{
    struct Step
    {
        double streamTime;
        double expected;
    };
    struct Case
    {
        const char* name;
        void (*setUp)(PlayHead&);
        std::vector<Step> steps;
        bool playingAfter;
    };

    // Steps run in order on one play head, so a later step sees what an earlier one caused.
    // Looping: 3.0 + 1.5 = 4.5 passes the end at 4 and wraps to 2.5. Scrubbing: 0.17 s is two
    // cycles of 0.08 s plus 0.01, giving 12.01.
    const Case cases[] = {
        { "lead-in before 0 s",
          [](PlayHead& p) {
              p.setStreamTime(100.0);
              p.setPosition(0.0);
              p.play(0.0, 10.0, false);
          },
          { { 100.0, -0.2 }, { 100.2, 0.0 }, { 101.2, 1.0 } },
          true },
        { "no lead-in from 5 s",
          [](PlayHead& p) {
              p.setStreamTime(100.0);
              p.setPosition(5.0);
              p.play(5.0, 10.0, false);
          },
          { { 100.0, 5.0 }, { 101.0, 6.0 } },
          true },
        { "looping 2..4 from edit 3",
          [](PlayHead& p) {
              p.setStreamTime(0.0);
              p.setLoopRange(2.0, 4.0, true);
              p.setPosition(3.0);
              p.setSpeed(1.0);
          },
          { { 0.5, 3.5 }, { 1.5, 2.5 }, { 3.25, 2.25 } },
          true },
        { "the end of a non-looping range stops",
          [](PlayHead& p) {
              p.setStreamTime(0.0);
              p.play(8.0, 10.0, false);
          },
          { { 1.0, 9.0 }, { 2.0, 8.0 }, { 5.0, 8.0 } },
          false },
        { "scrubbing cycles through 80 ms",
          [](PlayHead& p) {
              p.setStreamTime(0.0);
              p.setUserDragging(true);
              p.setPosition(12.0);
          },
          { { 0.1, 12.02 }, { 0.0, 12.0 }, { 0.17, 12.01 } },
          false },
    };

    for (const auto& c : cases)
    {
        // A new instance per case keeps loop, drag and anchor state from leaking into the next
        // one. Take the reference after the delete, as an older one would dangle.
        delete PlayHead::getInstance();
        PlayHead& p = playHead();
        c.setUp(p);

        for (const auto& s : c.steps)
        {
            p.setStreamTime(s.streamTime);
            EXPECT_NEAR(p.getPosition(), s.expected, 1e-9) << c.name << " at stream " << s.streamTime;
        }
        EXPECT_EQ(p.isPlaying(), c.playingAfter) << c.name;
    }
}

TEST_F(PlayHeadTest, ShortLoopDoesNotLoop)
{
    playHead().play(4.0, 4.1, true);
    EXPECT_FALSE(playHead().isLooping());
    playHead().play(4.0, 4.3, true);
    EXPECT_TRUE(playHead().isLooping());
}

TEST_F(PlayHeadTest, SameLoopRangeDoesNotReanchor)
{
    PlayHead& p = playHead();
    p.setStreamTime(0.0);
    p.setLoopRange(2.0, 4.0, true);
    p.setPosition(3.0);
    p.setSpeed(1.0);
    p.setStreamTime(0.5);

    p.setLoopRange(2.0, 4.0, true); // the same: the anchor stays at stream 0
    p.setStreamTime(1.5);
    EXPECT_NEAR(p.getPosition(), 2.5, 1e-9);

    p.setLoopRange(2.0, 5.0, true); // a new range re-anchors at the position (2.5, stream 1.5)
    // Two seconds on from 2.5 is 4.5, still inside 2..5, so the looped and unlooped positions
    // agree.
    p.setStreamTime(3.5);
    EXPECT_NEAR(p.getPosition(), 4.5, 1e-9);
    EXPECT_NEAR(p.getUnloopedPosition(), 4.5, 1e-9);
}

TEST_F(PlayHeadTest, StopKeepsThePositionAndInStreamTimeFollowsTheStream)
{
    PlayHead& p = playHead();
    p.setStreamTime(10.0);
    p.play(1.0, 100.0, false);
    p.setStreamTime(12.0);
    p.stop();
    EXPECT_TRUE(p.isStopped());
    p.setStreamTime(50.0);
    // Played from 1.0 for 12 - 10 = 2 s, then held at 3.0 while the stream ran on to 50.
    EXPECT_NEAR(p.getPosition(), 3.0, 1e-9);

    p.playFromCurrentPosition();
    p.setStreamTime(51.0);
    EXPECT_NEAR(p.getPosition(), 4.0, 1e-9);

    p.playInStreamTime(0.0, 30.0);
    EXPECT_NEAR(p.streamTimeToEditTime(7.25), 7.25, 1e-12);
}

TEST_F(PlayHeadTest, OneInstanceWhenThreadsAskAtOnce)
{
    delete PlayHead::getInstance();
    std::vector<std::thread> threads;
    std::vector<PlayHead*> seen(8, nullptr);
    std::atomic<bool> go { false };
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            // Spinning holds the threads back until all are started, so their first calls compete
            // to create the instance deleted above.
            while (!go.load())
            {}
            // Each thread writes only its own element of a vector that is already full size, so no
            // lock is needed.
            seen[(size_t) i] = PlayHead::getInstance();
        });
    go = true;
    for (auto& t : threads)
        t.join();
    for (PlayHead* p : seen)
        EXPECT_EQ(p, seen[0]);
}
