// Committing a word edit over the in-memory store: which words stay, come and go, what is written,
// the range starts, dissolved groups, the failure paths, and undo and redo record for record. The
// timing is scripted here (times by new-word position), so each case shows the apply step alone.

#include "FakeEditableTextView.h"
#include "WordEditFixture.h"

#include "model/QBCaptionPage.h"
#include "model/QBSpeakerRange.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "support/TestSupport.h"
#include "transcript/InPlaceWordEdit.h"
#include "transcript/SpeakerRangeEdits.h"
#include "transcript/TextViewEditing.h"
#include "transcript/WordEditsController.h"
#include "transcript/WordEditsTiming.h"
#include "transcript/WordRecordWriter.h"
#include "support/StoreValuePrinting.h"

#include <QCborValue>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <ostream>

// Readable failures: records and paths as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }
namespace {

using clouddb::Value;

// Splits a slash-separated path into the list of keys the store takes: "transcripts/F/words"
// becomes three parts.
clouddb::Path path(const QString& text) { return text.split('/'); }

// The editing host with the commit's calls recorded in order.
class CommitHost : public RecordingEditHost {
 public:
  explicit CommitHost(AppState& ad, UndoManager& undo) : ad_(ad), undo_(undo) {}

  // One log for several kinds of call, so a test can compare positions in it to learn which came
  // first.
  QStringList calls;
  bool captionsMode = false;

  // Looks the range up by the word's start among the current ranges, so the answer changes as soon
  // as a range start or a word's time does.
  QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr& word) const override {
    return speakerrangeedits::speakerRangeAtTime(*ad_.speakerRanges(), word->start());
  }
  bool isModeCaptions() const override { return captionsMode; }
  // Registers a real undo step that merely logs when it runs, which puts the page restore among
  // the controller's own steps and lets a test see its turn.
  void registerCaptionPageRestore(const CaptionPagesSnapshot&, qint64, const QString& name, bool) override {
    calls << "registerPageRestore " + name;
    undo_.registerUndo([this] { calls << "pagesRestored"; });
  }
  // Joins the uuids with commas in the order given; tests compare whole entries such as
  // "reloadRows w3,w4", so both the order and the set of words count.
  void reloadRowsForWords(const WordList& words) override {
    QStringList uuids;
    for (const QBWordPtr& word : words) uuids << word->uuid();
    calls << "reloadRows " + uuids.join(',');
  }
  // Lands at once, unlike the base's seek, which is held until the test releases it. What the
  // controller does after locating has therefore run by the time undo returns.
  void locateMediaFileToMilliseconds(qint64 ms, std::function<void()> completion) override {
    calls << QStringLiteral("locate %1").arg(ms);
    completion();
  }
  // Well past the end of the last word at 9600, so the end of the file does not limit the edits
  // here.
  qint64 currentFileDuration() const override { return 20000; }

 private:
  AppState& ad_;
  UndoManager& undo_;
};

// The timing as the test scripts it: each unlocked new word takes the times listed for its
// position; a kept word whose text changed becomes "changed".
// Words listed in `takeInBefore` (transcript indices, nearest first) are taken in before the edit,
// as a widening does; `times` then count positions in the widened new words.
struct ScriptedTiming {
  // Keyed by position in the new words, not by transcript index. A position without an entry keeps
  // the times its word came with.
  std::map<size_t, std::pair<qint64, qint64>> times;
  std::vector<qint64> takeInBefore;
  bool fits = true;
  bool finalCheckFailed = false;

  // Stands in for the timing step: copies the words in, puts the taken-in ones in front, then
  // gives each new word its pending name and the scripted times. It works on copies, so the
  // transcript's own words change only when the controller applies the result.
  wordedits::TimingResult operator()(const wordedits::TimingInput& input) const {
    wordedits::TimingResult result;
    // A failed final check also reports that the words do not fit, so neither kind of failure can
    // be mistaken for a usable result.
    result.fits = fits && !finalCheckFailed;
    result.finalCheckFailed = finalCheckFailed;
    result.oldWords = input.oldWords;
    result.newWords = input.newWords;
    // Each word goes in at the front, so listing the nearest first ends in transcript order: {4,
    // 3} before w5 gives w4, then w3 and w4. The index is dereferenced unchecked and must name a
    // word of the transcript.
    for (qint64 index : takeInBefore) {
      wordedits::TimedWord taken = *input.transcriptWord(index);
      taken.takenIn = true;
      taken.isOld = true;
      taken.source = index;
      // Without this the loop below would see a differing pending name, mark the word as changed
      // and overwrite its name.
      taken.namePending = taken.name;
      result.oldWords.insert(result.oldWords.begin(), taken);
      result.newWords.insert(result.newWords.begin(), taken);
    }
    result.takenInBefore = qint64(takeInBefore.size());
    // Fixed numbers with no bearing on the times; the test for words that do not fit looks for
    // them in the debug text.
    result.availableTimeStart = 100;
    result.availableTimeEnd = 250;
    result.availableGap = 150;
    result.totalCharacters = 10;
    for (size_t i = 0; i < result.newWords.size(); ++i) {
      wordedits::TimedWord& word = result.newWords[i];
      // Must come before the name is overwritten two steps below, since afterwards the two names
      // are equal and no old word would count as changed.
      if (word.isOld && word.name != word.namePending) word.status = QBWordStatusChanged;
      // The pending change has three states: above zero sets the paragraph flag, below zero clears
      // it, and zero leaves it as it was.
      if (word.newParagraphPendingChange != 0) word.newParagraph = word.newParagraphPendingChange > 0;
      word.name = word.namePending;
      // A lock wins over the script, which lets a test list times for a locked word and check that
      // they are not used.
      if (const auto at = times.find(i); at != times.end() && !word.lockTiming) {
        word.start = at->second.first;
        word.end = at->second.second;
      }
    }
    return result;
  }
};

