// The delete buttons of the speaker rows: the four states, overtaken fades, unloaded rows, the
// rows that never show one, and the controller's answers over the shared state.
#include "SpeakersFixture.h"

#include "transcript/DeleteRangeButtons.h"

#include <QSignalSpy>

namespace {

using namespace deleterangebuttons;

// Checks the fade logic on plain sets of row numbers, then the controller that keeps those sets in
// the app state. makeVisibleForIndex moves rows between fading in, visible and fading out, and
// returns the fades to start as a row with true for in, false for out. When a fade ends,
// fadeFinished is told the same pair and settles the row only if that fade is still current; its
// true means the button must now be hidden. The default table has eight rows, four ranges and the
// even rows loaded.
Table table(std::set<qint64> loaded = {0, 2, 4, 6}) {
  Table t;
  t.rowCount = 8;
  t.isLoaded = [loaded](qint64 row) { return loaded.count(row) != 0; };
  t.rangeCount = 4;
  t.rangeHasOverriddenWord = [](qint64) { return false; };
  return t;
}

using Fades = std::vector<Fade>;

TEST(DeleteRangeButtons, MovingFromRowToRowFadesOneOutAndTheOtherIn) {
  ButtonSets sets;
  EXPECT_EQ(makeVisibleForIndex(sets, 0, table()), (Fades{{0, true}}));
  EXPECT_EQ(sets.fadingIn, IndexSet{0});
  // The finished fade in moves row 0 to visible; false says there is no button to hide.
  EXPECT_FALSE(fadeFinished(sets, {0, true}));
  EXPECT_EQ(sets.visible, IndexSet{0});
  EXPECT_TRUE(sets.fadingIn.empty());

  EXPECT_EQ(makeVisibleForIndex(sets, 2, table()), (Fades{{0, false}, {2, true}}));
  EXPECT_EQ(sets.fadingOut, IndexSet{0});
  EXPECT_EQ(sets.fadingIn, IndexSet{2});
  EXPECT_TRUE(sets.visible.empty());
  // Back onto a row still fading in: nothing.
  EXPECT_TRUE(makeVisibleForIndex(sets, 2, table()).empty());
  EXPECT_TRUE(fadeFinished(sets, {0, false})) << "the fade out is still current: the button hides";
  EXPECT_TRUE(sets.fadingOut.empty());
}

TEST(DeleteRangeButtons, LeavingTheColumnHidesEvenAFadeInAndAnOvertakenFadeChangesNothing) {
  ButtonSets sets;
  makeVisibleForIndex(sets, 4, table());
  // Row -1 stands for no row at all, so the old button fades out and no new one fades in.
  EXPECT_EQ(makeVisibleForIndex(sets, -1, table()), (Fades{{4, false}}));
  EXPECT_TRUE(sets.fadingIn.empty());
  EXPECT_EQ(sets.fadingOut, IndexSet{4});
  // The fade in ends late: overtaken, it moves nothing.
  EXPECT_FALSE(fadeFinished(sets, {4, true}));
  EXPECT_TRUE(sets.visible.empty());
  // Coming back before the fade out ends shows it again; that fade out is then overtaken.
  EXPECT_EQ(makeVisibleForIndex(sets, 4, table()), (Fades{{4, true}}));
  EXPECT_TRUE(sets.fadingOut.empty());
  EXPECT_FALSE(fadeFinished(sets, {4, false})) << "overtaken: the button stays";
  EXPECT_FALSE(fadeFinished(sets, {4, true}));
  EXPECT_EQ(sets.visible, IndexSet{4});
  // Drops the row from the state at once, with no fade.
  resetRows(sets, {4});
  EXPECT_TRUE(sets.visible.empty());
}

TEST(DeleteRangeButtons, RowsThatShowNone) {
  // Each case spoils one thing in a table that would otherwise show the button. The overridden
  // word is in range 1, which belongs to row 2: there are two rows to a range.
  const struct {
    const char* name;
    std::function<void(Table&)> change;
    qint64 row;
  } cases[] = {
      {"one range", [](Table& t) { t.rangeCount = 1; }, 0},
      {"view-only", [](Table& t) { t.editable = false; }, 2},
      {"an overridden word", [](Table& t) { t.rangeHasOverriddenWord = [](qint64 i) { return i == 1; }; }, 2},
      {"a row not loaded", [](Table& t) { t.isLoaded = [](qint64) { return false; }; }, 2},
      {"a negative row", [](Table&) {}, -4},
  };
  for (const auto& c : cases) {
    ButtonSets sets;
    Table t = table();
    c.change(t);
    EXPECT_TRUE(makeVisibleForIndex(sets, c.row, t).empty()) << c.name;
    EXPECT_TRUE(sets.fadingIn.empty() && sets.visible.empty()) << c.name;
  }
  // A shown row whose cell went away keeps its state; only the fade-in set forgets it.
  ButtonSets sets;
  sets.visible = {6};
  sets.fadingIn = {2};
  // Only row 0 is loaded here, so row 6 gets no fade out and row 2 is forgotten.
  EXPECT_EQ(makeVisibleForIndex(sets, 0, table({0})), (Fades{{0, true}}));
  EXPECT_EQ(sets.visible, IndexSet{6});
  EXPECT_EQ(sets.fadingIn, IndexSet{0});
}

class DeleteRangeButtonsControllerTest : public speakerstest::SpeakersFixture {};

TEST_F(DeleteRangeButtonsControllerTest, ARangeWithAnOverriddenWordAndAViewOnlyFileShowNone) {
  // Reports four rows, all loaded, so only the overridden word or the view-only flag can hold a
  // button back.
  struct LoadedHost : speakerstest::RecordingSpeakersHost {
    using RecordingSpeakersHost::RecordingSpeakersHost;
    qint64 transcriptRowCount() const override { return 4; }
    bool isTranscriptRowLoaded(qint64) const override { return true; }
  } host(undo_);
  speakers_->setHost(&host);
  QSignalSpy fades(speakers_.get(), &SpeakersController::deleteSpeakerRangeButtonFadeRequested);
  QSignalSpy hides(speakers_.get(), &SpeakersController::deleteSpeakerRangeButtonHideRequested);

  word(6)->setIsOverridden(true);
  speakers_->makeDeleteSpeakerRangeButtonVisibleForIndex(2);
  EXPECT_EQ(fades.count(), 0) << "Bob's range holds an overridden word";
  speakers_->makeDeleteSpeakerRangeButtonVisibleForIndex(0);
  ASSERT_EQ(fades.count(), 1);
  EXPECT_EQ(fades[0], (QList<QVariant>{qint64(0), true}));
  EXPECT_EQ(ad_.deleteSpeakerRangeButtonsFadingIn(), IndexSet{0});
  speakers_->deleteSpeakerRangeButtonFadeFinished(0, true);
  EXPECT_EQ(ad_.deleteSpeakerRangeButtonsVisible(), IndexSet{0});
  speakers_->makeDeleteSpeakerRangeButtonVisibleForIndex(-1);
  // The end of the fade out is what sends the hide signal; the fade in that ended earlier sent
  // none.
  speakers_->deleteSpeakerRangeButtonFadeFinished(0, false);
  EXPECT_EQ(hides.count(), 1);
  EXPECT_TRUE(ad_.deleteSpeakerRangeButtonsFadingOut().empty());

  // Lifted first, so that the view-only flag is the only reason left for row 2 to show nothing.
  word(6)->setIsOverridden(false);
  ad_.setIsViewingOnly(true);
  fades.clear();
  speakers_->makeDeleteSpeakerRangeButtonVisibleForIndex(2);
  EXPECT_EQ(fades.count(), 0);
  // The local host dies with this test body, so the fixture's host goes back in before the
  // controller is left with a dangling pointer.
  speakers_->setHost(host_.get());
}

}  // namespace
