// Caption pages that follow speaker changes: a new speaker mode, a renamed speaker (the overflow
// of a longer prefix absorbed into the machine-made pages of the range, hand work kept), a range
// hidden in captions, and the range relayout with its seam test; each against the in-memory store.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <limits>

#include "CaptionDisplayFixture.h"
#include "CaptionFixture.h"
#include "CaptionStoreFixture.h"
#include "RecordingCaptionEditingHost.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionPageStore.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/DatabaseReference.h"
#include "model/QBCaptionLine.h"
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

namespace {

using captionfixture::CaptionFixture;

// Host speaks words 0-13, Guest 14-19, Host again 20-23 (25 fps, 24 characters, 2 lines).
const char* kInterview = R"({
  "file": {"frame_rate": 25, "speaker_mode": "name"},
  "settings": {"max_characters_per_line": 24, "max_lines_per_page": 2, "min_gap_frames": 2,
               "shot_change_boundary_frames": 3, "min_caption_duration_seconds": 0.5,
               "max_caption_duration_seconds": 7, "max_characters_per_second": 25},
  "speakers": [{"uuid": "host", "name": "Host"}, {"uuid": "guest", "name": "Guest"}],
  "ranges": [{"speaker": "host", "start": 0}, {"speaker": "guest", "at_word": 14}, {"speaker": "host", "at_word": 20}],
  "words": [{"name": "Welcome", "start": 1000, "end": 1300}, "back", "to", "the", "show", "tonight.",
            "We", "have", "a", "very", "special", "guest", "with", "us.",
            {"name": "Thank", "pause_ms": 1500}, "you", "for", "having", "me", "here.",
            {"name": "Let's", "pause_ms": 1500}, "begin", "right", "away."]
})";

class CaptionSpeakerChangesTest : public ::testing::Test, public captiondisplaytest::DisplayFixture {
 protected:
  void SetUp() override {
    memory = std::make_shared<clouddb::MemoryStore>();
    db = captionstoretest::connectedDatabase(clock, memory, QStringLiteral("speakerchanges"));
    editing = std::make_unique<CaptionEditingController>(state, *manager);
    captionstoretest::wireCaptionEditing(state, undo, *db, *editing, window, *manager);
  }
  // Installs the file; without pages of its own the full build lays it out. Everything is saved.
  void load(const char* json) {
    QString error;
    std::optional<CaptionFixture> parsed = captionfixture::parseFixture(json, &error);
    ASSERT_TRUE(parsed) << error.toStdString();
    fixture = *parsed;
    fixture.file->setUuid("F");
    fixture.file->setFileMetadataRef(makeDatabaseReference(db->reference("files/F")));
    captionfixture::installFixture(state, fixture, manager->captionContext());
    file = fixture.file;
    manager->setFile(file);
    state.setCurrentMode(QBViewingModeCaptions);
    manager->prepareCaptionSourceWordsForLayout();
    if (fixture.pages.isEmpty()) manager->createAllCaptionPages();
    manager->applySpeakerNamesToLoadedCaptionPages();
    for (const QBCaptionPagePtr& page : pages()) page->calculateReadingSpeed();
    manager->recalculateCaptionStats();
    editing->pageStore().saveAllCaptionPages();
    ASSERT_TRUE(testsupport::advanceUntil(clock, [&] { return db->pendingWriteCount() == 0; }));
  }
  // What `change` writes to the store, in held writes.
  int writesOf(const std::function<void()>& change) {
    memory->holdWrites(true);
    change();
    const int held = memory->heldWriteCount();
    memory->holdWrites(false);
    memory->releaseWrites();
    return held;
  }
  QStringList firstLines() const {
    QStringList lines;
    for (const QBCaptionPagePtr& page : pages()) lines << page->assembledLines().value(0);
    return lines;
  }
  void TearDown() override {
    manager->setCaptionEditing(nullptr);
    editing.reset();
    db.reset();
  }

  const std::vector<QBCaptionPagePtr>& pages() const { return *state.captionPages(); }
  std::string dump() const {
    return captionfixture::dumpCaptionPages(QList<QBCaptionPagePtr>(pages().begin(), pages().end())).toStdString();
  }
  QBSpeakerPtr speaker(const QString& uuid) const {
    for (const QBSpeakerPtr& s : fixture.speakers)
      if (s->uuid() == uuid) return s;
    return nullptr;
  }

  VirtualClock clock;
  std::shared_ptr<clouddb::MemoryStore> memory;
  std::unique_ptr<clouddb::Database> db;
  UndoManager undo;
  RecordingCaptionEditingHost window;
  std::unique_ptr<CaptionEditingController> editing;
  CaptionFixture fixture;
};


// Host's first page is full under "Host: " and its second page is machine-made; Guest follows.
// Words start every 400 ms from 1000 (frame 25).
const char* kFullFirstPage = R"({
  "file": {"frame_rate": 25, "speaker_mode": "name"},
  "settings": {"max_characters_per_line": 24, "max_lines_per_page": 2, "min_gap_frames": 2,
               "shot_change_boundary_frames": 3, "min_caption_duration_seconds": 0.5,
               "max_caption_duration_seconds": 7, "max_characters_per_second": 25},
  "speakers": [{"uuid": "host", "name": "Host"}, {"uuid": "guest", "name": "Guest"}],
  "ranges": [{"speaker": "host", "start": 0}, {"speaker": "guest", "at_word": 15}],
  "words": [{"name": "Welcome", "start": 1000, "end": 1300}, "back", "to", "the", "show", "tonight", "and", "we",
            "have", "a", "special", "guest", "with", "us", "today.",
            {"name": "Thank", "pause_ms": 1500}, "you."],
  "pages": [{"uuid": "A", "lines": [[0, 2], [3, 7]], "start_frame": 25, "end_frame": 98},
            {"uuid": "B", "lines": [[8, 11], [12, 14]], "start_frame": 105, "end_frame": 173},
            {"uuid": "C", "lines": [[15, 16]], "start_frame": 215, "end_frame": 250}]
})";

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
