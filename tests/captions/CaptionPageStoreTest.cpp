// The caption page store on the in-memory database: what each saver writes, node for node; the
// view-only guard and refused writes; page snapshots, the registration of their restore and the
// restores themselves, record for record, through undo and redo.

#include "CaptionFixture.h"
#include "RecordingCaptionEditingHost.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionPageStore.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/DatabaseReference.h"
#include "cloud/TranscriptRecords.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBFile.h"
#include "model/QBOpenCaptionArea.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"
#include "opencaptions/OpenCaptionAreas.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/clouddb/SqliteStore.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "state/AppState.h"
#include "state/SaveFailures.h"
#include "support/FullDisk.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "support/StoreValuePrinting.h"

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using clouddb::Value;
namespace tr = transcriptrecords;

using testsupport::json;

class RecordingSaveFailureHost : public SaveFailureHost {
 public:
  void openSaveFailedAlert(const QString& message, const QString& informative, std::function<void()>) override {
    alerts << message + " / " + informative;
  }
  void updateSaveFailedAlert(const QString&, const QString&) override {}
  QStringList alerts;
};

class CaptionPageStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    memory_ = std::make_shared<clouddb::MemoryStore>();
    db_ = std::make_unique<clouddb::Database>(memory_, QStringLiteral("pagestore"));
    db_->setPrincipal(clouddb::Principal::service());
    const clouddb::Reference root = db_->rootReference();
    ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return db_->isConnected(); }));
    ad_.setTranscriptsMetadataRef(db_->reference("transcripts"));
    ad_.setFilesMetadataRef(db_->reference("files"));
    ad_.setUndoManager(&undo_);
    undo_.setGroupsByEvent(false);
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath("defaults.ini"));
    captions_ = std::make_unique<QBCaptionsManager>(ad_, *defaults_);
    store_ = std::make_unique<CaptionPageStore>(ad_, *captions_);
    store_->setHost(&host_);

    file_ = std::make_shared<QBFile>();
    file_->setUuid("F");
    file_->setFileMetadataRef(makeDatabaseReference(db_->reference("files/F")));
    file_->setVideoFrameDuration(MediaTime::make(1, 25));
    file_->setHasVideo(true);
    auto settings = std::make_shared<QBCaptionSettings>();
    settings->setMaxCharactersPerLine(42);
    settings->setMaxLinesPerPage(2);
    file_->setCaptionSettings(settings);
    ad_.setCurrentFile(file_);
    captions_->setFile(file_);
    WordList words;
    for (int i = 0; i < 10; ++i) {
      auto w = std::make_shared<QBWord>();
      w->setUuid(QStringLiteral("w%1").arg(i));
      w->setName(QStringLiteral("word%1").arg(i));
      w->setStart(1000 * i);
      w->setEnd(1000 * i + 800);
      words.push_back(w);
    }
    ad_.setWords(words);
    captions_->updateNameCaptionForWords(words);
  }

  void TearDown() override {
    store_.reset();
    db_.reset();
  }

  QBWordPtr w(int i) const { return ad_.words()->at(size_t(i)); }

  // A page whose lines hold the words of the given indexes; its lines are "<uuid>-0", "<uuid>-1" ...
  QBCaptionPagePtr page(const QString& uuid, qint64 start, qint64 end, const QList<QList<int>>& lines) {
    auto p = std::make_shared<QBCaptionPage>(captions_->captionContext());
    p->setUuid(uuid);
    p->setStartFrame(start);
    p->setEndFrame(end);
    p->setPosition(QBCaptionPositionBottomCenter);
    for (const QList<int>& indexes : lines) {
      auto l = std::make_shared<QBCaptionLine>(captions_->captionContext());
      l->setUuid(QStringLiteral("%1-%2").arg(uuid).arg(p->captionLines().size()));
      for (int i : indexes) {
        l->words().append(w(i));
        w(i)->setCaptionPage(p);
      }
      p->captionLines().append(l);
    }
    return p;
  }

  void setPages(std::vector<QBCaptionPagePtr> pages) { ad_.setCaptionPages(std::move(pages)); }

  // Every live page's record, as a snapshot would take it.
  QBCaptionPageSnapshots records() { return store_->snapshotsForAllCaptionPages(); }
  QStringList pageOrder() const {
    QStringList uuids;
    for (const QBCaptionPagePtr& p : *ad_.captionPages()) uuids << p->uuid();
    return uuids;
  }

  // Runs the clock until the store has acknowledged every write.
  void settle() {
    ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return db_->pendingWriteCount() == 0; }));
    clock_.advance(0);
  }
  // The node as the store holds it, in its read form.
  Value stored(const QString& path) {
    settle();
    const clouddb::Path at = path.split('/');
    return clouddb::Snapshot({}, at, memory_->valueAt(at)).value();
  }
  void put(const QString& path, const Value& value) { memory_->setValueAt(path.split('/'), value); }
  Value storedPages() { return stored("transcripts/F/captions/pages"); }
  static Value asValue(const QBCaptionPageSnapshots& snapshots) {
    Value::Object object;
    for (auto it = snapshots.cbegin(); it != snapshots.cend(); ++it) object.emplace(it.key(), it.value());
    return Value(std::move(object));
  }

  VirtualClock clock_;
  QTemporaryDir dir_;
  std::shared_ptr<clouddb::MemoryStore> memory_;
  std::unique_ptr<clouddb::Database> db_;
  AppState ad_;
  UndoManager undo_;
  std::unique_ptr<UserDefaults> defaults_;
  std::unique_ptr<QBCaptionsManager> captions_;
  std::unique_ptr<CaptionPageStore> store_;
  RecordingCaptionEditingHost host_;
  QBFilePtr file_;
};

// --- Saving ---

