// Changes of the open-caption settings against the in-memory store: the tier of a template change
// and what it recomputes, undo and redo of every change with the stored settings, the caption
// area's equality and safe area, the style snapshots, and the refusal on a file that is only viewed.
#include <gtest/gtest.h>

#include <QObject>

#include "CaptionDisplayFixture.h"
#include "CaptionFixture.h"
#include "CaptionStoreFixture.h"
#include "OpenCaptionStoreFixture.h"
#include "RecordingCaptionEditingHost.h"
#include "captions/CaptionEditingController.h"
#include "captions/OpenCaptionEngine.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/DatabaseReference.h"
#include "cloud/MetadataTree.h"
#include "model/QBCaptionSettings.h"
#include "model/QBOpenCaptionArea.h"
#include "opencaptions/OpenCaptionAreas.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/UndoManager.h"
#include "support/TestSupport.h"

using captionfixture::CaptionFixture;
using clouddb::Value;

namespace {

// Stands for the overlay widget: counts the redraws the engine asks for.
class RedrawCounter : public QObject {
  Q_OBJECT
 public slots:
  // The engine side can know this test class just as a QObject, so the call has to arrive through
  // Qt's meta-object system. That is why update is declared a slot and the generated moc file is
  // included at the end.
  void update() { ++redraws; }

 public:
  // Runs on for the whole test and is not reset, so a check compares it with a reading taken
  // earlier.
  int redraws = 0;
};

// Each test starts with a stored file, a custom area of 0.1 insets and an empty undo stack. The
// changes go through the manager, and the results are read from three sides: the model, the
// counters of the engine and the store.
class OpenCaptionSettingsChangesTest : public ::testing::Test, public captiondisplaytest::DisplayFixture,
                                 public captionstoretest::StoredOpenCaptionFile {
 protected:
  void SetUp() override {
    // A fatal failure here ends SetUp and makes gtest skip the test body, which could do nothing
    // useful without the parsed file.
    ASSERT_TRUE(setUpOpenFile(state, *manager, QStringLiteral("openchanges")));
    file = fixture.file;
    manager->setOpenCaptionAreaOverlay(&overlay);
    // The file starts with a template, a custom area and its first page records stored.
    base = manager->openCaptionTemplate()->copy();
    // The insets of 0.1 are what the area test later expects back: 10 in the store for left and
    // bottom, and 0.1 from the manager after an undo.
    auto area = openCaptionArea::builtInAreaWithUUID(QBOpenCaptionArea::customUUID(), "Custom", 0.6, 0.1, 0.1, 0.1);
    // Set on the file itself and not through applyCaptionArea, so the starting area leaves no undo
    // step behind.
    file->setCaptionArea(area);
    // Saves the area just set, so that an undo which writes the settings back can be compared with
    // values that were really in the store.
    editing->persistCaptionSettingsForCurrentFile();
  }
  void TearDown() override { tearDownOpenFile(*manager); }

  // Reads what was written and not what the model holds, so a check through it fails when a change
  // stays in memory.
  Value stored(const QString& path) { return captionstoretest::storedValue(clock, *db, *memory, path); }
  // Only the open-caption branch of the settings. The maximum of lines lies one level higher,
  // beside "open", and is read through stored with its full path.
  Value storedOpen(const QString& key) { return stored("files/F/caption_settings/open/" + key); }
  // The uuids in page order serve as a fingerprint of the layout: the same list means the same
  // pages came back, while a new layout makes new pages. The file has two pages at first, and the
  // engine makes four of its twelve words.
  QStringList pageUUIDs() const {
    QStringList uuids;
    for (const QBCaptionPagePtr& page : *state.captionPages()) uuids << page->uuid();
    return uuids;
  }
  // The edit is made on a copy. Changed in place, the current template would already equal the new
  // one and the manager would find no difference to apply.
  QBOpenCaptionTemplatePtr changed(const std::function<void(QBOpenCaptionTemplate&)>& change) const {
    QBOpenCaptionTemplatePtr t = manager->openCaptionTemplate()->copy();
    change(*t);
    return t;
  }
  // Undo groups by event here, and a test runs many changes without returning to an event loop.
  // Closing the group after each apply keeps two changes from becoming one undo step.
  void apply(const std::function<void(QBOpenCaptionTemplate&)>& change, const QString& name = "Style") {
    manager->applyOpenCaptionTemplate(changed(change), name);
    undo.closeAutomaticGroup();
  }
  // A map by value, so a result kept from before a change stays as it was when the template is
  // edited or replaced.
  QVariantMap styleNow() const { return manager->openCaptionTemplate()->serializedDictionary(); }

  RedrawCounter overlay;
  QBOpenCaptionTemplatePtr base;
};

}  // namespace

