/*
 * Runs single playback ticks on prepared inputs and compares the calls their recording neighbours
 * receive, so both the steps taken and their order count. A tick gets the item time in its inputs
 * and a second time from a callback, and returns the frame to remember as last displayed. The
 * cases make it stop at different points: for a stale time, an open edit, a frame already shown or
 * a hover preview.
 */
#include "playback/PlaybackTick.h"

#include "PlayerTestSupport.h"
#include "RecordingNeighbours.h"
#include "TickInputs.h"

#include <gtest/gtest.h>

#include <QStringList>

using playbacktest::ms;
using playbacktest::RecordingNeighbours;

TEST(PlaybackTick, CarriesOutTheStepsInOrder) {
  RecordingNeighbours n;
  n.detachedViewer = true;
  // The callback's 1040 ms is frame 26 at 40 ms a frame and drives caption and highlight, while
  // the timeline gets the item time of 1000 ms.
  EXPECT_EQ(runPlaybackTick(tickinputs::playing(), [] { return ms(1040); }, n.all()), 26);
  EXPECT_EQ(n.log, QStringList({"meter 1.016", "scrubBar 0.1", "controlBar 0.1 1 00:00:01:00", "waveforms 0.1",
                                "timeline 1000", "caption 1040 0", "highlight 1040 001"}));
}

TEST(PlaybackTick, EarlyReturnsLeaveTheLaterSteps) {
  {
    SCOPED_TRACE("stale item time after a start from a seek");
    RecordingNeighbours n;
    auto in = tickinputs::playing();
    in.itemTime = ms(500);
    EXPECT_EQ(runPlaybackTick(in, [] { return ms(1040); }, n.all()), 24);
    EXPECT_EQ(n.log, QStringList({"meter 0.516"}));
  }
  {
    SCOPED_TRACE("a word edit is open");
    RecordingNeighbours n;
    auto in = tickinputs::playing();
    in.isEditing = true;
    EXPECT_EQ(runPlaybackTick(in, [] { return ms(1040); }, n.all()), 24);
    EXPECT_EQ(n.log, QStringList({"meter 1.016", "scrubBar 0.1", "waveforms 0.1"}));
  }
  {
    SCOPED_TRACE("the frame shown already, timeline hidden");
    RecordingNeighbours n;
    n.timelineHidden = true;
    // 990 / 40 is 24.75, which rounds down to frame 24, so neither caption nor highlight follows.
    EXPECT_EQ(runPlaybackTick(tickinputs::playing(), [] { return ms(990); }, n.all()), 24);
    EXPECT_EQ(n.log, QStringList({"meter 1.016", "scrubBar 0.1", "waveforms 0.1"}));
  }
  {
    SCOPED_TRACE("hover preview: loop ticked, caption redrawn, no bars, timeline or highlight");
    RecordingNeighbours n;
    n.hoverPreview = true;
    EXPECT_EQ(runPlaybackTick(tickinputs::playing(), [] { return ms(1040); }, n.all()), 26);
    EXPECT_EQ(n.log, QStringList({"meter 1.016", "preview 1000", "caption 1040 0"}));
  }
}

TEST(PlaybackTick, PausedSeekIsHandledOnceAndScrubbingForces) {
  RecordingNeighbours n;
  auto in = tickinputs::playing();
  in.rate = 0;
  in.isScrubbing = true;
  in.itemTime = ms(2000);
  // The result goes back into the inputs, so the second run finds frame 50 already handled.
  in.lastDisplayedVideoFrame = runPlaybackTick(in, [] { return ms(2000); }, n.all());
  EXPECT_EQ(in.lastDisplayedVideoFrame, 50);
  EXPECT_TRUE(n.log.contains("caption 2000 1"));
  EXPECT_TRUE(n.log.contains("highlight 2000 101"));
  n.log.clear();
  EXPECT_EQ(runPlaybackTick(in, [] { return ms(2000); }, n.all()), 50);
  EXPECT_EQ(n.log, QStringList({"meter 2.016", "scrubBar 0.2", "waveforms 0.2", "timeline 2000"}));
}