TEST_F(CaptionPageStoreTest, SavingAllPagesReplacesTheNodeAndRecordsTheTypeAndFrameDuration) {
  put("transcripts/F/captions/pages/stale", json(R"({"start_frame": 1, "end_frame": 2, "position": 1})"));
  setPages({page("A", 10, 40, {{0, 1}, {2}}), page("B", 50, 70, {{3}})});
  store_->saveAllCaptionPages();
  EXPECT_EQ(storedPages(), json(R"({
      "A": {"start_frame": 10, "end_frame": 40, "position": 1,
            "lines": {"A-0": {"order": 0, "word_uuids": {"w0": 0, "w1": 1}}, "A-1": {"order": 1, "word_uuids": {"w2": 0}}}},
      "B": {"start_frame": 50, "end_frame": 70, "position": 1,
            "lines": {"B-0": {"order": 0, "word_uuids": {"w3": 0}}}}})"));
  EXPECT_EQ(file_->captionType(), "closed");
  EXPECT_EQ(file_->captionFrameDuration(), MediaTime::make(1, 25));
  // The type, the frame duration, and no `updated` stamp.
  EXPECT_EQ(stored("files/F"), Value(Value::Object{{"caption_type", Value("closed")},
                                                   {"caption_frame_duration", Value(qbtime::convertToStringTime(MediaTime::make(1, 25)))}}));
  EXPECT_EQ(host_.calls, (QStringList{"wordAttributeButtons", "refreshBadge", "lyricsPopUp"}));

  // An open-caption file keeps its type.
  file_->setCaptionType("open");
  store_->saveAllCaptionPages();
  EXPECT_EQ(stored("files/F/caption_type"), Value("open"));
}

TEST_F(CaptionPageStoreTest, NoPageListWritesNothingAndAnEmptyOneOnlyRemovesTheNode) {
  struct Case {
    const char* name;
    std::optional<std::vector<QBCaptionPagePtr>> pages;
    bool nodeRemains;
  };
  const std::vector<Case> cases = {{"no list", std::nullopt, true}, {"empty list", std::vector<QBCaptionPagePtr>{}, false}};
  for (const Case& c : cases) {
    put("transcripts/F/captions/pages/old", json(R"({"start_frame": 1, "end_frame": 2, "position": 1})"));
    put("files/F", Value());
    host_.calls.clear();
    ad_.setCaptionPages(c.pages);
    store_->saveAllCaptionPages();
    EXPECT_EQ(storedPages().isNull(), !c.nodeRemains) << c.name;
    EXPECT_TRUE(stored("files/F").isNull()) << c.name;  // no type, no frame duration
    EXPECT_TRUE(file_->captionType().isEmpty()) << c.name;
    EXPECT_TRUE(host_.calls.isEmpty()) << c.name;
  }
}

TEST_F(CaptionPageStoreTest, DiffSavesSendOneUpdateOfWhatTheyNameAndNothingForNothing) {
  const QBCaptionPagePtr a = page("A", 10, 40, {{0}}), b = page("B", 50, 60, {{1}}), c = page("C", 70, 80, {{2}});
  const QBCaptionPagePtr nameless = page("", 90, 95, {{3}});
  setPages({a, b, c});
  store_->saveAllCaptionPages();
  settle();

  memory_->holdWrites(true);
  store_->saveCaptionPagesRemovingPages({}, {});
  store_->saveUpdatedCaptionPages({});
  store_->saveCaptionPageChanges({}, {}, {});
  // A removed page without uuid has nothing stored to remove.
  store_->saveCaptionPagesRemovingPages({nameless}, {});
  EXPECT_EQ(memory_->heldWriteCount(), 0);

  // A removed, C both removed and added, a new page added, B updated: one write.
  b->setEndFrame(66);
  const QBCaptionPagePtr d = page("D", 100, 120, {{4, 5}});
  store_->saveCaptionPageChanges({a, c}, {c, d}, {b});
  EXPECT_EQ(memory_->heldWriteCount(), 1);
  memory_->holdWrites(false);
  memory_->releaseWrites();
  const Value pages = storedPages();
  EXPECT_TRUE(pages.child("A").isNull());
  EXPECT_EQ(pages.child("B").child("end_frame"), Value(66));
  EXPECT_FALSE(pages.child("C").isNull());
  EXPECT_EQ(pages.child("D"), tr::serializedDataForCaptionPage(*d));
  EXPECT_TRUE(stored("files/F/updated").isNull());
}

// The relayout after word edits: a page whose only word was deleted goes, the page of a retyped
// word is written again, the page between them is not written, and all of it in one update.
TEST_F(CaptionPageStoreTest, ARelayoutAfterWordEditsWritesItsPagesInOneUpdate) {
  CaptionEditingController editing(ad_, *captions_);
  editing.setHost(&host_);
  captions_->setCaptionEditing(&editing);
  const QBCaptionPagePtr a = page("A", 0, 45, {{0, 1}}), b = page("B", 50, 70, {{2}}), c = page("C", 75, 120, {{3, 4}});
  setPages({a, b, c});
  store_->saveAllCaptionPages();
  const Value before = storedPages();

  std::vector<QBWordPtr> words = *ad_.words();
  const QBWordPtr gone = w(2);
  gone->setDeleted(true);
  std::erase(words, gone);
  ad_.setWords(words);
  w(3)->setName("wordthree");
  memory_->holdWrites(true);
  EXPECT_TRUE(captions_->relayoutCaptionPagesForEditedWords({gone, w(3)}));
  EXPECT_EQ(memory_->heldWriteCount(), 1);
  memory_->holdWrites(false);
  memory_->releaseWrites();
  const Value pages = storedPages();
  EXPECT_TRUE(pages.child("B").isNull());
  EXPECT_EQ(pages.child("A"), before.child("A"));
  EXPECT_EQ(pages.child("C"), tr::serializedDataForCaptionPage(*c));
  EXPECT_EQ(pageOrder(), (QStringList{"A", "C"}));
  captions_->setCaptionEditing(nullptr);
}

