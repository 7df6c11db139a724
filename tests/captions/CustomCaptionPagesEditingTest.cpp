// Custom caption pages through caption editing on the in-memory store: create, edit and delete
// each one undo step, record for record; the refusals; the preview and the live reading speed.
#include "CaptionPageEditsFixture.h"

#include "captions/CustomCaptionPages.h"
#include "captions/QBCaptionLayer.h"

namespace {

// Wraps plain strings as texts without style runs, one per card and in the same order. Empty
// strings stay in the list, which the tests of cards without lines depend on.
QList<QBStyledText> styled(const QStringList& texts) {
  QList<QBStyledText> out;
  for (const QString& text : texts) out.append(QBStyledText(text));
  return out;
}

// Adds to the fixture a view of the custom pages alone. The tests name a page by its place among
// the custom ones, so a deletion or an insertion shifts the index of those after it.
class CustomCaptionPagesEditing : public CaptionPageEditsFixture {
 public:
  void SetUp() override {
    CaptionPageEditsFixture::SetUp();
    // The base set-up comes first because it prepares the settings changed here. The gap of 2
    // separates the expected pages (one ends at 231, the next starts at 233) and makes a gap of
    // one frame too short.
    settings->setMinGapFrames(2);
  }
  // The pages after the fixture's four, as "start-end:line|line".
  QStringList customPages() const {
    QStringList out;
    for (const QBCaptionPagePtr& page : *state.captionPages()) {
      if (!manager->isCustomCaptionPage(page)) continue;
      out << QStringLiteral("%1-%2:%3").arg(page->startFrame()).arg(page->endFrame()).arg(page->assembledLines().join('|'));
    }
    return out;
  }
  // The count goes up only for custom pages, because the right side of the && is not evaluated for
  // the others. With fewer custom pages than asked for, the result is null.
  QBCaptionPagePtr customPage(int index) const {
    int seen = 0;
    for (const QBCaptionPagePtr& page : *state.captionPages())
      if (manager->isCustomCaptionPage(page) && seen++ == index) return page;
    return nullptr;
  }
};

TEST_F(CustomCaptionPagesEditing, CreateEditAndDeleteAreOneUndoStepEachRecordForRecord) {
  const clouddb::Value before = storedPages();
  // Runs for the whole test, undos and redos included. The 3 expected at the end therefore leaves
  // no room for a stamp from undoing or redoing.
  int stamps = 0;
  QObject::connect(editing.get(), &CaptionEditingController::currentFileTimestampUpdateRequested, [&] { ++stamps; });

  // The 100 frames less one gap of 2 leave 98 to share by characters: 5 for the first card and 11
  // for the second, the newline left out. 98 * 5 / 16 is 30.6, so the first page ends at 231 and
  // the next starts at 233.
  editing->createCustomCaptionPagesWithTexts(styled({"Hello", "there\nfriend"}), 200, 300);
  EXPECT_EQ(customPages(), (QStringList{"200-231:Hello", "233-300:there|friend"}));
  // Only the outer edges of the created span count as set by hand: the start of the first page and
  // the end of the last. The edges between the pages came from the sharing and carry no mark.
  EXPECT_EQ(customPage(0)->manualTimingAdjustments(), uint64_t(QBManualTimingAdjustmentStart));
  EXPECT_EQ(customPage(1)->manualTimingAdjustments(), uint64_t(QBManualTimingAdjustmentEnd));
  const clouddb::Value created = storedPages();
  EXPECT_EQ(created.child(customPage(1)->uuid()).child("end_frame").toInt(), 300);
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Add Caption"));
  undo.undo();
  // Comparing the whole stored value, not just the page texts, also catches a record left behind
  // or a changed field.
  EXPECT_EQ(storedPages(), before);
  EXPECT_TRUE(customPages().isEmpty());
  undo.redo();
  EXPECT_EQ(storedPages(), created);  // the same uuids, frames and runs

  // Looked up after the redo, so the edit is given an object that is in the file's list at this
  // moment.
  const QBCaptionPagePtr page = customPage(1);
  // An edit replaces the text and its runs but does not share out the time again: the page stays
  // at 233-300 although the text is shorter. The run of 3 characters from 0 covers "Bye" and has
  // to arrive on the first line unchanged.
  editing->updateCustomCaptionPage(page, QBStyledText("Bye\nfor now", {{0, 3, true, false}}));
  EXPECT_EQ(customPages(), (QStringList{"200-231:Hello", "233-300:Bye|for now"}));
  EXPECT_EQ(page->manualTimingAdjustments(), uint64_t(QBManualTimingAdjustmentEnd));
  EXPECT_EQ(page->captionLines().first()->customText()->runs, (QList<QBStyledTextRun>{{0, 3, true, false}}));
  const clouddb::Value edited = storedPages();
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Edit Caption"));
  undo.undo();
  EXPECT_EQ(storedPages(), created);
  undo.redo();
  EXPECT_EQ(storedPages(), edited);

  // Kept as a string before the deletion, since afterwards index 0 means the other page.
  const QString uuid = customPage(0)->uuid();
  // Handed the page as it stands in the file's own list, which the deletion changes.
  const auto live = std::find(state.captionPages()->begin(), state.captionPages()->end(), customPage(0));
  // Stops the test here if the page is not found, because dereferencing the end iterator below
  // would be undefined.
  ASSERT_NE(live, state.captionPages()->end());
  editing->deleteCustomCaptionPage(*live);
  EXPECT_EQ(customPages(), (QStringList{"233-300:Bye|for now"}));
  EXPECT_TRUE(storedPages().child(uuid).isNull());
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Delete Caption"));
  undo.undo();
  EXPECT_EQ(storedPages(), edited);
  // The undo has to bring the page back under its old uuid and at its old place before the other
  // one, not append it as a new page.
  EXPECT_EQ(customPage(0)->uuid(), uuid);
  EXPECT_EQ(customPages(), (QStringList{"200-231:Hello", "233-300:Bye|for now"}));
  EXPECT_EQ(stamps, 3);  // each of the three steps stamps the file
}

// Create, edit and delete mark only the pages they change and the page after each: the marks and
// statistics they leave are those of marking and counting every page again. A page made just
// before another gives it a short gap; when it is deleted the other loses that gap again.
TEST_F(CustomCaptionPagesEditing, TheMarksAndStatisticsLeftAreThoseOfTheWholeFile) {
  // Reads what the edit left, then has everything counted again and compares the two. The reading
  // must come first, because the recount overwrites the marks and statistics on the same objects.
  // It also means that the next step starts from a full count, so a difference belongs to the step
  // named.
  auto expectWholeFileMarks = [&](const char* step) {
    // The checks sit on the same lines for every step, so the trace is what tells which step
    // failed.
    SCOPED_TRACE(step);
    QList<uint64_t> marks;
    for (const QBCaptionPagePtr& page : *state.captionPages()) marks << page->issueCategories();
    const std::vector<QBCaptionPagePtr> withIssues = manager->pagesWithIssues();
    ASSERT_TRUE(state.captionStats());
    // A copy, since the recount below replaces the values held in the state.
    const QBCaptionStats stats = *state.captionStats();
    manager->recalculateCaptionStats();
    QList<uint64_t> whole;
    for (const QBCaptionPagePtr& page : *state.captionPages()) whole << page->issueCategories();
    EXPECT_EQ(marks, whole);
    EXPECT_EQ(manager->pagesWithIssues(), withIssues);
    EXPECT_EQ(std::tie(stats.minCPS, stats.maxCPS, stats.meanCPS, stats.minWPM, stats.maxWPM, stats.meanWPM),
              std::tie(state.captionStats()->minCPS, state.captionStats()->maxCPS, state.captionStats()->meanCPS,
                       state.captionStats()->minWPM, state.captionStats()->maxWPM, state.captionStats()->meanWPM));
  };
  // Gives the first edit complete marks and statistics to build on.
  manager->recalculateCaptionStats();
  editing->createCustomCaptionPagesWithTexts(styled({"Slams"}), 231, 300);
  expectWholeFileMarks("created");
  // A page made just before it leaves it too short a gap.
  editing->createCustomCaptionPagesWithTexts(styled({"Door"}), 200, 230);
  ASSERT_EQ(customPages(), (QStringList{"200-230:Door", "231-300:Slams"}));
  EXPECT_TRUE(customPage(1)->issueCategories() & QBCaptionIssueCategoryGapTooShort);
  expectWholeFileMarks("created before another");
  // A much longer text in the same frames changes the reading speed, and with it the statistics,
  // while the gap stays as it was.
  editing->updateCustomCaptionPage(customPage(0), QBStyledText("A door slams shut somewhere far down the hall"));
  expectWholeFileMarks("edited");
  const auto live = std::find(state.captionPages()->begin(), state.captionPages()->end(), customPage(0));
  ASSERT_NE(live, state.captionPages()->end());
  editing->deleteCustomCaptionPage(*live);
  // With "Door" gone, index 0 is now "Slams", the page that carried the mark.
  EXPECT_FALSE(customPage(0)->issueCategories() & QBCaptionIssueCategoryGapTooShort);
  expectWholeFileMarks("deleted");
}

TEST_F(CustomCaptionPagesEditing, OneCardSetsBothHandSetEdges) {
  // The first card has only a newline and makes no page, so the single frame goes to "Only". As
  // first and last page at once it gets both marks.
  editing->createCustomCaptionPagesWithTexts(styled({"\n", "Only"}), 200, 201);
  EXPECT_EQ(customPages(), (QStringList{"200-201:Only"}));
  EXPECT_EQ(customPage(0)->manualTimingAdjustments(),
            uint64_t(QBManualTimingAdjustmentStart | QBManualTimingAdjustmentEnd));
}

TEST_F(CustomCaptionPagesEditing, RefusalsChangeNothingAndRegisterNothing) {
  editing->createCustomCaptionPagesWithTexts(styled({"Kept"}), 200, 300);
  const QBCaptionPagePtr kept = customPage(0);
  // Clears the step of the creation above, so that any step found later was registered by a
  // refused call.
  undo.removeAllActions();
  const clouddb::Value before = storedPages();
  struct Case {
    const char* name;
    std::function<void()> act;
    // Set for calls that have text, frames and a page in the file, which leaves viewing as the
    // ground for refusing them.
    bool viewOnly = false;
  };
  const std::vector<Case> cases = {
      {"create with no line", [&] { editing->createCustomCaptionPagesWithTexts(styled({"", "\n\n"}), 300, 400); }},
      {"create over no frames", [&] { editing->createCustomCaptionPagesWithTexts(styled({"x"}), 400, 400); }},
      {"create on a viewer", [&] { editing->createCustomCaptionPagesWithTexts(styled({"x"}), 300, 400); }, true},
      {"edit to an empty card", [&] { editing->updateCustomCaptionPage(kept, QBStyledText("\n")); }},
      {"edit on a viewer", [&] { editing->updateCustomCaptionPage(kept, QBStyledText("x")); }, true},
      {"edit a page not in the file", [&] { editing->updateCustomCaptionPage(DisplayFixture::page(300, 310, {"y"}), QBStyledText("x")); }},
      {"delete on a viewer", [&] { editing->deleteCustomCaptionPage(kept); }, true},
      {"delete nothing", [&] { editing->deleteCustomCaptionPage(nullptr); }},
  };
  // The cases share one file without a reset between them. If one does change something, the later
  // ones fail too, so the first name reported is the one to look at.
  for (const Case& c : cases) {
    state.setIsViewingOnly(c.viewOnly);
    c.act();
    state.setIsViewingOnly(false);
    EXPECT_EQ(storedPages(), before) << c.name;
    EXPECT_EQ(customPages(), QStringList{"200-300:Kept"}) << c.name;
    EXPECT_FALSE(undo.canUndo()) << c.name;
  }
}

TEST_F(CustomCaptionPagesEditing, PreviewDrawsTheTypedTextUntilItEnds) {
  QBCaptionLayer& layer = *manager->captionLayer();
  // The empty line in the middle is dropped, as it is when pages are created.
  editing->showCustomCaptionPreviewForText(QBStyledText("Hi\n\nthere"));
  ASSERT_TRUE(layer.captionPage());
  EXPECT_EQ(layer.captionPage()->assembledLines(), (QStringList{"Hi", "there"}));
  EXPECT_EQ(layer.displayMode(), int64_t(QBCaptionLayerDisplayModePageWithCounts));
  EXPECT_FALSE(layer.isHidden());
  // Taken before the text becomes empty, so that the later comparison shows a new drawing and not
  // only a changed flag.
  const int64_t drawn = layer.displayCount();
  editing->showCustomCaptionPreviewForText(QBStyledText("\n"));
  EXPECT_FALSE(layer.captionPage());
  EXPECT_TRUE(layer.isHidden());
  EXPECT_GT(layer.displayCount(), drawn);  // drawn at once
  editing->showCustomCaptionPreviewForText(QBStyledText("Again"));
  // Ending the preview differs from previewing an empty text: the empty text leaves the layer
  // hidden without a page, while this gives the layer back to the file's captions.
  editing->clearCustomCaptionPreview();
  // The caption at the player's time (0) is shown again.
  EXPECT_EQ(layer.captionPage(), page("p0"));
  EXPECT_TRUE(storedPages().child("p0").isObject());  // nothing was stored of the preview
  EXPECT_EQ(state.captionPages()->size(), 4u);
}

TEST_F(CustomCaptionPagesEditing, LiveReadingSpeedFollowsTheActiveCard) {
  struct Case {
    int64_t active;
    const char* lines;  // of the page handed to the panel; "" for none
  };
  // Card 0 holds the protected prefix, card 1 nothing, card 2 two lines.
  const QStringList texts = {"- ab", "", "cd\nef"};
  // Index 3 is one past the last card and -1 lies before the first; both give no page, like the
  // empty card 1. For card 1 the null page has to be handed over, otherwise the last entry would
  // still be "- ab".
  for (const Case& c : std::vector<Case>{{0, "- ab"}, {1, ""}, {2, "cd|ef"}, {3, ""}, {-1, ""}}) {
    editing->updateLiveReadingSpeedForCreatePageTexts(texts, c.active, "- ", 0, 100);
    ASSERT_FALSE(view.livePages.empty());
    const QBCaptionPagePtr live = view.livePages.back();
    EXPECT_EQ(live ? live->assembledLines().join('|') : QString(), QString::fromUtf8(c.lines)) << c.active;
  }
  // Four characters: the newline between the lines does not count.
  editing->updateLiveReadingSpeedForCreatePageTexts({"cd\nef"}, 0, "", 0, 25);
  EXPECT_EQ(view.livePages.back()->readingSpeedCharacterCount(), 4);

  // The text already begins with the prefix, which must appear once in the result and not twice.
  // The frames are passed on as given.
  editing->updateLiveReadingSpeedForReopenText(QBStyledText("- Hello"), 10, 60, "- ");
  ASSERT_TRUE(view.livePages.back());
  EXPECT_EQ(view.livePages.back()->assembledLines(), QStringList{"- Hello"});
  EXPECT_EQ(view.livePages.back()->startFrame(), 10);
  EXPECT_EQ(view.livePages.back()->endFrame(), 60);
  editing->updateLiveReadingSpeedForReopenText(QBStyledText("-"), 10, 60, "- ");  // shorter: kept whole
  EXPECT_EQ(view.livePages.back()->assembledLines(), QStringList{"- -"});
}

// Maps the card being edited to the page it will become. For card 2 the cards before it are "a",
// which makes a page, and "\n", which makes none, so its page index is 1. A card without lines has
// no page, and indexes outside the list give the same answer.
TEST(CustomCaptionCards, BuiltPageIndexCountsTheCardsWithLinesBefore) {
  const QStringList texts = {"a", "\n", "b", ""};
  EXPECT_EQ(CaptionEditingController::builtPageIndexForActiveTextIndex(0, texts), 0);
  EXPECT_EQ(CaptionEditingController::builtPageIndexForActiveTextIndex(2, texts), 1);
  EXPECT_EQ(CaptionEditingController::builtPageIndexForActiveTextIndex(1, texts), customcaptions::kNotFound);
  EXPECT_EQ(CaptionEditingController::builtPageIndexForActiveTextIndex(4, texts), customcaptions::kNotFound);
  EXPECT_EQ(CaptionEditingController::builtPageIndexForActiveTextIndex(-1, texts), customcaptions::kNotFound);
}

}  // namespace