// The tier says how much work a change costs: 0 draws again, 1 recomputes the timing and 2 lays
// the pages out. A value put in too low a tier would leave old timing or old pages on screen.
TEST(OpenTemplateApplyTier, OnlyLayoutValuesRelayAndOnlyTimingValuesRetime) {
  const QBOpenCaptionTemplatePtr base = std::make_shared<QBOpenCaptionTemplate>();
  struct Case {
    const char* name;
    // Prepares the starting point and is run on both sides, so that the change in "to" is the one
    // difference between them.
    std::function<void(QBOpenCaptionTemplate&)> from;
    std::function<void(QBOpenCaptionTemplate&)> to;
    int64_t tier;
  };
  const auto none = [](QBOpenCaptionTemplate&) {};
  // Highlighting shows that the tier depends on the values and not just on the property: 0 to 1
  // costs nothing but drawing, while 1 to 2 changes the timing. The fade link and the display type
  // are changed relative to their defaults, so these cases differ whatever the defaults are.
  const Case cases[] = {
      {"a colour", none, [](QBOpenCaptionTemplate& t) { t.setFaceColor(colorWith255sRGB(255, 0, 0, 1)); }, 0},
      {"the hold", none, [](QBOpenCaptionTemplate& t) { t.setHoldMs(t.holdMs() + 100); }, 1},
      {"highlighting 0 to 1", [](QBOpenCaptionTemplate& t) { t.setHighlightingType(0); },
       [](QBOpenCaptionTemplate& t) { t.setHighlightingType(1); }, 0},
      {"highlighting 1 to 2", [](QBOpenCaptionTemplate& t) { t.setHighlightingType(1); },
       [](QBOpenCaptionTemplate& t) { t.setHighlightingType(2); }, 1},
      {"the fade link", none, [](QBOpenCaptionTemplate& t) { t.setHideFadeLinked(!t.hideFadeLinked()); }, 1},
      {"the font", none, [](QBOpenCaptionTemplate& t) { t.setFontName("Some Other Font"); }, 2},
      {"the display type", none, [](QBOpenCaptionTemplate& t) { t.setDisplayType(t.displayType() + 1); }, 2},
      {"the name only", none, [](QBOpenCaptionTemplate& t) { t.setName("Renamed"); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh copies for every case, or the changes of earlier rows would add up and raise the tier
    // of later ones.
    QBOpenCaptionTemplatePtr from = base->copy(), to = base->copy();
    c.from(*from);
    c.from(*to);
    c.to(*to);
    EXPECT_EQ(QBCaptionsManager::openTemplateApplyTierFromTemplate(from, to), c.tier);
  }
  // With a template missing on either side there is nothing to compare, and the answer is the
  // highest tier, so that everything is computed again.
  EXPECT_EQ(QBCaptionsManager::openTemplateApplyTierFromTemplate(nullptr, base), 2);
  EXPECT_EQ(QBCaptionsManager::openTemplateApplyTierFromTemplate(base, nullptr), 2);

  // The same template: dictionary, uuid and name; an absent uuid counts as an empty one.
  QBOpenCaptionTemplatePtr named = base->copy();
  // The same change that has tier 0 in the table above still makes the templates different. A
  // rename therefore costs no layout but is not dropped as a repeat.
  named->setName("Mine");
  EXPECT_TRUE(QBCaptionsManager::isSameOpenCaptionTemplate(base, base->copy()));
  EXPECT_FALSE(QBCaptionsManager::isSameOpenCaptionTemplate(base, named));
  QBOpenCaptionTemplatePtr emptyUUID = base->copy();
  emptyUUID->setUuid(QStringLiteral(""));
  QBOpenCaptionTemplatePtr nullUUID = base->copy();
  nullUUID->setUuid(QString());
  EXPECT_TRUE(QBCaptionsManager::isSameOpenCaptionTemplate(emptyUUID, nullUUID));
  EXPECT_TRUE(QBCaptionsManager::isSameOpenCaptionTemplate(nullptr, nullptr));
  EXPECT_FALSE(QBCaptionsManager::isSameOpenCaptionTemplate(nullptr, base));
}

TEST_F(OpenCaptionSettingsChangesTest, EachTierDoesItsWorkAndItsUndoRestoresExactly) {
  const QStringList uuids = pageUUIDs();
  // Copies the pointers, not the pages. Comparing the lists later thus tells whether the very same
  // page objects are still in place.
  const std::vector<QBCaptionPagePtr> pagesBefore = *state.captionPages();
  const QVariantMap original = styleNow();

  // A colour: drawing only, no page snapshots in its undo.
  apply([](QBOpenCaptionTemplate& t) { t.setFaceColor(colorWith255sRGB(255, 0, 0, 1)); }, "Text Color");
  // The engine's counters run through the whole test, so the numbers expected further down are
  // totals since SetUp and not counts for one step.
  EXPECT_EQ(engine->layouts, 0);
  EXPECT_EQ(engine->timings, 0);
  EXPECT_GE(engine->invalidations, 1);
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Text Color"));
  EXPECT_EQ(storedOpen("style"), Value::fromVariant(styleNow()));
  undo.undo();
  EXPECT_EQ(styleNow(), original);
  EXPECT_EQ(storedOpen("style"), Value::fromVariant(original));
  EXPECT_EQ(*state.captionPages(), pagesBefore) << "restored without laying out or replacing pages";
  EXPECT_EQ(engine->layouts, 0);
  undo.redo();
  EXPECT_EQ(manager->openCaptionTemplate()->faceColor(), colorWith255sRGB(255, 0, 0, 1));
  // Takes the redone colour back again, so that the hold below starts from the original style and
  // its undo can be compared with it.
  undo.undo();

  // The hold: the timing again, no layout.
  apply([](QBOpenCaptionTemplate& t) { t.setHoldMs(t.holdMs() + 250); }, "Hold");
  // A new hold moves the page times but not the words on the pages, so the pages stay the same
  // objects.
  EXPECT_EQ(engine->timings, 1);
  EXPECT_EQ(engine->layouts, 0);
  EXPECT_EQ(*state.captionPages(), pagesBefore);
  undo.undo();
  EXPECT_EQ(engine->timings, 2) << "the undo retimes as well";
  EXPECT_EQ(styleNow(), original);

  // The font: every page laid out again; the undo puts the very pages back from their records.
  const QBCaptionPageSnapshots recordsBefore = editing->snapshotsForAllCaptionPages();
  apply([](QBOpenCaptionTemplate& t) { t.setFontName("Some Other Font"); }, "Font");
  EXPECT_EQ(engine->layouts, 1);
  // Twelve words in pages of three give four pages where the file had two.
  EXPECT_NE(pageUUIDs(), uuids) << "three-word pages now";
  undo.undo();
  // Laying out again would make pages with new uuids and lose what the old ones held, so the undo
  // has to work from the saved records.
  EXPECT_EQ(engine->layouts, 1) << "no layout on undo";
  EXPECT_EQ(pageUUIDs(), uuids);
  // Equal uuids alone would not show that the contents came back, so the full records are compared
  // as well.
  EXPECT_EQ(editing->snapshotsForAllCaptionPages(), recordsBefore);
  EXPECT_EQ(styleNow(), original);
  // The font change replaced these pages, so their records must be present in the store again
  // after the undo and not just in memory.
  for (const QString& uuid : uuids) EXPECT_FALSE(stored("transcripts/F/captions/pages/" + uuid).isNull()) << uuid.toStdString();
  undo.redo();
  EXPECT_EQ(manager->openCaptionTemplate()->fontName(), QStringLiteral("Some Other Font"));
  EXPECT_NE(pageUUIDs(), uuids);
  EXPECT_EQ(engine->layouts, 1) << "the redo puts the laid-out pages back from their records too";
}

// Being the same template decides about the undo step, while the drawing is refreshed either way.
TEST_F(OpenCaptionSettingsChangesTest, SameTemplateRegistersNothingButARenameDoes) {
  apply([](QBOpenCaptionTemplate&) {});
  EXPECT_FALSE(undo.canUndo());
  EXPECT_GE(engine->invalidations, 1) << "the bakes still go";
  apply([](QBOpenCaptionTemplate& t) { t.setName("Another Name"); }, "Rename");
  EXPECT_TRUE(undo.canUndo());
  EXPECT_EQ(engine->layouts, 0);
  // The name has a key of its own beside the style, so a rename has to reach this key too.
  EXPECT_EQ(stored("files/F/caption_settings/open/template_name"), Value(QStringLiteral("Another Name")));

  // A change previewed in place is measured and undone from the template before the preview.
  state.setOpenCaptionTemplateBeforePreview(manager->openCaptionTemplate()->copy());
  // Edits the current template directly, as a live preview does. From here on it already has the
  // new font, and comparing the applied template with it would find no change.
  manager->openCaptionTemplate()->setFontName("Previewed Font");
  state.setOpenCaptionTemplatePreviewPending(true);
  apply([](QBOpenCaptionTemplate& t) { t.setFontName("Previewed Font"); }, "Font");
  // The one layout proves that the comparison used the template captured before the preview: from
  // its font to "Previewed Font" is tier 2, while from the previewed template it would be no
  // change.
  EXPECT_EQ(engine->layouts, 1);
  // Both the flag and the capture must go with the apply. A capture left behind would become the
  // starting point of the next, unrelated change.
  EXPECT_FALSE(state.openCaptionTemplatePreviewPending());
  EXPECT_FALSE(state.openCaptionTemplateBeforePreview());
  undo.undo();
  EXPECT_NE(manager->openCaptionTemplate()->fontName(), QStringLiteral("Previewed Font"));
}

TEST_F(OpenCaptionSettingsChangesTest, AreaApplyComparesInsetsAndPresetAndKeepsTheLeftSafeArea) {
  const QBOpenCaptionAreaPtr start = manager->captionArea();
  // Less than 0.0001 on every side, same preset: no undo, no rebuild, but stored.
  QBOpenCaptionAreaPtr nudged = start->copy();
  // The left inset becomes 0.10009, a difference below the limit of 0.0001 at which areas count as
  // different.
  nudged->setLeftInset(start->leftInset() + 0.00009);
  const int redraws = overlay.redraws;
  manager->applyCaptionArea(nudged);
  EXPECT_FALSE(undo.canUndo());
  EXPECT_EQ(engine->layouts, 0);
  EXPECT_GT(overlay.redraws, redraws);
  // 0.10009 is 10.009 percent and is stored as 10, while the area in memory keeps the exact value
  // checked next.
  EXPECT_EQ(stored("files/F/caption_settings/open/caption_area/left"), Value(int64_t(10))) << "in whole percents";
  EXPECT_DOUBLE_EQ(manager->captionArea()->leftInset(), nudged->leftInset());

  // Equal insets under another preset (a saved user area): undo without page snapshots.
  QBOpenCaptionAreaPtr saved = manager->captionArea()->copy();
  // Only the preset and the name differ now. The text has the same room, so the change needs an
  // undo step but no layout.
  saved->setPresetUUID("user-area-1");
  saved->setName("Mine");
  const std::vector<QBCaptionPagePtr> pagesBefore = *state.captionPages();
  manager->applyCaptionArea(saved);
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Caption Area"));
  EXPECT_EQ(engine->layouts, 0);
  undo.undo();
  EXPECT_TRUE(manager->captionArea()->isCustom());
  EXPECT_EQ(*state.captionPages(), pagesBefore);

  // New insets: the pages are laid out, and the undo brings the same pages back.
  const QStringList uuids = pageUUIDs();
  QBOpenCaptionAreaPtr lower = manager->captionArea()->copy();
  // From 0.1 to 0.2 is far above the limit, so this is the first area change in the test that lays
  // the pages out.
  lower->setBottomInset(0.2);
  manager->applyCaptionArea(lower);
  EXPECT_EQ(engine->layouts, 1);
  EXPECT_EQ(stored("files/F/caption_settings/open/caption_area/bottom"), Value(int64_t(20)));
  undo.undo();
  EXPECT_EQ(pageUUIDs(), uuids);
  EXPECT_DOUBLE_EQ(manager->captionArea()->bottomInset(), 0.1);
  EXPECT_EQ(stored("files/F/caption_settings/open/caption_area/bottom"), Value(int64_t(10)));
  undo.redo();
  EXPECT_DOUBLE_EQ(manager->captionArea()->bottomInset(), 0.2);

  // Leaving a built-in area for a custom one keeps the built-in area's safe area.
  const QBOpenCaptionAreaPtr reels = openCaptionArea::builtInAreaWithUUID(openCaptionArea::kPortraitReelsShortsUUID);
  file->setCaptionArea(reels);
  // Starts from a value other than the built-in area's own, so the 1 expected below can come only
  // from the apply.
  file->setOpenCaptionSafeArea(0);
  const int64_t reelsSafe = openCaptionArea::safeAreaForBuiltInUUID(reels->presetUUID());
  // If the built-in safe area were 0 as well, the check below would pass without anything being
  // kept, so the test stops here in that case.
  ASSERT_EQ(reelsSafe, 1);
  QBOpenCaptionAreaPtr custom = reels->copy();
  // The insets stay equal and just the preset changes to custom. A custom area has no safe area of
  // its own to look up, so it is taken over from the area being left.
  custom->setPresetUUID(QBOpenCaptionArea::customUUID());
  manager->applyCaptionArea(custom);
  EXPECT_EQ(file->openCaptionSafeArea(), reelsSafe);
  EXPECT_EQ(manager->openCaptionSafeArea(), reelsSafe);
}

TEST_F(OpenCaptionSettingsChangesTest, LinesAndAlignmentsUndoAgainstTheStore) {
  const QStringList uuids = pageUUIDs();
  // The file starts with 2 lines. This setting decides how words are split into pages, so it needs
  // a layout, and its undo needs the old pages.
  manager->applyOpenCaptionMaxLinesPerPage(3);
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Max Lines"));
  EXPECT_EQ(stored("files/F/caption_settings/max_lines_per_page"), Value(int64_t(3)));
  EXPECT_EQ(engine->layouts, 1);
  undo.undo();
  EXPECT_EQ(file->captionSettings()->maxLinesPerPage(), 2);
  EXPECT_EQ(stored("files/F/caption_settings/max_lines_per_page"), Value(int64_t(2)));
  EXPECT_EQ(pageUUIDs(), uuids);
  manager->applyOpenCaptionMaxLinesPerPage(2);
  EXPECT_EQ(undo.undoActionName(), QString()) << "the same count does nothing";

  // The automatic vertical alignment resolves to bottom on a landscape viewer: choosing bottom
  // does nothing, choosing automatic always applies, and undo gives back the stored -1.
  ASSERT_EQ(file->openCaptionVerticalAlignment(), -1);
  // The file returns the stored choice, -1 for automatic, and the manager returns what it comes to
  // on this viewer, here 2 for bottom.
  ASSERT_EQ(manager->openCaptionVerticalAlignment(), 2);
  // Empties the stack so that canUndo below speaks about the alignment alone.
  undo.removeAllActions();
  manager->applyOpenCaptionVerticalAlignment(2);
  EXPECT_FALSE(undo.canUndo());
  manager->applyOpenCaptionVerticalAlignment(0);
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Vertical Alignment"));
  EXPECT_EQ(storedOpen("vertical_alignment"), Value(int64_t(0)));
  undo.undo();
  EXPECT_EQ(file->openCaptionVerticalAlignment(), -1);
  EXPECT_TRUE(storedOpen("vertical_alignment").isNull()) << "automatic is not written";
  undo.redo();
  EXPECT_EQ(file->openCaptionVerticalAlignment(), 0);
  // Going back to automatic is compared with the stored 0 and not with a resolved value, so it
  // applies.
  manager->applyOpenCaptionVerticalAlignment(-1);
  EXPECT_EQ(file->openCaptionVerticalAlignment(), -1);

  manager->applyOpenCaptionHorizontalAlignment(0);
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Horizontal Alignment"));
  EXPECT_EQ(storedOpen("horizontal_alignment"), Value(int64_t(0)));
  // The alignment goes back to 1 and its key disappears from the store, so a file without the key
  // reads as 1.
  undo.undo();
  EXPECT_EQ(file->openCaptionHorizontalAlignment(), 1);
  EXPECT_TRUE(storedOpen("horizontal_alignment").isNull());
  // Still the one layout from the maximum of lines at the top; its undo restored the pages without
  // another.
  EXPECT_EQ(engine->layouts, 1) << "alignments lay nothing out";
}

// The snapshots form a list with a cursor. A is at index 0 and B at index 1, and stepping depends
// on the cursor and on whether the current style still equals the snapshot there.
TEST_F(OpenCaptionSettingsChangesTest, SnapshotsStepTakeRecallAndBelongToOneFile) {
  const QBOpenCaptionTemplatePtr a = manager->openCaptionTemplate()->copy();
  manager->takeOpenCaptionSnapshot();
  apply([](QBOpenCaptionTemplate& t) { t.setFaceColor(colorWith255sRGB(0, 0, 255, 1)); });
  manager->takeOpenCaptionSnapshot();
  // The steps below use the indexes 0 and 1, so the test cannot go on with fewer entries.
  ASSERT_EQ(manager->openCaptionSnapshots().size(), 2u);
  EXPECT_EQ(manager->openCaptionSnapshotCursor(), 1);
  // Back from B itself gives A; forward gives nothing.
  EXPECT_EQ(manager->openCaptionSnapshotIndexForStep(-1), 0);
  EXPECT_EQ(manager->openCaptionSnapshotIndexForStep(1), QBCaptionsManager::kNoSnapshotIndex);
  // Back from a style changed since B returns to B first.
  apply([](QBOpenCaptionTemplate& t) { t.setFaceColor(colorWith255sRGB(0, 255, 0, 1)); });
  EXPECT_EQ(manager->openCaptionSnapshotIndexForStep(-1), 1);

  undo.removeAllActions();
  // A recall is a normal, undoable template change that also moves the cursor.
  manager->recallOpenCaptionSnapshotAtIndex(0);
  EXPECT_EQ(manager->openCaptionSnapshotCursor(), 0);
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Recall Snapshot"));
  EXPECT_EQ(styleNow(), a->serializedDictionary());
  EXPECT_EQ(manager->openCaptionSnapshotIndexForStep(-1), QBCaptionsManager::kNoSnapshotIndex);
  EXPECT_EQ(manager->openCaptionSnapshotIndexForStep(1), 1);
  // Recalling the style on screen registers nothing; a take equal to A moves the cursor there.
  undo.removeAllActions();
  manager->recallOpenCaptionSnapshotAtIndex(0);
  EXPECT_FALSE(undo.canUndo());
  // Index 2 is just past the end of the two entries. Both this and the no-index value must leave
  // the cursor and the style alone.
  manager->recallOpenCaptionSnapshotAtIndex(2);
  manager->recallOpenCaptionSnapshotAtIndex(QBCaptionsManager::kNoSnapshotIndex);
  EXPECT_EQ(manager->openCaptionSnapshotCursor(), 0);
  manager->recallOpenCaptionSnapshotAtIndex(1);
  // The style equals B, where the cursor already stands, so no third entry is added.
  manager->takeOpenCaptionSnapshot();
  EXPECT_EQ(manager->openCaptionSnapshotCursor(), 1);
  manager->recallOpenCaptionSnapshotAtIndex(0);
  manager->takeOpenCaptionSnapshot();
  EXPECT_EQ(manager->openCaptionSnapshots().size(), 2u);
  EXPECT_EQ(manager->openCaptionSnapshotCursor(), 0);

  manager->clearOpenCaptionSnapshots();
  EXPECT_TRUE(manager->openCaptionSnapshots().empty());
  EXPECT_EQ(manager->openCaptionSnapshotIndexForStep(-1), QBCaptionsManager::kNoSnapshotIndex);

  // Another file starts a fresh list.
  manager->takeOpenCaptionSnapshot();
  // The file object stays the same and only its uuid changes, so the list is tied to the uuid and
  // not to the object.
  file->setUuid("G");
  EXPECT_TRUE(manager->openCaptionSnapshots().empty());
  manager->takeOpenCaptionSnapshot();
  EXPECT_EQ(manager->openCaptionSnapshots().size(), 1u);
  EXPECT_EQ(manager->openCaptionSnapshotCursor(), 0);
}

TEST_F(OpenCaptionSettingsChangesTest, AViewingComputerChangesNothing) {
  // Set after the file was installed and stored, so whatever is refused below is refused because
  // of this flag.
  state.setIsViewingOnly(true);
  const QVariantMap style = styleNow();
  const QBOpenCaptionAreaPtr area = manager->captionArea();
  const std::vector<QBCaptionPagePtr> pagesBefore = *state.captionPages();
  apply([](QBOpenCaptionTemplate& t) { t.setFontName("Some Other Font"); });
  QBOpenCaptionAreaPtr lower = area->copy();
  lower->setBottomInset(0.3);
  manager->applyCaptionArea(lower);
  // The lines and alignments sent here all differ from the current 2, -1 and 1. A refusal can thus
  // not be mistaken for the rule that an equal value does nothing.
  manager->applyOpenCaptionMaxLinesPerPage(3);
  manager->applyOpenCaptionVerticalAlignment(0);
  manager->applyOpenCaptionHorizontalAlignment(2);
  // The restore takes all the settings at once and is tried on its own, since it must not become a
  // way round the refusal.
  manager->restoreOpenCaptionSettings(changed([](QBOpenCaptionTemplate& t) { t.setHoldMs(1); }), lower, 1, 0, 0,
                                      std::nullopt);
  EXPECT_EQ(styleNow(), style);
  // Compares pointers: the area must be the same object as before, not an equal copy put in its
  // place.
  EXPECT_EQ(manager->captionArea(), area);
  EXPECT_EQ(file->captionSettings()->maxLinesPerPage(), 2);
  EXPECT_EQ(file->openCaptionVerticalAlignment(), -1);
  EXPECT_EQ(file->openCaptionHorizontalAlignment(), 1);
  EXPECT_EQ(*state.captionPages(), pagesBefore);
  EXPECT_FALSE(undo.canUndo());
  EXPECT_EQ(engine->layouts, 0);
}

#include "OpenCaptionSettingsChangesTest.moc"