// An application state and an in-memory store holding the same ten words and two ranges, with the
// controller between them. Tests snapshot the stored records, call editWords, and compare records,
// live words and the undo history afterwards.
class WordEditsControllerTest : public ::testing::Test {
 protected:
  // Also called again inside tests to start a case afresh. It replaces the store, database, words,
  // ranges, host and controller, but not the undo manager, the timing script or the counters, so a
  // looping test has to account for those itself.
  void SetUp() override {
    store_ = std::make_shared<clouddb::MemoryStore>();
    db_ = std::make_unique<clouddb::Database>(store_, QStringLiteral("wordeditstest"));
    db_->setPrincipal(clouddb::Principal::service());
    db_->rootReference();
    // The connection is made on the virtual clock, so time has to be moved on for it; without this
    // wait the first writes would race the connection.
    ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return db_->isConnected(); }));
    auto file = std::make_shared<QBFile>();
    file->setUuid(QStringLiteral("F"));
    ad_.setCurrentFile(file);
    ad_.setWordsMetadataRef(db_->reference(QStringLiteral("transcripts/F/words")));
    ad_.setSpeakerRangesMetadataRef(db_->reference(QStringLiteral("transcripts/F/speaker_ranges")));
    undo_.setGroupsByEvent(false);

    // Ten words "w0" … "w9", one a second, 600 ms long; a range at 0 and one at 5 s.
    WordList words;
    for (int i = 0; i < 10; ++i) {
      auto word = std::make_shared<QBWord>();
      word->setUuid(QStringLiteral("w%1").arg(i));
      word->setName(QStringLiteral("w%1").arg(i));
      word->setStart(i * 1000);
      word->setEnd(i * 1000 + 600);
      word->setStatus(QBWordStatusHeard);
      words.push_back(word);
      // The record mirrors the word in memory field by field, so restoring a word from either side
      // gives the same values.
      store_->setValueAt(path("transcripts/F/words/" + word->uuid()),
                         Value(Value::Object{{"name", word->name()}, {"start", i * 1000}, {"end", i * 1000 + 600},
                                             {"status", 1}, {"new_paragraph", false}}));
    }
    ad_.setWords(words);
    ad_.setWordsDeleted(WordSet{});
    std::vector<QBSpeakerRangePtr> ranges;
    // With these starts A covers w0 to w4 and B covers w5 to w9, so w5 is the word to edit when a
    // range start should move.
    for (const auto& [uuid, start] : {std::pair{"A", 0}, std::pair{"B", 5000}}) {
      auto range = std::make_shared<QBSpeakerRange>();
      range->setUuid(QString::fromLatin1(uuid));
      range->setStart(start);
      ranges.push_back(range);
      store_->setValueAt(path(QStringLiteral("transcripts/F/speaker_ranges/%1").arg(uuid)),
                         Value(Value::Object{{"start", start}}));
    }
    ad_.setSpeakerRanges(ranges);
    ad_.setIsEditing(true);
    host_ = std::make_unique<CommitHost>(ad_, undo_);
    makeController();
  }

  // The timing hook reads timing_ when it is called, not when it is installed, so a test can
  // change the script after the controller exists. The counters work the same way through this.
  void makeController() {
    WordEditsController::Hooks hooks;
    hooks.editWordsCancel = [this] { ++cancels_; };
    hooks.uploadDebugCharacterEditing = [this] { ++uploads_; };
    hooks.updateCurrentFileTimestamp = [this] { ++stamps_; };
    hooks.timing = [this](const wordedits::TimingInput& input) { return timing_(input); };
    controller_ = std::make_unique<WordEditsController>(ad_, *host_, undo_, hooks);
  }

  // Searches the live words and then the deleted ones, so a word stays reachable by uuid after an
  // edit drops it or an undo takes it back. Null when it is in neither.
  QBWordPtr word(const QString& uuid) const {
    for (const QBWordPtr& w : *ad_.words())
      if (w->uuid() == uuid) return w;
    for (const QBWordPtr& w : *ad_.wordsDeleted())
      if (w->uuid() == uuid) return w;
    return nullptr;
  }
  WordList wordsNamed(std::initializer_list<const char*> uuids) const {
    WordList out;
    for (const char* uuid : uuids) out.push_back(word(QString::fromLatin1(uuid)));
    return out;
  }
  // A word typed in the edit: new uuid, status 3, no name yet.
  static QBWordPtr typed(const QString& uuid, const QString& text) {
    // No times are set: a new word gets them from the timing script.
    auto w = std::make_shared<QBWord>();
    w->setUuid(uuid);
    w->setNamePending(text);
    w->setStatus(QBWordStatusCreatedByUser);
    return w;
  }
  // Changes the transcript's own word and returns the same pointer, which is how the controller
  // can tell a kept word from a new one. The name itself stays as it was until the edit is
  // applied.
  static QBWordPtr retyped(const QBWordPtr& w, const QString& text) {
    w->setNamePending(text);
    return w;
  }

  // A large update is checked off the main thread: its answer may come through the event loop,
  // not the virtual clock, so both are served until it is in.
  void settle() {
    // Each round moves the clock to the next due timer, or by zero if none lies ahead, while
    // waitUntil serves the event loop. It ends once no write is pending.
    EXPECT_TRUE(testsupport::waitUntil([&] {
      const qint64 next = clock_.nextDueIn();
      clock_.advance(next > 0 ? next : 0);
      return db_->pendingWriteCount() == 0;
    }));
    clock_.advance(0);
  }
  // Waits for outstanding writes first; reading the store straight after an edit could still show
  // the old records.
  Value node() {
    settle();
    return store_->valueAt(path("transcripts/F"));
  }
  // A record as the word loader reads it: a false flag is the same as none.
  static Value loaderView(Value record) {
    // Lets records be compared by meaning. SetUp stores "new_paragraph": false and an undo may
    // leave "deleted": false, yet both compare equal to a record without the field. A value that
    // is not an object passes through unchanged.
    if (!record.isObject()) return record;
    Value::Object fields;
    for (const auto& [key, value] : record.toObject())
      if (!(value.type() == Value::Type::Bool && !value.toBool())) fields[key] = value;
    return Value(fields);
  }
  // Words are keyed by uuid and ranges by "range " and the uuid, for example "range B", so one map
  // comparison covers both and a stray write to either shows up.
  std::map<QString, Value> records() {
    std::map<QString, Value> out;
    const Value all = node();
    for (const auto& [uuid, record] : all.child("words").toObject()) out[uuid] = loaderView(record);
    for (const auto& [uuid, record] : all.child("speaker_ranges").toObject()) out["range " + uuid] = record;
    return out;
  }
  // The rule that must hold after each edit, undo and redo: a word is live or deleted, not both,
  // and its own deleted flag agrees with the set it is in.
  void expectEachWordOnce() {
    for (const QBWordPtr& w : *ad_.words()) {
      EXPECT_FALSE(ad_.wordsDeleted()->count(w)) << w->uuid().toStdString();
      EXPECT_FALSE(w->deleted()) << w->uuid().toStdString();
    }
    for (const QBWordPtr& w : *ad_.wordsDeleted()) EXPECT_TRUE(w->deleted()) << w->uuid().toStdString();
  }
  // Gives entries such as "w3@3000-3600", so a single list comparison checks order, names and
  // times of the live words.
  QStringList liveTexts() const {
    QStringList out;
    for (const QBWordPtr& w : *ad_.words()) out << QStringLiteral("%1@%2-%3").arg(w->name()).arg(w->start()).arg(w->end());
    return out;
  }

  // Destruction runs from the bottom up: the controller goes before the host, undo manager and
  // state it was given references to, and the clock goes last.
  VirtualClock clock_;
  std::shared_ptr<clouddb::MemoryStore> store_;
  std::unique_ptr<clouddb::Database> db_;
  AppState ad_;
  UndoManager undo_;
  std::unique_ptr<CommitHost> host_;
  std::unique_ptr<WordEditsController> controller_;
  ScriptedTiming timing_;
  int cancels_ = 0, uploads_ = 0, stamps_ = 0;
};