TEST_F(CaptionPageStoreTest, CaptionSettingsForClosedAndOpenCaptions) {
  auto openTemplate = std::make_shared<QBOpenCaptionTemplate>();
  openTemplate->setUuid("T1");
  openTemplate->setName("Bold Lower Third");
  file_->setOpenCaptionSettings(openTemplate);
  auto area = std::make_shared<QBOpenCaptionArea>();
  const Value limits = json(R"({"max_characters_per_line": 42, "max_lines_per_page": 2, "min_gap_frames": 0,
                                "shot_change_boundary_frames": 0, "min_caption_duration_seconds": 0.0,
                                "max_caption_duration_seconds": 0.0, "target_hold_seconds_after_speech_end": 0.0,
                                "max_characters_per_second": 0, "max_words_per_minute": 0,
                                "cps_includes_spaces_and_punctuation": false})");
  // The store keeps a whole double as an integer: numbers are compared by their JSON text.
  const auto storedText = [&](const QString& path) { return stored(path).debugText(); };
  const auto withOpen = [&](const Value& open) {
    Value record = limits;
    record.editObject().insert_or_assign("open", open);
    return record;
  };

  // Closed captions: the limits alone; a template uuid left from open captions is removed.
  put("files/F/caption_template_uuid", Value("OLD"));
  file_->setCaptionType("closed");
  store_->persistCaptionSettingsForCurrentFile();
  EXPECT_EQ(storedText("files/F/caption_settings"), limits.debugText());
  EXPECT_TRUE(stored("files/F/caption_template_uuid").isNull());

  // Open captions with the default alignments and safe area: the style, the name and the area.
  file_->setCaptionType("open");
  file_->setCaptionArea(area);
  store_->persistCaptionSettingsForCurrentFile();
  EXPECT_EQ(storedText("files/F/caption_settings"),
            withOpen(Value(Value::Object{{"style", Value::fromVariant(openTemplate->serializedDictionary())},
                                         {"template_name", Value("Bold Lower Third")},
                                         {"caption_area", Value::fromVariant(openCaptionArea::serializedDictionary(*area))}}))
                .debugText());
  EXPECT_EQ(file_->captionTemplateUUID(), "T1");
  EXPECT_EQ(stored("files/F/caption_template_uuid"), Value("T1"));

  // Chosen alignments are written; no area, no name.
  openTemplate->setName(QString());
  file_->setCaptionArea(nullptr);
  file_->setOpenCaptionVerticalAlignment(2);
  file_->setOpenCaptionHorizontalAlignment(0);
  file_->setOpenCaptionSafeArea(1);
  store_->persistCaptionSettingsForCurrentFile();
  EXPECT_EQ(storedText("files/F/caption_settings"),
            withOpen(Value(Value::Object{{"style", Value::fromVariant(openTemplate->serializedDictionary())},
                                         {"vertical_alignment", Value(2)},
                                         {"horizontal_alignment", Value(0)},
                                         {"safe_area", Value(1)}}))
                .debugText());

  // Without settings nothing is written.
  put("files/F", Value());
  file_->setCaptionSettings(nullptr);
  store_->persistCaptionSettingsForCurrentFile();
  EXPECT_TRUE(stored("files/F").isNull());
}

TEST_F(CaptionPageStoreTest, TheFrameDurationIsWrittenOnceTheVideoIsKnownAndNeverReplaced) {
  file_->setVideoFrameDuration(MediaTime::invalid());
  setPages({page("A", 10, 40, {{0}})});
  store_->saveAllCaptionPages();
  EXPECT_TRUE(stored("files/F/caption_frame_duration").isNull());
  EXPECT_FALSE(file_->captionFrameDuration().isValid());

  // The playback set-up learns the video's frame duration.
  file_->setVideoFrameDuration(MediaTime::make(1001, 30000));
  store_->saveCaptionFrameDurationIfMissing();
  const Value written(qbtime::convertToStringTime(MediaTime::make(1001, 30000)));
  EXPECT_EQ(stored("files/F/caption_frame_duration"), written);

  // Another set-up (a relinked file of another rate) leaves it alone, in memory and stored.
  file_->setVideoFrameDuration(MediaTime::make(1, 25));
  store_->saveCaptionFrameDurationIfMissing();
  store_->saveAllCaptionPages();
  EXPECT_EQ(file_->captionFrameDuration(), MediaTime::make(1001, 30000));
  EXPECT_EQ(stored("files/F/caption_frame_duration"), written);
}

TEST_F(CaptionPageStoreTest, FrameDurationNeedsACaptionTypeAndPresentMedia) {
  struct Case {
    const char* name;
    QString type;
    bool missingMedia;
  };
  for (const Case& c : std::vector<Case>{{"no caption type", QString(), false}, {"missing media", "closed", true}}) {
    file_->setCaptionType(c.type);
    file_->setHasMissingMediaFiles(c.missingMedia);
    store_->saveCaptionFrameDurationIfMissing();
    EXPECT_FALSE(file_->captionFrameDuration().isValid()) << c.name;
    EXPECT_TRUE(stored("files/F").isNull()) << c.name;
  }
}

