// Caption pages that follow speaker changes: a new speaker mode, a renamed speaker (the overflow
// of a longer prefix absorbed into the machine-made pages of the range, hand work kept), a range
// hidden in captions, and the range relayout with its seam test; each against the in-memory store.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <limits>

#include "CaptionDisplayFixture.h"
#include "CaptionFixture.h"
#include "CaptionSpeakerFixture.h"
#include "CaptionStoreFixture.h"
#include "RecordingCaptionEditingHost.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionPageStore.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/DatabaseReference.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "state/AppState.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "transcript/SpeakersController.h"

namespace {

using captionfixture::CaptionFixture;

using captionspeakertest::kInterview;

using CaptionSpeakerChangesTest = captionspeakertest::SpeakerCaptionsFixture;


using captionspeakertest::kFullFirstPage;

}  // namespace

TEST_F(CaptionSpeakerChangesTest, AModeChangeRelaysOutOnlyWhatChangesLength) {
  load(kInterview);
  const std::vector<QBCaptionPagePtr> built = pages();

  // One character shorter on every prefixed page: the first pages are laid out again in place.
  file->setCaptionsSpeakerMode("hyphen");
  ASSERT_TRUE(manager->relayoutCaptionPagesForSpeakerModeChangeFromMode("name", "hyphen"));
  const std::vector<QBCaptionPagePtr> hyphen = pages();
  file->setCaptionsSpeakerMode("hyphenNoSpace");
  EXPECT_TRUE(manager->relayoutCaptionPagesForSpeakerModeChangeFromMode("hyphen", "hyphenNoSpace"));
  EXPECT_EQ(pages(), hyphen) << "no page was re-derived";
  for (const QString& line : QStringList{firstLines()[0], firstLines()[2], firstLines()[3]})
    EXPECT_TRUE(line.startsWith("-") && !line.startsWith("- ")) << line.toStdString();
  EXPECT_FALSE(firstLines()[1].startsWith("-"));

  // Same lengths: nothing is laid out or written.
  file->setCaptionsSpeakerMode("name");
  manager->relayoutCaptionPagesForSpeakerModeChangeFromMode("hyphenNoSpace", "name");
  const std::string named = dump();
  file->setCaptionsSpeakerMode("nameUpper");
  bool changed = true;
  EXPECT_EQ(writesOf([&] { changed = manager->relayoutCaptionPagesForSpeakerModeChangeFromMode("name", "nameUpper"); }),
            0);
  EXPECT_FALSE(changed);
  EXPECT_EQ(dump(), named);
}

