// The viewing modes' pure rules: when captions mode is allowed, what each mode shows, and which
// undo manager holds the edits.
#include "state/ViewingModes.h"

#include <gtest/gtest.h>

namespace {

// ---- Modes -----------------------------------------------------------------------------------

TEST(CaptionsModeAllowed, FileTypeVideoAndMissingMedia) {
  using viewing::CaptionsModeFacts;
  // Rows fill the facts by position, so their values must follow the member order of
  // CaptionsModeFacts; swapping two bool members there would still compile and change what each
  // row tests.
  struct Case { CaptionsModeFacts facts; bool allowed; const char* what; };
  // The last two rows differ only in the fifth value, which decides once the fourth is true. It
  // doesn't outweigh the third: the row with 5 is refused although its fifth value is true.
  const Case cases[] = {
      {{true, true, 1, false, false}, true, "single video file"},
      {{false, true, 1, false, false}, false, "no file open"},
      {{true, false, 1, false, false}, false, "no video"},
      {{true, true, 5, false, true}, false, "editor video clip"},
      {{true, true, 2, false, false}, false, "editor project"},
      {{true, true, 1, true, false}, false, "missing media, no caption frame duration"},
      {{true, true, 1, true, true}, true, "missing media with a caption frame duration"},
  };
  for (const auto& c : cases) EXPECT_EQ(viewing::captionsModeAllowed(c.facts), c.allowed) << c.what;
}

TEST(ModeVisibility, CaptionControlsOnlyInCaptionsModeViewingOnlyOnlyWithAFile) {
  // Modes run as the undo cases below name them: 0 sign-in, 1 files list, 2 transcript, 3
  // captions.
  for (int mode = 0; mode <= 3; ++mode) {
    for (bool viewingOnly : {false, true}) {
      const auto v = viewing::modeVisibility(mode, viewingOnly);
      const bool captions = mode == 3;
      // These seven flags must follow the mode alone, so both values of viewingOnly expect the
      // same result.
      EXPECT_EQ(v.viewerOverlayControlsHidden, !captions);
      EXPECT_EQ(v.captionSettingsButtonHidden, !captions);
      EXPECT_EQ(v.captionPositionButtonHidden, !captions);
      EXPECT_EQ(v.captionToolbarHidden, !captions);
      EXPECT_EQ(v.previousVideoFrameButtonHidden, !captions);
      EXPECT_EQ(v.nextVideoFrameButtonHidden, !captions);
      EXPECT_EQ(v.groupWordsButtonHidden, !captions);
      // With viewingOnly true, mode 1 still hides the button and mode 2 shows it.
      EXPECT_EQ(v.viewingOnlyButtonHidden, !(viewingOnly && mode >= 2)) << mode << viewingOnly;
    }
  }
}

TEST(UndoManagerChoice, OnlyWhileTheOpenFileCanBeEdited) {
  using viewing::UndoFacts;
  struct Case { UndoFacts facts; bool fileManager; const char* what; };
  // Each of the last four rows sets a single flag in a mode allowed above, so that flag alone must
  // cause the refusal.
  const Case cases[] = {
      {{2, false, false, false, false}, true, "transcript"},
      {{3, false, false, false, false}, true, "captions mode"},
      {{1, false, false, false, false}, false, "files list"},
      {{0, false, false, false, false}, false, "sign-in"},
      {{2, true, false, false, false}, false, "word being edited"},
      {{2, false, true, false, false}, false, "caption editor open"},
      {{3, false, false, true, false}, false, "viewed only"},
      {{2, false, false, false, true}, false, "detached viewer"},
  };
  for (const auto& c : cases) EXPECT_EQ(viewing::usesFileUndoManager(c.facts), c.fileManager) << c.what;
}

}  // namespace