// A computer that only views the file writes none of it; what the pages count in is still set in
// memory, so the view shows the pages at the right times.
TEST_F(CaptionPageStoreTest, AViewOnlyFileWritesNothingAndSaysSo) {
  const QBCaptionPagePtr a = page("A", 10, 40, {{0}});
  setPages({a});
  auto o = std::make_shared<QBCaptionWordsOverride>();
  o->setUuid("O");
  ad_.setIsViewingOnly(true);
  file_->setCaptionType("closed");
  const std::vector<std::pair<const char*, std::function<void()>>> savers = {
      {"frame duration", [&] { store_->saveCaptionFrameDurationIfMissing(); }},
      {"all pages", [&] { store_->saveAllCaptionPages(); }},
      {"removed and added", [&] { store_->saveCaptionPagesRemovingPages({a}, {a}); }},
      {"updated", [&] { store_->saveUpdatedCaptionPages({a}); }},
      {"settings", [&] { store_->persistCaptionSettingsForCurrentFile(); }},
      {"override", [&] { store_->saveCaptionWordsOverride(o); }},
  };
  for (const auto& [name, save] : savers) {
    testsupport::LogCapture log;
    memory_->holdWrites(true);
    save();
    EXPECT_EQ(memory_->heldWriteCount(), 0) << name;
    EXPECT_TRUE(log.contains(QStringLiteral("not written: the file is view-only"))) << name;
    memory_->holdWrites(false);
  }
  EXPECT_EQ(file_->captionFrameDuration(), MediaTime::make(1, 25));
  EXPECT_TRUE(stored("files/F").isNull());
  EXPECT_TRUE(storedPages().isNull());

  // The player is set up before this computer knows it may edit: once it may, the frame duration
  // taken while viewing is written, and only then.
  store_->writeCaptionFrameDurationKeptWhileViewing();
  EXPECT_TRUE(stored("files/F").isNull());
  ad_.setIsViewingOnly(false);
  store_->writeCaptionFrameDurationKeptWhileViewing();
  EXPECT_EQ(stored("files/F/caption_frame_duration"), Value(qbtime::convertToStringTime(MediaTime::make(1, 25))));
  put("files/F", Value());
  store_->writeCaptionFrameDurationKeptWhileViewing();
  EXPECT_TRUE(stored("files/F").isNull());
}

TEST_F(CaptionPageStoreTest, AWriteTheDatabaseRefusesReachesTheSaveFailureAlert) {
  SaveFailures failures;
  RecordingSaveFailureHost alerts;
  failures.setHost(&alerts);
  ad_.setSaveFailures(&failures);
  const QBCaptionPagePtr a = page("A", 10, 40, {{0}});
  setPages({a});
  memory_->failNextWrite(clouddb::Error(clouddb::Error::Code::WriteFailed, "disk full"));
  store_->saveUpdatedCaptionPages({a});
  settle();
  ASSERT_EQ(alerts.alerts.size(), 1);
  EXPECT_TRUE(storedPages().isNull());
  ad_.setSaveFailures(nullptr);
}

TEST_F(CaptionPageStoreTest, AnOverrideRecordIsSetWhole) {
  auto o = std::make_shared<QBCaptionWordsOverride>();
  o->setUuid("O");
  o->setOverriddenWords({w(3), w(4)});
  o->setCaptionPages({page("P", 75, 100, {})});
  put("transcripts/F/captions/words_overrides/O", json(R"({"overridden_word_uuids": {"w9": 0}, "stale": true})"));
  store_->saveCaptionWordsOverride(o);
  EXPECT_EQ(stored("transcripts/F/captions/words_overrides/O"),
            json(R"({"overridden_word_uuids": {"w3": 0, "w4": 1}, "page_uuids": {"P": 0}})"));
}

// --- Removing ---