TEST_F(CaptionSpeakerChangesTest, ALongerNameIsAbsorbedIntoTheMachineMadePagesOfTheRange) {
  struct Case {
    const char* name;
    uint64_t manualA, manualB;
    bool lineStartOnB;
    bool absorbsB;   // B's words were laid out again with A's
    bool keepsA;     // A was not re-derived at all
  };
  const Case cases[] = {
      {"machine-made pages", 0, 0, false, true, false},
      {"a hand-set start on the next page stops the chain", 0, QBManualTimingAdjustmentStart, false, false, false},
      {"a hand-set line start on the next page stops the chain", 0, 0, true, false, false},
      {"a first page with a hand-set end is never re-derived", QBManualTimingAdjustmentEnd, 0, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    load(kFullFirstPage);
    const QBCaptionPagePtr a = pages()[0], b = pages()[1], guest = pages()[2];
    a->setManualTimingAdjustments(c.manualA);
    b->setManualTimingAdjustments(c.manualB);
    if (c.lineStartOnB) b->setManualLineStartUUIDs({fixture.words[12]->uuid()});
    const QString bLines = b->assembledLines().join('|');
    const QBSpeakerPtr host = speaker("host");
    manager->observeSpeaker(host);

    ASSERT_TRUE(manager->prepareCaptionPageRestoreForRenamedSpeaker(host, "Moderator"));
    host->setName("Moderator");
    manager->speakerNameDidChange(host, "Host");
    EXPECT_EQ(pages()[0], a) << "the relayout waits for the next turn";
    clock.advance(0);

    EXPECT_TRUE(pages()[0]->assembledLines().value(0).startsWith("Moderator: "));
    EXPECT_EQ(pages().back(), guest);
    if (c.keepsA) {
      EXPECT_EQ(pages()[0], a);
      EXPECT_EQ(pages()[1], b);
      EXPECT_NE(a->issueCategories() & QBCaptionIssueCategoryTooManyLines, 0u) << "left for the user to fix";
      continue;
    }
    EXPECT_NE(pages()[0], a);
    if (c.absorbsB) {
      EXPECT_EQ(std::find(pages().begin(), pages().end(), b), pages().end());
      ASSERT_EQ(pages().size(), 3u);
    } else {
      EXPECT_NE(std::find(pages().begin(), pages().end(), b), pages().end());
      EXPECT_EQ(b->assembledLines().join('|'), bLines);
    }
    // Every page fits again, and every word is on the page that shows it.
    for (const QBCaptionPagePtr& page : pages()) {
      EXPECT_EQ(page->issueCategories() & (QBCaptionIssueCategoryLineLength | QBCaptionIssueCategoryTooManyLines), 0u)
          << page->assembledLines().join('|').toStdString();
      for (const QBWordPtr& word : page->words()) EXPECT_EQ(word->captionPage(), page);
    }
    EXPECT_GE(pages()[1]->startFrame(), pages()[0]->endFrame());
  }
}

TEST_F(CaptionSpeakerChangesTest, ARenameHandsItsSnapshotsToTheUndoOnlyWhenThePrefixLengthChanges) {
  load(kFullFirstPage);
  std::vector<std::tuple<QBSpeakerPtr, QString, QBCaptionPageSnapshots>> registered;
  manager->setRenamedSpeakerRestoreRegistrar(
      [&](const QBSpeakerPtr& s, const QString& old, const QBCaptionPageSnapshots& before) {
        registered.emplace_back(s, old, before);
      });
  const QBCaptionPageSnapshots before = editing->snapshotsForAllCaptionPages();
  const QBSpeakerPtr host = speaker("host");
  const QBSpeakerPtr guest = speaker("guest");
  manager->observeSpeaker(host);
  manager->observeSpeaker(guest);

  // The same length: no snapshot, no undo of the engine's.
  EXPECT_FALSE(manager->prepareCaptionPageRestoreForRenamedSpeaker(host, "Anne"));
  EXPECT_FALSE(manager->pendingRenameCaptionPagesBefore());

  // Hidden in captions: nothing kept and nothing laid out.
  guest->setHideInCaptions(true);
  manager->applySpeakerNamesToLoadedCaptionPages();
  const std::string hidden = dump();
  EXPECT_FALSE(manager->prepareCaptionPageRestoreForRenamedSpeaker(guest, "Distinguished Guest"));
  guest->setName("Distinguished Guest");
  manager->speakerNameDidChange(guest, "Guest");
  clock.advance(0);
  EXPECT_EQ(dump(), hidden);
  EXPECT_TRUE(registered.empty());

  // A longer name: the pages before go to the registrar with the old name, once.
  ASSERT_TRUE(manager->prepareCaptionPageRestoreForRenamedSpeaker(host, "Moderator"));
  host->setName("Moderator");
  manager->speakerNameDidChange(host, "Host");
  clock.advance(0);
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(std::get<0>(registered[0]), host);
  EXPECT_EQ(std::get<1>(registered[0]), QStringLiteral("Host"));
  EXPECT_EQ(std::get<2>(registered[0]), before);
  EXPECT_FALSE(manager->pendingRenameCaptionPagesBefore());

  // A speaker no longer watched is not followed; forgetting one twice, or null, is harmless.
  manager->unobserveSpeaker(host);
  manager->unobserveSpeaker(host);
  manager->unobserveSpeaker(nullptr);
  manager->observeSpeaker(nullptr);
  const std::string renamed = dump();
  host->setName("Host");
  manager->speakerNameDidChange(host, "Moderator");
  clock.advance(0);
  EXPECT_EQ(dump(), renamed);
  EXPECT_FALSE(manager->isObservingSpeaker(host));
}

// The rename as the speakers panel makes it, with the real engine: a longer prefix lays pages out
// again on the next turn, and the one undo step then gives back the name and every page (the pages
// the relayout made go) in one update of the pages node; redo leads forward again.
TEST_F(CaptionSpeakerChangesTest, ARenameThatMovesPagesIsUndoneWithThePages) {
  load(kFullFirstPage);
  SpeakersController speakers(state, undo, *manager);
  const QBSpeakerPtr host = speaker("host");
  manager->observeSpeaker(host);
  const std::string before = dump();
  const clouddb::Value pagesBefore = storedPages();

  speakers.editSpeakerNameFinish(host, "Distinguished Moderator");
  EXPECT_FALSE(undo.canUndo()) << "the engine registers the undo after its relayout";
  clock.advance(0);
  ASSERT_TRUE(undo.canUndo());
  EXPECT_EQ(undo.undoActionName(), "Edit Speaker Name");
  const std::string after = dump();
  ASSERT_NE(after, before);
  EXPECT_NE(QString::fromStdString(after).count("DISTINGUISHED MODERATOR:") +
                QString::fromStdString(after).count("Distinguished Moderator:"),
            0);
  const clouddb::Value pagesAfter = storedPages();

  for (int round = 0; round < 2; ++round) {
    // The name and one update of the pages node.
    EXPECT_EQ(writesOf([&] { undo.undo(); }), 2);
    clock.advance(0);
    EXPECT_EQ(host->name(), "Host");
    EXPECT_EQ(dump(), before) << "no relayout for the restored name";
    EXPECT_EQ(storedPages(), pagesBefore);
    EXPECT_EQ(stored("transcripts/F/speakers/host/name"), clouddb::Value("Host"));
    EXPECT_TRUE(manager->isObservingSpeaker(host));
    for (const QBCaptionPagePtr& page : pages())
      for (const QBWordPtr& word : page->words()) EXPECT_EQ(word->captionPage(), page);

    EXPECT_EQ(writesOf([&] { undo.redo(); }), 2);
    clock.advance(0);
    EXPECT_EQ(host->name(), "Distinguished Moderator");
    EXPECT_EQ(dump(), after);
    EXPECT_EQ(storedPages(), pagesAfter);
    EXPECT_EQ(undo.undoActionName(), "Edit Speaker Name");
  }

  // The same length: the simple undo, which runs the rename again.
  speakers.editSpeakerNameFinish(host, "Distinguished Moderatos");
  EXPECT_TRUE(undo.canUndo());
  clock.advance(0);
  undo.undo();
  clock.advance(0);
  EXPECT_EQ(host->name(), "Distinguished Moderator");
  EXPECT_EQ(dump(), after);
}

TEST_F(CaptionSpeakerChangesTest, WithoutPrefixesOnlyAPageAcrossASeamIsLaidOutAgain) {
  load(kInterview);
  file->setCaptionsSpeakerMode("none");
  manager->applySpeakerNamesToLoadedCaptionPages();
  const std::string plain = dump();
  const QBSpeakerRangePtr guestRange = fixture.ranges[1];

  // Hiding a range's name changes no page.
  guestRange->setHideInCaptions(true);
  bool changed = true;
  EXPECT_EQ(writesOf([&] { changed = manager->relayoutCaptionPagesForSpeakerRange(guestRange, true); }), 0);
  EXPECT_FALSE(changed);
  EXPECT_EQ(dump(), plain);
  // Nor does a range change that leaves every page within one range.
  EXPECT_FALSE(manager->captionPageStraddlesSpeakerSeamForWords(manager->captionRangeWordsForSpeakerRange(guestRange)));
  EXPECT_FALSE(manager->relayoutCaptionPagesForSpeakerRange(guestRange));
  EXPECT_EQ(dump(), plain);

  // The guest range now starts inside Host's second page ("guest with us."): that page spans a
  // seam, and the relayout splits it there.
  guestRange->setStart(fixture.words[11]->start());
  const std::vector<QBWordPtr> moved = manager->captionRangeWordsForSpeakerRange(guestRange);
  ASSERT_EQ(moved.front(), fixture.words[11]);
  EXPECT_TRUE(manager->captionPageStraddlesSpeakerSeamForWords(moved));
  EXPECT_TRUE(manager->captionPageStraddlesSpeakerSeamForWords({fixture.words[6]}));
  EXPECT_FALSE(manager->captionPageStraddlesSpeakerSeamForWords({fixture.words[0], fixture.words[20]}));
  EXPECT_TRUE(manager->relayoutCaptionPagesForSpeakerRange(guestRange));
  EXPECT_FALSE(manager->captionPageStraddlesSpeakerSeamForWords(moved));
  EXPECT_NE(fixture.words[10]->captionPage(), fixture.words[11]->captionPage());
}

TEST_F(CaptionSpeakerChangesTest, ARangeRelayoutNeedsARangeWithWordsInCaptionsMode) {
  load(kInterview);
  const std::string built = dump();
  EXPECT_FALSE(manager->relayoutCaptionPagesForSpeakerRange(nullptr));
  // A range past the last word holds no words.
  auto empty = std::make_shared<QBSpeakerRange>();
  empty->setSpeaker(speaker("guest"));
  empty->setStart(60000);
  EXPECT_TRUE(manager->captionRangeWordsForSpeakerRange(empty).empty());
  EXPECT_FALSE(manager->relayoutCaptionPagesForSpeakerRange(empty));
  state.setCurrentMode(QBViewingModeTranscript);
  fixture.ranges[1]->setSpeaker(speaker("host"));
  EXPECT_FALSE(manager->relayoutCaptionPagesForSpeakerRange(fixture.ranges[1]));
  EXPECT_EQ(dump(), built);
  // Back in captions mode Guest's range, now Host's, shows Host's prefix on its first page.
  state.setCurrentMode(QBViewingModeCaptions);
  EXPECT_TRUE(manager->relayoutCaptionPagesForSpeakerRange(fixture.ranges[1]));
  EXPECT_EQ(firstLines()[2].left(6), QStringLiteral("Host: "));
}

TEST_F(CaptionSpeakerChangesTest, AnchorsAreTheRangeWordsOnItsFirstShownPage) {
  load(kFullFirstPage);
  const std::vector<QBWordPtr> words(fixture.words.begin(), fixture.words.begin() + 15);
  EXPECT_EQ(manager->firstCaptionPageForRangeWords(words), pages()[0]);
  EXPECT_EQ(manager->firstPageAnchorWordsForRangeWords(words), std::vector<QBWordPtr>(words.begin(), words.begin() + 8));
  // An overridden word is passed over; so is a page that left the page list.
  words[0]->setIsOverridden(true);
  const std::vector<QBWordPtr> tail(words.begin() + 8, words.end());
  EXPECT_EQ(manager->firstCaptionPageForRangeWords({words[0], words[9]}), pages()[1]);
  state.setCaptionPages(std::vector<QBCaptionPagePtr>{pages()[0], pages()[2]});
  EXPECT_EQ(manager->firstCaptionPageForRangeWords(tail), nullptr);
  EXPECT_EQ(manager->firstPageAnchorWordsForRangeWords(tail), tail);
  // Hand provenance.
  EXPECT_TRUE(manager->captionPageCarriesHandProvenance(nullptr));
  EXPECT_FALSE(manager->captionPageCarriesHandProvenance(pages()[0]));
  pages()[0]->setManualLineStartUUIDs({words[3]->uuid()});
  EXPECT_TRUE(manager->captionPageCarriesHandProvenance(pages()[0]));
  EXPECT_TRUE(manager->captionPageCarriesHandProvenance(page(0, 10, {"[Music]"})));
}

TEST_F(CaptionSpeakerChangesTest, HidingARangeWithPrefixesLaysOutOnlyItsFirstPage) {
  load(kInterview);
  const std::vector<QBCaptionPagePtr> before = pages();
  const QBSpeakerRangePtr guestRange = fixture.ranges[1];
  const QStringList linesBefore = firstLines();

  guestRange->setHideInCaptions(true);
  EXPECT_TRUE(manager->relayoutCaptionPagesForSpeakerRange(guestRange, true));
  EXPECT_EQ(pages(), before) << "a shorter prefix needs no other page";
  EXPECT_EQ(firstLines()[2], QStringLiteral("Thank you for having me"));
  for (int i : {0, 1, 3}) EXPECT_EQ(firstLines()[i], linesBefore[i]) << i;

  // Shown again: the prefix comes back, and the page still fits.
  guestRange->setHideInCaptions(false);
  EXPECT_TRUE(manager->relayoutCaptionPagesForSpeakerRange(guestRange, true));
  EXPECT_EQ(firstLines()[2], linesBefore[2]);
  EXPECT_EQ(pages()[2]->issueCategories() & (QBCaptionIssueCategoryLineLength | QBCaptionIssueCategoryTooManyLines), 0u);
}

// Guest's whole turn covered by a custom page: the pages the engine made for it give way to
// "[Crosstalk]", whose override lists Guest's words.
static QBCaptionPagePtr coverGuestTurnWithCustomPage(AppState& state, const CaptionFixture& fixture,
                                                     const QBCaptionContextPtr& context) {
  std::vector<QBCaptionPagePtr> kept, covered;
  for (const QBCaptionPagePtr& page : *state.captionPages()) {
    const QBWordPtr first = page->firstWord();
    const bool guest = first && fixture.words.indexOf(first) >= 14 && fixture.words.indexOf(first) <= 19;
    (guest ? covered : kept).push_back(page);
  }
  auto custom = std::make_shared<QBCaptionPage>(context);
  custom->setUuid(QStringLiteral("crosstalk"));
  auto line = std::make_shared<QBCaptionLine>(context);
  line->setCustomText(QBStyledText(QStringLiteral("[Crosstalk]")));
  custom->setCaptionLines({line});
  custom->setStartFrame(covered.front()->startFrame());
  custom->setEndFrame(covered.back()->endFrame());
  auto wordsOverride = std::make_shared<QBCaptionWordsOverride>();
  wordsOverride->setOverriddenWords(fixture.words.mid(14, 6));
  wordsOverride->setCaptionPages({custom});
  custom->setWordsOverride(wordsOverride);
  for (const QBWordPtr& word : fixture.words.mid(14, 6)) {
    word->setIsOverridden(true);
    word->setCaptionPage(nullptr);
  }
  kept.push_back(custom);
  std::sort(kept.begin(), kept.end(), [](const QBCaptionPagePtr& a, const QBCaptionPagePtr& b) {
    return a->startFrame() < b->startFrame();
  });
  state.setCaptionWordsOverrides(std::vector<QBCaptionWordsOverridePtr>{wordsOverride});
  state.setCaptionPages(kept);
  return custom;
}

TEST_F(CaptionSpeakerChangesTest, ACustomPageOverARangeTakesItsNameWithoutALayout) {
  load(kInterview);
  const QBCaptionPagePtr custom = coverGuestTurnWithCustomPage(state, fixture, manager->captionContext());
  manager->applySpeakerNamesToLoadedCaptionPages();
  ASSERT_EQ(custom->assembledLines(), QStringList{QStringLiteral("Guest: [Crosstalk]")});
  const std::vector<QBCaptionPagePtr> before = pages();
  const std::string laidOut = dump();

  // Hidden, the range's words are all overridden: nothing is laid out, yet the custom page drops
  // the name; shown again it takes it back. Either way the relayout reports no new layout.
  const QBSpeakerRangePtr guestRange = fixture.ranges[1];
  for (bool hidden : {true, false}) {
    guestRange->setHideInCaptions(hidden);
    EXPECT_FALSE(manager->relayoutCaptionPagesForSpeakerRange(guestRange, false)) << hidden;
    EXPECT_EQ(pages(), before) << hidden;
    EXPECT_EQ(custom->assembledLines(),
              QStringList{hidden ? QStringLiteral("[Crosstalk]") : QStringLiteral("Guest: [Crosstalk]")});
  }
  EXPECT_EQ(dump(), laidOut);

  // A page with no words of its own gives the overflow absorption nothing to lay out: the pages
  // stay as they are and the log says so.
  testsupport::LogCapture log;
  EXPECT_FALSE(manager->rederiveCaptionPagesAbsorbingPrefixOverflowFromPage(custom, {}));
  EXPECT_EQ(pages(), before);
  EXPECT_TRUE(log.contains(QStringLiteral("no layout from")));
}

TEST_F(CaptionSpeakerChangesTest, TheRangesOfOneOperationAreLaidOutInOnePassAndOneWrite) {
  // Guest now starts at "guest" (word 11) and Host's last turn at "right" (word 22): three ranges
  // changed, given out of order and one twice, as a merge or a move hands them over.
  load(kInterview);
  const QBSpeakerRangePtr host = fixture.ranges[0], guest = fixture.ranges[1], hostAgain = fixture.ranges[2];
  guest->setStart(fixture.words[11]->start());
  hostAgain->setStart(fixture.words[22]->start());
  QSignalSpy redrawn(editing.get(), &CaptionEditingController::timelineItemsReloadRequested);
  bool changed = false;
  EXPECT_EQ(writesOf([&] { changed = manager->relayoutCaptionPagesForSpeakerRanges({hostAgain, guest, host, guest}); }), 1);
  EXPECT_TRUE(changed);
  // Every page holds the words of one range, in order, each word on one page, and the names follow.
  for (const QBSpeakerRangePtr& range : {host, guest, hostAgain})
    EXPECT_FALSE(manager->captionPageStraddlesSpeakerSeamForWords(manager->captionRangeWordsForSpeakerRange(range)));
  QList<QBWordPtr> shown;
  for (const QBCaptionPagePtr& page : pages()) shown += page->words();
  EXPECT_EQ(shown, fixture.words) << dump();
  const QStringList lines = firstLines();
  EXPECT_EQ(lines.filter(QStringLiteral("Guest: guest")).size(), 1) << dump();
  EXPECT_EQ(lines.filter(QStringLiteral("Host: right")).size(), 1) << dump();
  EXPECT_EQ(lines.filter(QStringLiteral("Host: ")).size(), 2) << dump();
  EXPECT_EQ(redrawn.count(), 1) << "the display follows once";
}
