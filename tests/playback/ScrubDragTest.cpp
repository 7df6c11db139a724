/*
 * Drives the scrub geometry functions and the Drag object directly, without widgets or a real
 * player. A drag is a press, any number of moves and a release: the press names the owner and the
 * first proportion, and later calls reach that same owner. RecordingOwner logs what it is asked,
 * so one list shows both the calls and their order.
 */
#include "RecordingScrubOwner.h"
#include "playback/ScrubDrag.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace scrub;
using playbacktest::RecordingOwner;

TEST(ScrubDrag, ProportionLineAndGreys) {
  EXPECT_EQ(proportionAt(-5, 200), 0.0);
  EXPECT_EQ(proportionAt(50, 200), 0.25);
  EXPECT_EQ(proportionAt(200, 200), 1.0);
  EXPECT_EQ(proportionAt(260, 200), 1.0);
  // A view without width gives 0 instead of a division by zero.
  EXPECT_EQ(proportionAt(10, 0), 0.0);

  EXPECT_EQ(overlayLineX(0, 300), 0.0);
  EXPECT_EQ(overlayLineX(0.0001, 300), 0.0);
  EXPECT_EQ(overlayLineX(0.5, 300), 149.0);
  // The line is two units wide, so in a width of 300 its left edge stops at 298 and at the far end
  // it still lies wholly inside.
  EXPECT_EQ(overlayLineX(1, 300), 298.0);
  EXPECT_EQ(overlayLineAlpha(false), 0.5);
  EXPECT_EQ(overlayLineAlpha(true), 1.0);

  EXPECT_EQ(trackGrey(true, false), 0.25);
  EXPECT_EQ(trackGrey(false, true), 0.35);
  EXPECT_EQ(trackGrey(false, false), 0.45);
}

TEST(ScrubDrag, DragPausesRaisesTheFlagAndResumesPerViewAndOwner) {
  struct Case {
    const char* name;
    View view;
    bool mainOwner;
    bool playing;
    QStringList expect;
  };
  const Case cases[] = {
      {"main bar, playing", View::Bar, true, true,
       {"closePreview", "scrubbing 1", "pause", "at 0.1", "at 0.6", "scrubbing 0", "resume bar"}},
      {"main bar, paused stays paused", View::Bar, true, false,
       {"closePreview", "scrubbing 1", "at 0.1", "at 0.6", "scrubbing 0"}},
      {"pending bar leaves the preview", View::Bar, false, true,
       {"scrubbing 1", "pause", "at 0.1", "at 0.6", "scrubbing 0", "resume bar"}},
      {"main waveforms leave the preview", View::Waveforms, true, true,
       {"scrubbing 1", "pause", "at 0.1", "at 0.6", "scrubbing 0", "resume waveforms"}},
      {"pending waveforms", View::Waveforms, false, true,
       {"scrubbing 1", "pause", "at 0.1", "at 0.6", "scrubbing 0", "resume waveforms"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingOwner owner(c.mainOwner);
    // The fake's pause sets the rate to 0, so a resume entry at the end shows that the drag noted
    // the running player before pausing it.
    owner.rate = c.playing ? 1.0 : 0.0;
    Drag drag(c.view);
    drag.press(owner, 0.1);
    EXPECT_TRUE(drag.isDragging());
    EXPECT_TRUE(drag.move(0.6));
    drag.release();
    drag.release();  // a second release does nothing
    EXPECT_FALSE(drag.isDragging());
    EXPECT_EQ(owner.log, c.expect);
  }
}

TEST(ScrubDrag, MainItemGoneEndsTheDragWithTheFlagLoweredAndNoResume) {
  for (bool atRelease : {false, true}) {
    SCOPED_TRACE(atRelease ? "gone before the release" : "gone during the drag");
    RecordingOwner owner(true);
    owner.rate = 1.0;
    Drag drag(View::Bar);
    drag.press(owner, 0.2);
    // The item is looked for again after the press. The log below therefore has no "at 0.5" and no
    // resume although the player was running, yet the flag still comes down.
    owner.hasItem = false;
    if (atRelease) drag.release();
    else EXPECT_FALSE(drag.move(0.5));
    EXPECT_FALSE(drag.isDragging());
    EXPECT_EQ(owner.log, QStringList({"closePreview", "scrubbing 1", "pause", "at 0.2", "scrubbing 0"}));
  }
  // The pending panel's player has no item to lose.
  RecordingOwner pending(false);
  pending.hasItem = false;
  Drag drag(View::Bar);
  drag.press(pending, 0.2);
  EXPECT_TRUE(drag.move(0.3));
}