// What leaving captions mode removes: the captions node and the seven caption keys of the file
// record, one removal each, and nothing else of the file. A computer that only views removes
// nothing and says so; without a file, or a place to remove from, nothing is sent.
TEST_F(CaptionPageStoreTest, RemovingCaptionDataTakesTheCaptionsNodeAndTheSevenKeysOnly) {
  auto unplaced = std::make_shared<QBFile>();
  struct Case {
    const char* name;
    std::function<void()> arrange;
    QBFilePtr file;
    bool removed;
    int writes;
  };
  const Case cases[] = {
      {"editable", [] {}, file_, true, 8},
      {"view-only", [&] { ad_.setIsViewingOnly(true); }, file_, false, 0},
      {"no file", [] {}, nullptr, false, 0},
      {"no record and no uuid", [] {}, unplaced, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ad_.setIsViewingOnly(false);
    put("files/F", json(R"({"name": "Interview", "caption_settings": {"max_characters_per_line": 42},
                            "caption_words_mode": "verbatim", "caption_template_uuid": "T1",
                            "caption_speaker_mode": "name", "caption_lyrics_format": "double",
                            "caption_type": "closed", "caption_frame_duration": "1/25s"})"));
    put("transcripts/F", json(R"({"words": {"w0": {"name": "word0"}},
                                  "captions": {"pages": {"A": {"start_frame": 1}}, "words_overrides": {"O": {}}}})"));
    const Value filesBefore = stored("files/F");
    const Value transcriptBefore = stored("transcripts/F");
    c.arrange();
    testsupport::LogCapture log;
    memory_->holdWrites(true);
    EXPECT_EQ(store_->removeCaptionData(c.file), c.removed);
    EXPECT_EQ(memory_->heldWriteCount(), c.writes);
    memory_->holdWrites(false);
    memory_->releaseWrites();
    if (c.removed) {
      EXPECT_EQ(stored("files/F"), json(R"({"name": "Interview"})"));
      EXPECT_EQ(stored("transcripts/F"), json(R"({"words": {"w0": {"name": "word0"}}})"));
    } else {
      EXPECT_EQ(stored("files/F"), filesBefore);
      EXPECT_EQ(stored("transcripts/F"), transcriptBefore);
    }
    EXPECT_EQ(log.contains(QStringLiteral("caption data of file F not removed: the file can only be viewed")),
              std::string(c.name) == "view-only");
  }
  EXPECT_EQ(CaptionPageStore::fileCaptionKeys(),
            (QStringList{"caption_settings", "caption_words_mode", "caption_template_uuid", "caption_speaker_mode",
                         "caption_lyrics_format", "caption_type", "caption_frame_duration"}));
}

// A removal the database refuses (a full disk under the file store) is told in the save-failed
// alert, as every refused change of the user's is, and the data stays.
TEST(CaptionPageStoreRemoval, ARefusedRemovalReachesTheSaveFailedAlert) {
  testsupport::FullDisk::install();  // before the store's connections open
  QTemporaryDir dir;
  const QString path = dir.filePath("store.sqlite");
  auto sqlite = std::make_shared<clouddb::SqliteStore>(path);
  sqlite->setValueAt({"files", "F"}, json(R"({"caption_type": "closed", "caption_words_mode": "verbatim"})"));
  sqlite->setValueAt({"transcripts", "F", "captions", "pages", "p0"}, json(R"({"start_frame": 0})"));
  clouddb::Database db(sqlite, QStringLiteral("removal"));
  db.setPrincipal(clouddb::Principal::service());
  AppState state;
  SaveFailures failures;
  RecordingSaveFailureHost alert;
  failures.setHost(&alert);
  state.setSaveFailures(&failures);
  state.setTranscriptsMetadataRef(db.reference("transcripts"));
  auto file = std::make_shared<QBFile>();
  file->setUuid("F");
  file->setFileMetadataRef(makeDatabaseReference(db.reference("files/F")));
  UserDefaults defaults(dir.filePath("defaults.ini"));
  QBCaptionsManager captions(state, defaults);
  CaptionPageStore store(state, captions);
  ASSERT_TRUE(testsupport::waitUntil([&] { return db.isConnected(); }));

  {
    const testsupport::FullDiskScope full(path);
    ASSERT_TRUE(store.removeCaptionData(file));
    // The removal is several writes: every one of them is answered before the disk has room again.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !alert.alerts.isEmpty() && db.pendingWriteCount() == 0; }));
  }
  EXPECT_TRUE(alert.alerts.front().contains("The disk is full."));
  EXPECT_EQ(sqlite->valueAt({"files", "F", "caption_type"}), Value("closed"));
  EXPECT_FALSE(sqlite->valueAt({"transcripts", "F", "captions", "pages", "p0"}).isNull());
}

// --- Snapshots and undo ---

// An edit that changes pages close to some pages snapshots only those: the window of `reach`
// places either side, pages without a uuid left out. A page it writes outside the window is
// compared with the record the store had for it before the edit's write, a page it adds is to be
// deleted again, and a page it removes is to be recreated: the restore is the one a snapshot of
// every page would give.
TEST_F(CaptionPageStoreTest, AnEditSnapshotAroundItsPagesRestoresLikeASnapshotOfEveryPage) {
  std::vector<QBCaptionPagePtr> pages;
  for (int i = 0; i < 9; ++i) pages.push_back(page(QStringLiteral("P%1").arg(i), 10 * i, 10 * i + 8, {{i}}));
  setPages(pages);
  store_->saveAllCaptionPages();
  settle();

  const QBCaptionPageSnapshots around = store_->snapshotsForCaptionPagesAround({pages[4]}, 1);
  EXPECT_EQ(around.size(), 3);
  EXPECT_TRUE(around.contains("P3") && around.contains("P4") && around.contains("P5"));
  const QBCaptionPageSnapshots edges = store_->snapshotsForCaptionPagesAround({pages[0], pages[8]}, 2);
  EXPECT_EQ(edges.size(), 6) << "the window stops at the ends of the list";

  const QBCaptionPageSnapshots whole = records();
  std::vector<const QBCaptionPage*> listedBefore;
  for (const QBCaptionPagePtr& p : pages) listedBefore.push_back(p.get());
  store_->beginCollectingWrittenPages();
  // In the window P4 changes and P5 goes; outside it P8 changes; a new page comes.
  pages[4]->setEndFrame(47);
  pages[8]->setEndFrame(89);
  const QBCaptionPagePtr added = page("N", 52, 58, {{9}});
  std::vector<QBCaptionPagePtr> now = pages;
  now.erase(now.begin() + 5);
  now.insert(now.begin() + 5, added);
  setPages(now);
  store_->saveCaptionPageChanges({pages[5]}, {added}, {pages[4], pages[8]});
  const std::vector<QBCaptionPagePtr> written = *store_->takeWrittenPages();

  const CaptionPageRestore windowed = store_->captionPageRestoreSince(around, written, listedBefore);
  const CaptionPageRestore full = store_->captionPageRestoreSince(whole);
  EXPECT_EQ(asValue(windowed.records), asValue(full.records));
  QStringList changed(windowed.records.keyBegin(), windowed.records.keyEnd());
  changed.sort();
  EXPECT_EQ(changed, (QStringList{"P4", "P5", "P8"}));
  EXPECT_EQ(windowed.records.value("P8"), whole.value("P8"));
  EXPECT_EQ(windowed.deletePageUUIDs, full.deletePageUUIDs);
  EXPECT_EQ(windowed.deletePageUUIDs, QStringList{"N"});
  EXPECT_EQ(windowed.recreatePageUUIDs, full.recreatePageUUIDs);
  EXPECT_EQ(windowed.recreatePageUUIDs, QStringList{"P5"});
}

TEST_F(CaptionPageStoreTest, AnEditThatChangesNoPageRegistersNothing) {
  setPages({page("A", 10, 40, {{0, 1}}), page("B", 50, 60, {{2}})});
  const QBCaptionPageSnapshots before = records();
  {
    const UndoGroup group(&undo_, "Edit Words");
    // Changed and changed back: the records are equal again.
    ad_.captionPages()->at(0)->setEndFrame(45);
    ad_.captionPages()->at(0)->setEndFrame(40);
    store_->registerCaptionPageRestoreWithPagesBefore(before, -1, "Edit Words", true);
  }
  EXPECT_FALSE(undo_.canUndo());
}

TEST_F(CaptionPageStoreTest, RegistrationGoesIntoTheCallersGroupWithoutNamingIt) {
  setPages({page("A", 10, 40, {{0, 1}})});
  const QBCaptionPageSnapshots before = records();
  undo_.beginUndoGrouping();
  ad_.captionPages()->at(0)->setEndFrame(45);
  store_->registerCaptionPageRestoreWithPagesBefore(before, -1, "Retime", true);
  undo_.registerUndo([] {});  // the edit's own inverse, in the same step
  undo_.endUndoGrouping();
  EXPECT_EQ(undo_.undoCount(), 1u);
  EXPECT_TRUE(undo_.undoActionName().isEmpty());
  EXPECT_EQ(records().value("A").child("end_frame"), Value(45));
  undo_.undo();
  EXPECT_EQ(records().value("A").child("end_frame"), Value(40));
}

// Split A into A and a new page N: undo puts A back and deletes N; redo splits again with N under
// its old uuid; a second undo deletes it again. The store follows each step.
TEST_F(CaptionPageStoreTest, ASplitIsUndoneRedoneAndUndoneAgainRecordForRecord) {
  setPages({page("A", 10, 80, {{0, 1}, {2, 3}}), page("B", 100, 120, {{4}})});
  store_->saveAllCaptionPages();
  const QBCaptionPageSnapshots before = records();
  {
    const UndoGroup group(&undo_, "Split Caption");
    const QBCaptionPagePtr a = ad_.captionPages()->at(0);
    const QBCaptionPagePtr n = page("N", 45, 80, {{2, 3}});
    a->captionLines().removeLast();
    a->setEndFrame(43);
    std::vector<QBCaptionPagePtr> pages = *ad_.captionPages();
    pages.insert(pages.begin() + 1, n);
    setPages(pages);
    store_->saveCaptionPageChanges({}, {n}, {a});
    store_->registerCaptionPageRestoreWithPagesBefore(before, 1500, "Split Caption", true);
  }
  const QBCaptionPageSnapshots after = records();
  ASSERT_NE(asValue(after), asValue(before));
  EXPECT_EQ(storedPages(), asValue(after));
  const QBCaptionPagePtr splitOff = ad_.captionPages()->at(1);

  host_.calls.clear();
  undo_.undo();
  EXPECT_EQ(asValue(records()), asValue(before));
  EXPECT_EQ(pageOrder(), (QStringList{"A", "B"}));
  EXPECT_EQ(storedPages(), asValue(before));
  EXPECT_EQ(w(2)->captionPage(), ad_.captionPages()->at(0));
  EXPECT_EQ(host_.calls, (QStringList{"seek 1500", "reloadCaptionsDisplay", "refreshCaptionButtons"}));
  EXPECT_EQ(undo_.redoActionName(), "Split Caption");

  undo_.redo();
  EXPECT_EQ(asValue(records()), asValue(after));
  EXPECT_EQ(pageOrder(), (QStringList{"A", "N", "B"}));
  EXPECT_NE(ad_.captionPages()->at(1), splitOff);  // a new page under the old uuid
  EXPECT_EQ(w(3)->captionPage(), ad_.captionPages()->at(1));
  EXPECT_EQ(storedPages(), asValue(after));
  EXPECT_EQ(undo_.undoActionName(), "Split Caption");

  undo_.undo();
  EXPECT_EQ(asValue(records()), asValue(before));
  EXPECT_EQ(storedPages(), asValue(before));
  EXPECT_TRUE(undo_.canRedo());
}

// Merge B into A: undo restores A and recreates B, unless a live page holds one of B's words by
// then; A is restored either way, and redo still works.
TEST_F(CaptionPageStoreTest, UndoingAMergeRecreatesThePageUnlessItsWordsAreHeld) {
  for (const bool held : {false, true}) {
    undo_.removeAllActions();
    setPages({page("A", 10, 40, {{0}}), page("B", 50, 70, {{1, 2}}), page("C", 100, 130, {{3}})});
    const QBCaptionPageSnapshots before = records();
    {
      const UndoGroup group(&undo_, "Merge Captions");
      const QBCaptionPagePtr a = ad_.captionPages()->at(0);
      const QBCaptionPagePtr b = ad_.captionPages()->at(1);
      for (const QBWordPtr& word : b->words()) {
        a->captionLines()[0]->words().append(word);
        word->setCaptionPage(a);
      }
      a->setEndFrame(70);
      setPages({a, ad_.captionPages()->at(2)});
      store_->saveCaptionPagesRemovingPages({b}, {});
      store_->saveUpdatedCaptionPages({a});
      store_->registerCaptionPageRestoreWithPagesBefore(before, -1, "Merge Captions", true);
    }
    const QBCaptionPageSnapshots merged = records();
    if (held) {
      // Meanwhile w2 went to C (without an undo step of its own).
      const QBCaptionPagePtr c = ad_.captionPages()->at(1);
      c->captionLines()[0]->words().prepend(w(2));
      w(2)->setCaptionPage(c);
    }
    host_.calls.clear();
    undo_.undo();
    EXPECT_EQ(records().value("A"), before.value("A")) << held;
    EXPECT_EQ(pageOrder(), held ? QStringList({"A", "C"}) : QStringList({"A", "B", "C"})) << held;
    EXPECT_EQ(storedPages().child("B").isNull(), held) << held;
    EXPECT_FALSE(host_.calls.contains("seek -1")) << held;  // no seek for an invalid time
    if (!held) EXPECT_EQ(asValue(records()), asValue(before));

    // Redo merges again; the page that was not recreated is passed over.
    undo_.redo();
    EXPECT_EQ(records().value("A"), merged.value("A")) << held;
    EXPECT_EQ(pageOrder(), (QStringList{"A", "C"})) << held;
    EXPECT_TRUE(storedPages().child("B").isNull()) << held;
  }
}

TEST_F(CaptionPageStoreTest, WithoutTheReverseFlagTheRestoreRegistersNothingButNamesTheStep) {
  setPages({page("A", 10, 40, {{0, 1}})});
  const QBCaptionPageSnapshots before = records();
  {
    const UndoGroup group(&undo_, "Edit Words");
    ad_.captionPages()->at(0)->setEndFrame(45);
    store_->registerCaptionPageRestoreWithPagesBefore(before, -1, "Edit Words", false);
  }
  undo_.undo();
  EXPECT_EQ(records().value("A").child("end_frame"), Value(40));
  EXPECT_FALSE(undo_.canRedo());

  // Run by an edit of its own, outside undo: nothing registered, the step named all the same.
  {
    const UndoGroup group(&undo_, "Something");
    undo_.registerUndo([] {});
  }
  store_->restoreCaptionPagesFromSnapshots({{"A", records().value("A")}}, {}, {}, -1, "Move Line", false);
  EXPECT_EQ(undo_.undoCount(), 1u);
  EXPECT_EQ(undo_.undoActionName(), "Move Line");
}

TEST_F(CaptionPageStoreTest, APageRestoreSeeksOnlyToAValidTime) {
  struct Case {
    qint64 seek;
    bool seeks;
  };
  for (const Case& c : std::vector<Case>{{-1, false}, {0, true}, {2500, true}}) {
    setPages({page("A", 10, 40, {{0}})});
    host_.calls.clear();
    store_->restoreCaptionPagesFromSnapshots({{"A", records().value("A")}}, {}, {}, c.seek, "Nudge", false);
    EXPECT_EQ(host_.calls.contains(QStringLiteral("seek %1").arg(c.seek)), c.seeks) << c.seek;
    EXPECT_EQ(host_.calls.filter("seek").size(), c.seeks ? 1 : 0) << c.seek;
  }
}

// An override over w3 and w4 with two custom pages is removed, the freed words laid out on a word
// page; undo gives back the override with its uuid, its words in order and its pages, and redraws
// the words' rows; redo removes it again. The override restore always seeks.
TEST_F(CaptionPageStoreTest, AnOverrideRemovedAndUndoneComesBackWithItsWordsAndPages) {
  auto custom = [&](const QString& uuid, qint64 start, qint64 end, const QString& text) {
    QBCaptionPagePtr p = page(uuid, start, end, {{}});
    p->captionLines()[0]->setCustomText(QBStyledText(text, {{0, text.size(), false, true}}));
    return p;
  };
  const QBCaptionPagePtr a = page("A", 0, 60, {{0, 1, 2}});
  const QBCaptionPagePtr p1 = custom("P1", 75, 90, "Sung");
  const QBCaptionPagePtr p2 = custom("P2", 90, 110, "loud");
  const QBCaptionPagePtr c = page("C", 125, 140, {{5}});
  auto o = std::make_shared<QBCaptionWordsOverride>();
  o->setUuid("O1");
  o->setOverriddenWords({w(3), w(4)});
  o->setCaptionPages({p1, p2});
  for (const QBWordPtr& word : o->overriddenWords()) word->setIsOverridden(true);
  p1->setWordsOverride(o);
  p2->setWordsOverride(o);
  setPages({a, p1, p2, c});
  ad_.setCaptionWordsOverrides(std::vector<QBCaptionWordsOverridePtr>{o});
  store_->saveAllCaptionPages();
  store_->saveCaptionWordsOverride(o);
  const QBCaptionPageSnapshots withOverride = records();

  // The removal, as its operation runs it: the freed words go to a new page N.
  const Value freed = json(R"({"start_frame": 75, "end_frame": 110, "position": 1,
                               "lines": {"N-0": {"order": 0, "word_uuids": {"w3": 0, "w4": 1}}}})");
  {
    const UndoGroup group(&undo_, "Remove Override");
    store_->restoreCaptionPagesAndOverrideFromSnapshots({{"N", freed}}, {"P1", "P2"}, {"N"}, "O1", Value(), 3000,
                                                        "Remove Override");
  }
  EXPECT_EQ(pageOrder(), (QStringList{"A", "N", "C"}));
  EXPECT_TRUE(ad_.captionWordsOverrides()->empty());
  EXPECT_FALSE(w(3)->isOverridden());
  EXPECT_EQ(w(3)->captionPage(), ad_.captionPages()->at(1));
  EXPECT_FALSE(p1->wordsOverride());
  EXPECT_TRUE(stored("transcripts/F/captions/words_overrides/O1").isNull());
  const QBCaptionPageSnapshots removed = records();
  EXPECT_EQ(storedPages(), asValue(removed));

  host_.calls.clear();
  undo_.undo();
  EXPECT_EQ(asValue(records()), asValue(withOverride));
  EXPECT_EQ(storedPages(), asValue(withOverride));
  ASSERT_EQ(ad_.captionWordsOverrides()->size(), 1u);
  const QBCaptionWordsOverridePtr back = ad_.captionWordsOverrides()->front();
  EXPECT_NE(back, o);
  EXPECT_EQ(back->uuid(), "O1");
  EXPECT_EQ(back->overriddenWords(), (QList<QBWordPtr>{w(3), w(4)}));
  ASSERT_EQ(back->captionPages().size(), 2);
  EXPECT_EQ(back->captionPages()[0]->uuid(), "P1");
  EXPECT_EQ(back->captionPages()[1]->uuid(), "P2");
  EXPECT_EQ(back->captionPages()[0]->wordsOverride(), back);
  EXPECT_TRUE(w(3)->isOverridden());
  EXPECT_FALSE(w(3)->captionPage());
  EXPECT_EQ(stored("transcripts/F/captions/words_overrides/O1"),
            json(R"({"overridden_word_uuids": {"w3": 0, "w4": 1}, "page_uuids": {"P1": 0, "P2": 1}})"));
  EXPECT_EQ(host_.calls, (QStringList{"seek 3000", "reloadCaptionsDisplay", "rows w3,w4", "overrideControls",
                                      "speakerRangeChangesAllowed"}));
  EXPECT_EQ(undo_.redoActionName(), "Remove Override");

  undo_.redo();
  EXPECT_EQ(asValue(records()), asValue(removed));
  EXPECT_TRUE(ad_.captionWordsOverrides()->empty());
  EXPECT_FALSE(w(4)->isOverridden());
  EXPECT_TRUE(stored("transcripts/F/captions/words_overrides/O1").isNull());
  undo_.undo();
  EXPECT_EQ(ad_.captionWordsOverrides()->front()->uuid(), "O1");
}