TEST_F(WordEditsControllerTest, CaseOnlyRetypeKeepsTimesAndBecomesChanged) {
  const auto before = records();
  timing_.times = {{0, {1, 2}}};  // a locked word must not take these
  const qint64 seek = controller_->editWords(wordsNamed({"w3"}), {retyped(word("w3"), "W3.")}, false, nullptr);
  EXPECT_EQ(seek, -1);
  const QBWordPtr w3 = word("w3");
  EXPECT_EQ(w3->name(), "W3.");
  EXPECT_EQ(w3->start(), 3000);
  EXPECT_EQ(w3->end(), 3600);
  EXPECT_EQ(w3->status(), QBWordStatusChanged);
  EXPECT_FALSE(w3->lockTiming());
  auto after = records();
  EXPECT_EQ(after["w3"].child("name").toString(), "W3.");
  EXPECT_EQ(after["w3"].child("status").toInt(), 2);
  // With w3 taken out of both maps, the rest must match exactly, so a write to a neighbour or a
  // range start fails here.
  after.erase("w3");
  auto others = before;
  others.erase("w3");
  EXPECT_EQ(after, others);
  EXPECT_EQ(undo_.undoCount(), 1u);
  EXPECT_EQ(undo_.undoActionName(), "Edit Words");
  EXPECT_EQ(stamps_, 1);
}