TEST_F(CaptionPageStoreTest, TheOverrideRestoreSeeksEvenToAnInvalidTime) {
  setPages({page("A", 10, 40, {{0}})});
  {
    const UndoGroup group(&undo_, "Edit Override");
    store_->restoreCaptionPagesAndOverrideFromSnapshots({}, {}, {}, "none", Value(), -1, "Edit Override");
  }
  EXPECT_TRUE(host_.calls.contains("seek -1"));
  // An override uuid that matches nothing removes nothing and records nothing to re-create.
  host_.calls.clear();
  undo_.undo();
  EXPECT_TRUE(host_.calls.contains("rows "));
  EXPECT_FALSE(ad_.captionWordsOverrides().has_value());
}

TEST_F(CaptionPageStoreTest, ReplacingAllPagesOrdersThemByStartAndSavesAndRegistersNothing) {
  const QBCaptionPagePtr old = page("OLD", 0, 10, {{0}});
  setPages({old});
  const QBCaptionPageSnapshots snapshots{
      {"late", json(R"({"start_frame": 90, "end_frame": 99, "lines": {"l": {"order": 0, "word_uuids": {"w2": 0}}}})")},
      {"early", json(R"({"start_frame": 5, "end_frame": 20, "lines": {"l": {"order": 0, "word_uuids": {"w1": 0}}}})")},
      {"middle", json(R"({"start_frame": 30, "end_frame": 40, "lines": {"l": {"order": 0, "word_uuids": {"w0": 0}}}})")},
  };
  memory_->holdWrites(true);
  store_->replaceAllCaptionPagesFromSnapshots(snapshots);
  EXPECT_EQ(memory_->heldWriteCount(), 0);
  EXPECT_FALSE(undo_.canUndo());
  EXPECT_EQ(pageOrder(), (QStringList{"early", "middle", "late"}));
  EXPECT_EQ(w(0)->captionPage(), ad_.captionPages()->at(1));
  EXPECT_GT(ad_.captionPages()->at(0)->cps(), 0);
  EXPECT_EQ(store_->captionPageForUUID("late"), ad_.captionPages()->at(2));
  EXPECT_FALSE(store_->captionPageForUUID("OLD"));
  memory_->holdWrites(false);
}