// A call that changes nothing writes nothing and leaves no step; with an edit open it cancels the
// edit, without one (paste, custom words) it only takes back the locks it set.
TEST_F(WordEditsControllerTest, NothingChangedCancelsOnlyAnOpenEdit) {
  struct Case {
    const char* name;
    bool editing;
    bool emptyNewWords;
  };
  for (const Case& c : {Case{"same text, edit open", true, false}, Case{"same text, no edit", false, false},
                        Case{"no words, edit open", true, true}, Case{"no words, no edit", false, true}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    const auto before = records();
    ad_.setIsEditing(c.editing);
    ad_.setDebugCharacterEditing({});
    // Retyping "w3" as "w3" leaves the pending name equal to the name, which is the unchanged case
    // with a word present; the empty list is the one without words.
    WordList next = c.emptyNewWords ? WordList{} : WordList{retyped(word("w3"), "w3")};
    const qint64 seek = controller_->editWords(wordsNamed({"w3"}), next, false, nullptr);
    EXPECT_EQ(seek, -1);
    EXPECT_EQ(cancels_, c.editing ? 1 : 0);
    EXPECT_EQ(ad_.debugCharacterEditing().contains("editWordsCancel called from editWords:toNewWords"), c.editing);
    EXPECT_FALSE(word("w3")->lockTiming());
    EXPECT_EQ(records(), before);
    EXPECT_EQ(undo_.undoCount(), 0u);
    EXPECT_EQ(stamps_, 0);
    // SetUp leaves the counters alone, so the next case would otherwise start from this one's
    // cancel.
    cancels_ = 0;
  }
}

TEST_F(WordEditsControllerTest, SplitKeepsTheRecordAddsOneAndUndoRedoRestoreIt) {
  const auto before = records();
  // The word's 600 ms are shared out evenly: 3000 to 3300 for the kept word and 3300 to 3600 for
  // the new one.
  timing_.times = {{0, {3000, 3300}}, {1, {3300, 3600}}};
  const qint64 seek =
      controller_->editWords(wordsNamed({"w3"}), {retyped(word("w3"), "to"), typed("n1", "day")}, false, nullptr);
  EXPECT_EQ(seek, -1);  // the first new word does not start before the first old one
  auto after = records();
  EXPECT_EQ(after["w3"].child("name").toString(), "to");
  EXPECT_EQ(after["w3"].child("end").toInt(), 3300);
  // Compares the whole record, so an extra true flag or a leftover group on a new word would fail.
  EXPECT_EQ(after["n1"], Value(Value::Object{{"name", "day"}, {"start", 3300}, {"end", 3600}, {"status", 3}}));
  const auto edited = records();
  EXPECT_EQ(liveTexts().mid(3, 2), (QStringList{"to@3000-3300", "day@3300-3600"}));

  undo_.undo();
  auto undone = records();
  // Undo does not remove the added record but marks it deleted, which is why n1 is taken out
  // before the comparison with the earlier records.
  EXPECT_EQ(undone["n1"].child("deleted").toBool(), true);
  undone.erase("n1");
  EXPECT_EQ(undone, before);
  EXPECT_TRUE(word("n1")->deleted());
  EXPECT_TRUE(ad_.wordsDeleted()->count(word("n1")));
  EXPECT_EQ(word("w3")->name(), "w3");
  EXPECT_TRUE(host_->calls.contains("locate 3000"));
  expectEachWordOnce();
  EXPECT_EQ(undo_.redoActionName(), "Edit Words");

  undo_.redo();
  EXPECT_EQ(records(), edited);
  EXPECT_EQ(liveTexts().mid(3, 2), (QStringList{"to@3000-3300", "day@3300-3600"}));
  expectEachWordOnce();
  EXPECT_EQ(undo_.undoActionName(), "Edit Words");
  EXPECT_EQ(undo_.undoCount(), 1u);

  // A second undo after the redo shows that redoing registered an inverse that works, not just a
  // step with the right name.
  undo_.undo();
  undone = records();
  undone.erase("n1");
  EXPECT_EQ(undone, before);
  expectEachWordOnce();
}

TEST_F(WordEditsControllerTest, DeletionByTypingTombstonesTheDroppedWordsAndUndoBringsThemBack) {
  const auto before = records();
  // From the start of w2 at 2000 to the end of w4 at 4600: the kept word spans the time of the two
  // that go.
  timing_.times = {{0, {2000, 4600}}};
  controller_->editWords(wordsNamed({"w2", "w3", "w4"}), {retyped(word("w2"), "all")}, false, nullptr);
  auto after = records();
  for (const char* gone : {"w3", "w4"}) {
    EXPECT_TRUE(after[gone].child("deleted").toBool()) << gone;
    EXPECT_TRUE(ad_.wordsDeleted()->count(word(gone))) << gone;
  }
  EXPECT_EQ(after["w2"].child("end").toInt(), 4600);
  expectEachWordOnce();
  const auto edited = records();

  undo_.undo();
  EXPECT_EQ(records(), before);
  EXPECT_TRUE(ad_.wordsDeleted()->empty());
  EXPECT_EQ(ad_.words()->size(), 10u);
  expectEachWordOnce();
  undo_.redo();
  EXPECT_EQ(records(), edited);
  expectEachWordOnce();
}

TEST_F(WordEditsControllerTest, JoinOfTwoWordsAndItsUndo) {
  const auto before = records();
  // The joined word runs from the start of w6 at 6000 to the end of w7 at 7600.
  timing_.times = {{0, {6000, 7600}}};
  controller_->editWords(wordsNamed({"w6", "w7"}), {retyped(word("w6"), "w6w7")}, false, nullptr);
  const auto edited = records();
  EXPECT_EQ(word("w6")->name(), "w6w7");
  EXPECT_TRUE(word("w7")->deleted());
  undo_.undo();
  EXPECT_EQ(records(), before);
  undo_.redo();
  EXPECT_EQ(records(), edited);
}

TEST_F(WordEditsControllerTest, AGroupLeftWithOneMemberIsDissolvedAndUndoGivesItBack) {
  for (const char* uuid : {"w4", "w5"}) {
    // The group goes into both memory and store, before the snapshot is taken, so that undo has
    // the same starting point to return to on both sides.
    word(uuid)->setGroupId("g");
    store_->setValueAt(path(QStringLiteral("transcripts/F/words/%1/group_id").arg(uuid)), Value("g"));
  }
  const auto before = records();
  // w5 goes; w4, outside the edit, is alone in its group.
  timing_.times = {{0, {5000, 6600}}};
  controller_->editWords(wordsNamed({"w5", "w6"}), {retyped(word("w6"), "six")}, false, nullptr);
  auto after = records();
  // A missing child reads as null, so this holds when the key was removed from the record, as
  // clearing a group does.
  EXPECT_TRUE(after["w4"].child("group_id").isNull());
  EXPECT_TRUE(word("w4")->groupId().isEmpty());
  const auto edited = records();

  undo_.undo();
  EXPECT_EQ(records(), before);
  EXPECT_EQ(word("w4")->groupId(), "g");
  undo_.redo();
  EXPECT_EQ(records(), edited);
  EXPECT_TRUE(word("w4")->groupId().isEmpty());
}

TEST_F(WordEditsControllerTest, AWordTypedBeforeARangeStartMovesItAndUndoPutsItBack) {
  const auto before = records();
  // Just position 0 is scripted. The new word ends at 4950, before w5, which has no entry and
  // stays at 5000.
  timing_.times = {{0, {4700, 4950}}};
  const qint64 seek =
      controller_->editWords(wordsNamed({"w5"}), {typed("n1", "so"), retyped(word("w5"), "w5")}, false, nullptr);
  EXPECT_EQ(seek, 4700);  // the first new word starts before the first old one
  EXPECT_EQ(records()["range B"].child("start").toInt(), 4700);
  EXPECT_EQ(ad_.speakerRanges()->at(1)->start(), 4700);
  const auto edited = records();

  undo_.undo();
  EXPECT_EQ(ad_.speakerRanges()->at(1)->start(), 5000);
  auto undone = records();
  undone.erase("n1");
  EXPECT_EQ(undone, before);
  undo_.redo();
  EXPECT_EQ(records(), edited);
}

// A commit the database refuses (a full disk): the words and range starts it changed take back
// what is stored, the rows are drawn again, and its step leaves the history, so undo neither
// replays a change that never happened nor writes its inverse. A later edit still waiting for the
// database keeps its words and its own step.
TEST_F(WordEditsControllerTest, ARefusedCommitPutsTheWordsBackAndLeavesNoUndoStep) {
  // Injected further down as the answer to one write, so the refusal reaches the controller the
  // way a failing store would report it.
  const clouddb::Error diskFull(clouddb::Error::Code::WriteFailed, "The store could not be written",
                                clouddb::Error::Cause::DiskFull);
  struct Case {
    const char* name;
    std::function<void()> edit;
    const char* redrawn;  // a word whose row is drawn again
    bool laterEditWaits = false;
  };
  // The edits are stored as functions because SetUp replaces the words for each case; word lookups
  // made here, while the list is built, would point at words no longer in the transcript.
  const std::vector<Case> cases = {
      {"a retyped word", [&] { controller_->editWords(wordsNamed({"w3"}), {retyped(word("w3"), "W3.")}, false, nullptr); }, "w3"},
      {"a word split in two",
       [&] {
         timing_.times = {{0, {3000, 3300}}, {1, {3300, 3600}}};
         controller_->editWords(wordsNamed({"w3"}), {retyped(word("w3"), "to"), typed("n1", "day")}, false, nullptr);
       },
       "n1"},
      {"two words joined",
       [&] {
         timing_.times = {{0, {3000, 4600}}};
         controller_->editWords(wordsNamed({"w3", "w4"}), {retyped(word("w3"), "w3w4")}, false, nullptr);
       },
       "w4"},
      {"a word typed before a range start",
       [&] {
         timing_.times = {{0, {4700, 4950}}};
         controller_->editWords(wordsNamed({"w5"}), {typed("n1", "so"), retyped(word("w5"), "w5")}, false, nullptr);
       },
       "n1"},
      {"with a later edit waiting",
       [&] { controller_->editWords(wordsNamed({"w3"}), {retyped(word("w3"), "W3.")}, false, nullptr); }, "w3", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const auto before = records();
    const QStringList textsBefore = liveTexts();
    // Holding the writes separates the two moments the test cares about: the edit already shows in
    // the live words while the store has not yet answered.
    store_->holdWrites(true);
    c.edit();
    if (c.laterEditWaits) {
      ad_.setIsEditing(true);
      timing_.times.clear();
      controller_->editWords(wordsNamed({"w7"}), {retyped(word("w7"), "seven")}, false, nullptr);
    }
    EXPECT_NE(liveTexts(), textsBefore);  // shown at once
    EXPECT_EQ(undo_.undoCount(), c.laterEditWaits ? 2u : 1u);
    // Clears what the edit itself logged, so the redraw looked for below can only come from the
    // refusal.
    host_->calls.clear();
    // Fails one write, the first to be released. In the last case that is the edit of w3, and the
    // later edit of w7 behind it goes through.
    store_->failNextWrite(diskFull);
    store_->releaseWrites();
    store_->holdWrites(false);
    ASSERT_TRUE(testsupport::waitUntil([&] {
      clock_.advance(0);
      // One condition that fits the listed cases: the old names are back on w3 and w5, and n1 is
      // either absent or marked deleted.
      return word("w3")->name() == "w3" && word("w5")->name() == "w5" && !(word("n1") && !word("n1")->deleted());
    }));
    settle();
    QStringList expected = textsBefore;
    // Index 7 is w7, which keeps its times because the script was cleared before its edit.
    if (c.laterEditWaits) expected[7] = "seven@7000-7600";
    EXPECT_EQ(liveTexts(), expected);
    expectEachWordOnce();
    auto stored = records();
    if (c.laterEditWaits) {
      EXPECT_EQ(stored["w7"].child("name").toString(), "seven");
      stored.erase("w7");
      auto others = before;
      others.erase("w7");
      EXPECT_EQ(stored, others);
    } else {
      EXPECT_EQ(stored, before);
    }
    EXPECT_EQ(ad_.speakerRanges()->at(1)->start(), 5000);
    const QString redrawn = QString::fromLatin1(c.redrawn);
    EXPECT_TRUE(std::any_of(host_->calls.begin(), host_->calls.end(), [&](const QString& call) {
      // "reloadRows " is 11 characters long. The rest is split at commas, so "w3" has to match a
      // whole uuid in the list.
      return call.startsWith("reloadRows ") && call.mid(11).split(',').contains(redrawn);
    })) << host_->calls.join(" | ").toStdString();
    // Only the later edit is left to undo, and undoing it leaves the refused one alone.
    EXPECT_EQ(undo_.undoCount(), c.laterEditWaits ? 1u : 0u);
    // A refused edit must not turn into something to redo either.
    EXPECT_EQ(undo_.redoCount(), 0u);
    if (c.laterEditWaits) {
      undo_.undo();
      EXPECT_EQ(records(), before);
      EXPECT_EQ(liveTexts(), textsBefore);
    }
  }
}

TEST_F(WordEditsControllerTest, AWideningBackwardsMovesTheRangeItsWordsLeftAndUndoPutsItBack) {
  // Memory and store are moved together, and before the snapshot, so that undo is measured against
  // a start of 4000 on both sides.
  ad_.speakerRanges()->at(1)->setStart(4000);  // range B begins at w4
  ad_.speakerRangesMetadataRef().child("B/start").setValue(Value(4000));
  const auto before = records();
  // w4 and w3 are taken in to make room; w4 moves out of range B, the typed word opens it.
  timing_.takeInBefore = {4, 3};
  // Positions count the widened words w3, w4, n1, w5. Now w4 starts at 3500, before range B's old
  // start of 4000, and n1 at 4100 becomes the first word of B, so the range start follows it.
  timing_.times = {{0, {3000, 3500}}, {1, {3500, 3990}}, {2, {4100, 4900}}};
  controller_->editWords(wordsNamed({"w5"}), {typed("n1", "well"), retyped(word("w5"), "w5")}, false, nullptr);
  EXPECT_EQ(ad_.speakerRanges()->at(1)->start(), 4100);
  EXPECT_EQ(records()["range B"].child("start").toInt(), 4100);
  EXPECT_EQ(ad_.speakerRanges()->at(0)->start(), 0);
  EXPECT_EQ(word("w3")->end(), 3500);
  const auto edited = records();

  undo_.undo();
  // The first selected word is the third of the widened words.
  EXPECT_TRUE(host_->calls.contains("locate 5000")) << host_->calls.join(" | ").toStdString();
  auto undone = records();
  undone.erase("n1");
  EXPECT_EQ(undone, before);
  // The stored start was compared through the records above; this checks that the range in memory
  // went back as well.
  EXPECT_EQ(ad_.speakerRanges()->at(1)->start(), 4000);
  undo_.redo();
  EXPECT_EQ(records(), edited);
}

TEST_F(WordEditsControllerTest, TheSeekTimeFollowsTheExtendedSelection) {
  // Position 1 is "and", placed at 1700 to 1950 in the pause between the end of w1 at 1600 and the
  // start of w2 at 2000.
  timing_.times = {{1, {1700, 1950}}};
  // The word before the selection was taken in: the player goes to the second new word.
  word("w1")->setLockTiming(true);
  const qint64 seek = controller_->editWords(
      wordsNamed({"w1", "w2"}), {retyped(word("w1"), "w1,"), typed("n1", "and"), retyped(word("w2"), "w2")}, true,
      nullptr);
  // The first new word still starts at 1000, where the first old one does, so comparing those two
  // would give no seek. With the extended flag the time comes from the second new word.
  EXPECT_EQ(seek, 1700);
  EXPECT_EQ(word("w1")->start(), 1000);  // taken in locked
}

TEST_F(WordEditsControllerTest, WordsThatDoNotFitCancelWithTheAlertAndWriteNothing) {
  const auto before = records();
  timing_.fits = false;
  ad_.setDebugCharacterEditing({});
  const qint64 seek =
      controller_->editWords(wordsNamed({"w3"}), {retyped(word("w3"), "to"), typed("n1", "day")}, false, nullptr);
  EXPECT_EQ(seek, -1);
  EXPECT_EQ(cancels_, 1);
  EXPECT_EQ(uploads_, 1);
  ASSERT_EQ(host_->errorAlerts.size(), 1u);
  EXPECT_EQ(host_->errorAlerts[0],
            "Word editing could not be saved because the new words will not fit into the available time.");
  // The numbers are the script's fixed ones, with the gap as 250 - 100 = 150. Matching the end of
  // the text also shows that nothing is logged after this block.
  EXPECT_TRUE(ad_.debugCharacterEditing().endsWith(
      "*****\ncannot extend selection to increase available gap\navailableTimeStart = 100\navailableTimeEnd = 250\n"
      "availableGap = 150\ntotalCharacters = 10\n*****\n"));
  EXPECT_EQ(records(), before);
  EXPECT_EQ(undo_.undoCount(), 0u);
  EXPECT_EQ(stamps_, 0);
}

TEST_F(WordEditsControllerTest, AFailedFinalCheckLeavesStoreAndWordsAsTheyWere) {
  const auto before = records();
  const QStringList texts = liveTexts();
  timing_.finalCheckFailed = true;
  // A span of 50 ms stands for a word that came out too short; the failure itself comes from the
  // flag, since the script does not measure durations.
  timing_.times = {{0, {3000, 3050}}, {1, {3050, 3100}}};
  ad_.setDebugCharacterEditing({});
  const qint64 seek = controller_->editWords(wordsNamed({"w3", "w4"}), {retyped(word("w3"), "to")}, false, nullptr);
  EXPECT_EQ(seek, -1);
  EXPECT_EQ(records(), before);
  EXPECT_EQ(liveTexts(), texts);
  EXPECT_TRUE(ad_.wordsDeleted()->empty());
  expectEachWordOnce();
  // The lock set for the attempt has to be taken back, or a later edit of w3 could not change its
  // times.
  EXPECT_FALSE(word("w3")->lockTiming());
  EXPECT_EQ(undo_.undoCount(), 0u);
  EXPECT_EQ(stamps_, 0);
  EXPECT_EQ(uploads_, 1);
  EXPECT_EQ(host_->errorAlerts.size(), 1u);
  EXPECT_TRUE(ad_.debugCharacterEditing().contains(
      "*****\nword(s) below minimum duration found on final check\nORIGINAL WORDS:\nname: to | start: 3000 | end: 3050\n"));
  // The rows of both selected words are drawn again, including w4, which the edit would have
  // dropped.
  EXPECT_TRUE(host_->calls.contains("reloadRows w3,w4"));
}

TEST_F(WordEditsControllerTest, ThePageRestoreIsRegisteredFirstSoUndoRestoresTheWordsFirst) {
  host_->captionsMode = true;
  timing_.times = {{0, {3000, 3300}}, {1, {3300, 3600}}};
  controller_->editWords(wordsNamed({"w3"}), {retyped(word("w3"), "to"), typed("n1", "day")}, false, nullptr);
  EXPECT_EQ(word("w3")->nameCaption(), "to");
  // Drops what the edit logged, so the positions compared below come from the undo alone.
  host_->calls.clear();
  undo_.undo();
  // The words' inverse redraws their rows; the pages come back after it.
  const qint64 rows = host_->calls.indexOf("reloadRows w3");
  ASSERT_GE(rows, 0) << host_->calls.join(" | ").toStdString();
  // Undo runs steps in reverse order of registration, so the page restore, registered first, runs
  // last and finds the words already back in place.
  EXPECT_GT(host_->calls.indexOf("pagesRestored"), rows);
  // The words and the pages share one step, so a single undo takes back both and leaves a single
  // redo.
  EXPECT_EQ(undo_.redoCount(), 1u);
}


// Caption pages in captions mode: P0 holds w0–w2, P1 holds w3 alone, P2 holds w4–w9, each with both
// edges set by hand. The host notes where each touched word is homed while the pages are laid out.
class HomingHost : public CommitHost {
 public:
  using CommitHost::CommitHost;
  std::map<QString, QBCaptionPagePtr> homed;
  // Copies the homed page of each word at the moment of the layout call, which is when the fixture
  // needs to see it. Returning true reports the layout as done.
  bool relayoutCaptionPagesForEditedWords(const WordList& words) override {
    for (const QBWordPtr& word : words) homed[word->uuid()] = word->editHomedCaptionPage();
    return true;
  }
};

class WordEditsHomingInApp : public WordEditsControllerTest {
 protected:
  void SetUp() override {
    WordEditsControllerTest::SetUp();
    // The old controller holds a reference to the host about to be replaced, so it must go first.
    controller_.reset();
    auto homing = std::make_unique<HomingHost>(ad_, undo_);
    homing->captionsMode = true;
    // Kept as a plain pointer to reach the homed map, since host_ takes ownership and knows only
    // the base type.
    homingHost_ = homing.get();
    host_ = std::move(homing);
    makeController();
    std::vector<QBCaptionPagePtr> pages;
    for (int p = 0; p < 3; ++p) {
      auto page = std::make_shared<QBCaptionPage>();
      page->setManualTimingAdjustments(QBManualTimingAdjustmentStart | QBManualTimingAdjustmentEnd);
      pages.push_back(page);
    }
    // The nested choice gives indices 0 to 2 the first page, index 3 the second and the rest the
    // third.
    for (int i = 0; i < 10; ++i) word(QStringLiteral("w%1").arg(i))->setCaptionPage(pages[i < 3 ? 0 : i == 3 ? 1 : 2]);
    ad_.setCaptionPages(pages);
    pages_ = pages;
  }
  HomingHost* homingHost_ = nullptr;
  std::vector<QBCaptionPagePtr> pages_;
};

TEST_F(WordEditsHomingInApp, WordsTakenInByAWideningGoHomeToTheirOwnPages) {
  // w4 and w3 are taken in to make room before w5: each was on its own page before the edit.
  timing_.takeInBefore = {4, 3};
  timing_.times = {{0, {3000, 3500}}, {1, {4000, 4500}}, {2, {4700, 4900}}};
  controller_->editWords(wordsNamed({"w5"}), {typed("n1", "well"), retyped(word("w5"), "w5")}, false, nullptr);
  // Had the taken-in words simply followed the edited one, w3 would be on w5's page; it stays on
  // P1, while the typed word, with no page of its own, joins w5 on P2.
  EXPECT_EQ(homingHost_->homed["w3"], pages_[1]);
  EXPECT_EQ(homingHost_->homed["w4"], pages_[2]);
  EXPECT_EQ(homingHost_->homed["n1"], pages_[2]);
}

TEST_F(WordEditsHomingInApp, APageLeftWithoutWordsReleasesTheFacingEdgeOfThePageTakingThemOver) {
  // w3, P1's only word, is dropped: P2, which comes after it, takes its place and its start edge
  // no longer holds. P0 and P1 keep theirs.
  controller_->editWords(wordsNamed({"w3", "w4"}), {retyped(word("w4"), "x")}, false, nullptr);
  // P2 started with both flags and has just the end flag left, so one edge is released and the
  // other setting survives.
  EXPECT_EQ(pages_[2]->manualTimingAdjustments(), quint64(QBManualTimingAdjustmentEnd));
  EXPECT_EQ(pages_[1]->manualTimingAdjustments(), quint64(QBManualTimingAdjustmentStart | QBManualTimingAdjustmentEnd));
  EXPECT_EQ(pages_[0]->manualTimingAdjustments(), quint64(QBManualTimingAdjustmentStart | QBManualTimingAdjustmentEnd));
}


// --- The writer: leaf paths, a null for a cleared flag or group, the last value of a path wins ---

TEST(WordRecordWriter, CollectsLeafPathsOfOneCommand) {
  QBWord word;
  word.setUuid("W");
  word.setName("Hi,");
  word.setStart(10);
  word.setEnd(200);
  word.setStatus(QBWordStatusChanged);
  QBSpeakerRange range;
  range.setUuid("R");
  range.setStart(10);
  struct Case {
    const char* name;
    std::function<void(WordRecordWriter&)> write;
    std::map<QString, Value> expected;
  };
  // An empty Value stands for a key to be removed. The unset group and flags are written that way,
  // while new_paragraph is written as a plain false.
  const std::map<QString, Value> edited = {
      {"words/W/end", 200},          {"words/W/name", "Hi,"},       {"words/W/new_paragraph", false},
      {"words/W/start", 10},         {"words/W/status", 2},         {"words/W/group_id", Value()},
      {"words/W/favorite", Value()}, {"words/W/verbatim_only", Value()}};
  // Takes the map by value, so the shared expectation stays as it is and each case derives its own
  // from it; the next helper does the same.
  auto without = [](std::map<QString, Value> values, const QString& key) {
    values.erase(key);
    return values;
  };
  auto with = [](std::map<QString, Value> values, const QString& key, Value value) {
    values[key] = std::move(value);
    return values;
  };
  const std::vector<Case> cases = {
      {"an edited word: eight keys, unset flags and group removed", [&](WordRecordWriter& w) { w.writeEditedWord(word); },
       edited},
      {"a restored word leaves favourite alone", [&](WordRecordWriter& w) { w.writeRestoredWord(word); },
       without(edited, "words/W/favorite")},
      {"set flags and group are stored",
       [&](WordRecordWriter& w) {
         // The word is shared by the cases, so the flags and group are set for this one call and
         // cleared again afterwards; left set, they would change what later cases write.
         word.setFavorite(true);
         word.setVerbatimOnly(true);
         word.setGroupId("g");
         w.writeEditedWord(word);
         word.setFavorite(false);
         word.setVerbatimOnly(false);
         word.setGroupId(QString());
       },
       with(with(with(edited, "words/W/favorite", true), "words/W/verbatim_only", true), "words/W/group_id", "g")},
      {"a tombstone, then brought back in the same command",
       [&](WordRecordWriter& w) {
         // Both calls write the same path, and the collected values keep the second one, so a
         // single false remains.
         w.writeDeleted(word, true);
         w.writeDeleted(word, false);
       },
       {{"words/W/deleted", false}}},
      {"a dissolved group and a moved range start",
       [&](WordRecordWriter& w) {
         // The group is empty at this point, so writing it comes out as a null that clears the
         // stored key.
         w.writeGroupId(word);
         w.writeRangeStart(range);
       },
       {{"words/W/group_id", Value()}, {"speaker_ranges/R/start", 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WordRecordWriter writer;
    c.write(writer);
    EXPECT_EQ(writer.values(), c.expected);
    // Leaves only: no path lies inside another.
    for (const auto& [a, va] : writer.values())
      for (const auto& [b, vb] : writer.values()) EXPECT_FALSE(b.startsWith(a + "/")) << a.toStdString();
  }
}

// --- Through the in-place edit: typed changes committed into records ---

// The typography left out: the edit's tokens are the edited words as typed.
class TokensAsTyped : public WordEditsController {
 public:
  TokensAsTyped(AppState& ad, RecordingEditHost& host, UndoManager& undo, Hooks hooks)
      : WordEditsController(ad, host, undo, std::move(hooks)), ad_(ad), host_(host) {}
  std::optional<ProcessedEditedWords> processEditedWords() override {
    // The host's selection serves as the old words and the open edit's tokens as the new ones, so
    // what the test types reaches editWords without a typography pass.
    return ProcessedEditedWords{{}, host_.selection, ad_.wordsEditing(), false};
  }

 private:
  AppState& ad_;
  RecordingEditHost& host_;
};

// Joins the in-place edit to the real commit over the store: a typed change goes from the edit to
// its tokens, through editWords, and into records. The text view is a fake holding one row's text.
class CommitThroughEdit : public WordEditsControllerTest {
 protected:
  void SetUp() override {
    WordEditsControllerTest::SetUp();
    // The base leaves an edit marked as open; here the edit is started through InPlaceWordEdit,
    // which has to begin from a closed one.
    ad_.setIsEditing(false);
    // Replaces the words in the state with W0 to W5, 400 ms long and 500 ms apart from 1000. The
    // records of w0 to w9 stay in the store, as their uuids differ in case, and serve as
    // bystanders in the comparisons.
    row_ = std::make_unique<EditRow>(ad_, QStringList{"Well", "I", "am", "fine.", "hello", "there"});
    for (const QBWordPtr& w : *ad_.words())
      store_->setValueAt(path("transcripts/F/words/" + w->uuid()),
                         Value(Value::Object{{"name", w->name()}, {"start", w->start()}, {"end", w->end()}, {"status", 0}}));
    ad_.setWordsDeleted(WordSet{});
    view_ = std::make_unique<FakeEditableTextView>(row_->text(), -1, -1);
    host_->view = view_.get();
    host_->range = row_->range;
    makeCommit(true);
  }
  // With the scripted timing, or the application's own.
  void makeCommit(bool scripted) {
    // The edit refers to the commit object replaced below, so it has to be gone before that.
    edit_.reset();
    WordEditsController::Hooks hooks;
    if (scripted) hooks.timing = [this](const wordedits::TimingInput& input) { return timing_(input); };
    hooks.updateCurrentFileTimestamp = [this] { ++stamps_; };
    commit_ = std::make_unique<TokensAsTyped>(ad_, *host_, undo_, hooks);
    edit_ = std::make_unique<InPlaceWordEdit>(ad_, *host_, *commit_);
    // The rules are built once and keep their gate; pointing the gate at the new edit is enough to
    // reconnect them, whereas the view may be new and is given the rules each time.
    gate_.edit = edit_.get();
    if (!rules_) rules_ = std::make_unique<TextViewEditing>(ad_, gate_);
    view_->editing = rules_.get();
  }
  void TearDown() override {
    // Ends the edit while the view, host and commit it works with are still there.
    edit_.reset();
    WordEditsControllerTest::TearDown();
  }

  struct GateToEdit : FakeKeyNeighbours {
    InPlaceWordEdit* edit = nullptr;
    void willEditText(EditableTextView&, QBTextRun range, const QString& replacement) override {
      edit->willEditText(range.location, range.length, replacement);
    }
  };

  std::unique_ptr<EditRow> row_;
  std::unique_ptr<FakeEditableTextView> view_;
  std::unique_ptr<TokensAsTyped> commit_;
  std::unique_ptr<InPlaceWordEdit> edit_;
  GateToEdit gate_;
  std::unique_ptr<TextViewEditing> rules_;
};

TEST_F(CommitThroughEdit, TypedEditsBecomeRecords) {
  struct Case {
    const char* name;
    int word;
    const char* character;  // typed over the word's text
    const char* more;       // then typed at the caret
    std::map<size_t, std::pair<qint64, qint64>> times;
    std::vector<std::pair<QString, Value>> expected;  // records as stored afterwards
  };
  // Typing over "fine." yields "x.", as the closing full stop is kept, and W3 holds its times of
  // 2500 to 2900. In the second case W4's 3000 to 3400 is split at 3200 between "x" and the new
  // "y".
  const std::vector<Case> cases = {
      {"a retype keeps the word and its times", 3, "x", "", {},
       {{"W3", Value(Value::Object{{"name", "x."}, {"start", 2500}, {"end", 2900}, {"status", 2}})}}},
      {"a word typed as two adds a record", 4, "x", " y", {{0, {3000, 3200}}, {1, {3200, 3400}}},
       {{"W4", Value(Value::Object{{"name", "x"}, {"start", 3000}, {"end", 3200}, {"status", 2}})},
        {"*", Value(Value::Object{{"name", "y"}, {"start", 3200}, {"end", 3400}, {"status", 3}})}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    timing_.times = c.times;
    const auto before = records();
    host_->selection = {ad_.words()->at(size_t(c.word))};
    ad_.setCurrentWord(host_->selection.front());
    edit_->editWordsStartWithMode(0, QString::fromUtf8(c.character));
    ASSERT_TRUE(ad_.isEditing());
    // An empty string means nothing more is typed, so the edit is finished straight after the
    // first character.
    if (*c.more) edit_->insertStringIntoTextView(QString::fromUtf8(c.more));
    edit_->editWordsFinishWithResumePlayback(false);
    EXPECT_FALSE(ad_.isEditing());
    auto after = records();
    for (const auto& [uuid, record] : c.expected) {
      // "*" stands for a record whose uuid is made up during the edit and cannot be listed
      // beforehand; it is found further down as the key that was not there before.
      if (uuid != "*") {
        EXPECT_EQ(after[uuid], record) << uuid.toStdString();
        after.erase(uuid);
        continue;
      }
      // The new record, whatever its uuid.
      const auto added = std::find_if(after.begin(), after.end(), [&](const auto& entry) { return !before.count(entry.first); });
      ASSERT_NE(added, after.end());
      EXPECT_EQ(added->second, record);
      after.erase(added);
    }
    auto untouched = before;
    for (const auto& [uuid, record] : c.expected) untouched.erase(uuid);
    // The expected records were taken out of both maps, so what remains, the old w0 to w9 and both
    // ranges included, must be untouched.
    EXPECT_EQ(after, untouched);
    EXPECT_EQ(undo_.undoCount(), 1u);
    undo_.undo();
    auto undone = records();
    // An undone new word leaves its record behind, so keys that were not there before are dropped
    // prior to comparing.
    std::erase_if(undone, [&](const auto& entry) { return !before.count(entry.first); });
    EXPECT_EQ(undone, before);
  }
}

// The application's timing: a word typed as two is placed inside the gap of the word it replaces,
// each part at least 90 ms, and the neighbours keep their times.
TEST_F(CommitThroughEdit, AWordTypedAsTwoIsTimedInsideItsGap) {
  // SetUp installed the scripted timing; rebuilding without the hook lets the controller use its
  // own.
  makeCommit(false);
  host_->selection = {ad_.words()->at(4)};
  ad_.setCurrentWord(host_->selection.front());
  edit_->editWordsStartWithMode(0, QStringLiteral("good"));
  // The space goes in through the view, and so past the editing rules and the gate, while the text
  // after it is handed to the edit directly.
  ASSERT_TRUE(view_->insertText(QStringLiteral(" ")));
  edit_->insertStringIntoTextView(QStringLiteral("day"));
  edit_->editWordsFinishWithResumePlayback(false);
  // Six words with one typed as two make seven. If the timing refuses the edit, the end of its
  // debug text is printed to show why.
  ASSERT_EQ(ad_.words()->size(), 7u) << ad_.debugCharacterEditing().right(600).toStdString();
  const QStringList texts = liveTexts();
  EXPECT_EQ(texts.mid(0, 4), (QStringList{"Well@1000-1400", "I@1500-1900", "am@2000-2400", "fine.@2500-2900"}));
  EXPECT_EQ(texts.last(), "there@3500-3900");
  for (int i : {4, 5}) {
    const QBWordPtr& w = ad_.words()->at(size_t(i));
    // The gap runs from the end of "fine." at 2900 to the start of "there" at 3500. Its 600 ms
    // leave ample room for two parts of at least 90 ms, so the test checks the bounds and not
    // exact times.
    EXPECT_GE(w->start(), 2900) << w->name().toStdString();
    EXPECT_LE(w->end(), 3500) << w->name().toStdString();
    EXPECT_GE(w->end() - w->start(), 90) << w->name().toStdString();
  }
  EXPECT_EQ(ad_.words()->at(4)->name(), "good");
  EXPECT_EQ(ad_.words()->at(5)->name(), "day");
  // Status 3 marks a word created by the user, so "day" was stored as a new record and not as a
  // change to the old one.
  EXPECT_EQ(records()[ad_.words()->at(5)->uuid()].child("status").toInt(), 3);
  EXPECT_EQ(undo_.undoCount(), 1u);
}

}  // namespace