TEST_F(CaptionPageStoreTest, LivePagesHoldingARecordsWordsAreFoundByWordLinesOnly) {
  setPages({page("A", 10, 40, {{0, 1}})});
  struct Case {
    const char* name;
    const char* record;
    bool holds;
  };
  const std::vector<Case> cases = {
      {"a held word", R"({"lines": {"l": {"order": 0, "word_uuids": {"w9": 0, "w1": 1}}}})", true},
      {"no held word", R"({"lines": {"l": {"order": 0, "word_uuids": {"w5": 0}}}})", false},
      {"a custom line naming a held word", R"({"lines": {"l": {"order": 0, "custom_text_runs": [{"text": "x"}], "word_uuids": {"w0": 0}}}})", false},
      {"no lines", R"({"start_frame": 1})", false},
  };
  for (const Case& c : cases) EXPECT_EQ(store_->liveCaptionPageHoldsWordsFromSnapshot(json(c.record)), c.holds) << c.name;
}

// Every page of the caption fixtures, written and read back through the records, is the same page.
TEST_F(CaptionPageStoreTest, EveryCaptionFixturePageWrittenAndReadBackIsTheSame) {
  const QStringList names = QDir(QStringLiteral(NIVORA_CAPTION_FIXTURE_DIR)).entryList({"*.json"});
  int pagesSeen = 0;
  for (const QString& name : names) {
    QString error;
    const std::optional<captionfixture::CaptionFixture> fixture = captionfixture::loadFixture(name.chopped(5), &error);
    ASSERT_TRUE(fixture) << error.toStdString();
    if (fixture->pages.isEmpty()) continue;
    AppState state;
    captionfixture::installFixture(state, *fixture, captions_->captionContext());
    ASSERT_TRUE(state.captionPages());
    std::vector<QBCaptionPagePtr> pages = *state.captionPages();
    const QList<QBCaptionPagePtr> original(pages.begin(), pages.end());
    QBCaptionPageSnapshots written;
    for (const QBCaptionPagePtr& p : pages) written.insert(p->uuid(), tr::serializedDataForCaptionPage(*p));
    const QString dump = captionfixture::dumpCaptionPages(original);
    QBCaptionsManager manager(state, *defaults_);
    CaptionPageStore store(state, manager);
    store.replaceAllCaptionPagesFromSnapshots(written);
    const QList<QBCaptionPagePtr> back(state.captionPages()->begin(), state.captionPages()->end());
    EXPECT_EQ(captionfixture::dumpCaptionPages(back), dump) << name.toStdString();
    EXPECT_EQ(asValue(store.snapshotsForAllCaptionPages()), asValue(written)) << name.toStdString();
    pagesSeen += int(back.size());
  }
  EXPECT_GT(pagesSeen, 5);
}

}  // namespace
