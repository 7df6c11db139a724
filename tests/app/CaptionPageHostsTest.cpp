// The caption page snapshots and their restore behind the transcript's hosts, in the launched
// application: a word deletion through the word-editing area and a speaker-range deletion through
// the speakers area, in captions mode, each with a relayout that moves a word from one page to the
// one before (a stand-in relayout that does exactly that, so the undo has a known change to
// reverse), and every speaker operation that lays a range's pages out (given likewise); then the
// four speaker operations again with the caption engine's own relayout, speaker names on. Undo and
// redo put the page records back exactly, in memory and in the database.
#include "PlaybackApp.h"
#include "SpeakerTranscript.h"
#include "WindowParts.h"

#include "app/areas/SpeakersArea.h"
#include "app/areas/WordEditingArea.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionPageStore.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/DatabaseReference.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBSpeaker.h"
#include "platform/clouddb/Database.h"
#include "platform/system/UndoManager.h"
#include "transcript/QBTableViewTranscript.h"
#include "transcript/SpeakersController.h"
#include "transcript/WordEditingController.h"
#include "transcript/WordEditsController.h"
#include "support/LogCapture.h"
#include "support/StoreValuePrinting.h"
#include "timeline/AddWordsEdits.h"
#include "timeline/AddWordsSession.h"

#include "CaptionFixture.h"

#include <QApplication>
#include <QMessageBox>

namespace {

using clouddb::Value;

// What the relayout of the edited words will do, reduced to what undo has to reverse: the edited
// words that left the transcript leave their lines, emptied lines and pages go, the first word of
// the second page moves to the end of the first page, and what changed is saved.
bool moveAWordBetweenPages(AppState& state, CaptionEditingController& captions, const WordList& edited) {
  std::vector<QBCaptionPagePtr> pages = *state.captionPages();
  std::vector<QBCaptionPagePtr> emptied;
  for (const QBCaptionPagePtr& page : pages) {
    for (const QBCaptionLinePtr& line : page->captionLines())
      for (const QBWordPtr& word : edited)
        if (word->deleted()) line->words().removeAll(word);
    page->captionLines().removeIf([](const QBCaptionLinePtr& line) { return line->words().isEmpty(); });
    if (page->captionLines().isEmpty()) emptied.push_back(page);
  }
  std::erase_if(pages, [](const QBCaptionPagePtr& page) { return page->captionLines().isEmpty(); });
  state.setCaptionPages(pages);
  const QBCaptionPagePtr first = pages.at(0);
  const QBCaptionPagePtr second = pages.at(1);
  const QBWordPtr moved = second->captionLines().first()->words().takeFirst();
  first->captionLines().last()->words().append(moved);
  moved->setCaptionPage(first);
  first->setEndFrame(second->startFrame() - 2);
  captions.pageStore().saveCaptionPageChanges(emptied, {}, {first, second});
  return true;
}

class RelayingWordEditingArea : public WordEditingArea {
 public:
  RelayingWordEditingArea(MainWindow& window, AppState& state, AreaControllers controllers)
      : WordEditingArea(window, state, controllers, {}, [] {}), state_(state), captions_(*controllers.captions) {}
  bool relayoutCaptionPagesForEditedWords(const WordList& words) override {
    return moveAWordBetweenPages(state_, captions_, words);
  }

 private:
  AppState& state_;
  CaptionEditingController& captions_;
};

// What a speaker range's relayout will do, reduced likewise: the first word of the last page that
// has more than one moves to the end of the page before it, and both are saved.
void moveAWordBack(AppState& state, CaptionEditingController& captions) {
  const std::vector<QBCaptionPagePtr>& pages = *state.captionPages();
  for (size_t i = pages.size(); i-- > 1;) {
    QList<QBWordPtr>& words = pages[i]->captionLines().first()->words();
    if (words.size() < 2) continue;
    const QBWordPtr moved = words.takeFirst();
    pages[i - 1]->captionLines().last()->words().append(moved);
    moved->setCaptionPage(pages[i - 1]);
    captions.pageStore().saveCaptionPageChanges({}, {}, {pages[i - 1], pages[i]});
    return;
  }
}

class RelayingSpeakersArea : public SpeakersArea {
 public:
  RelayingSpeakersArea(MainWindow& window, AppState& state, AreaControllers controllers, QBTableViewTranscript* table)
      : SpeakersArea(window, state, controllers, table, nullptr, {}), state_(state), captions_(*controllers.captions) {}
  bool relayoutCaptionPagesForEditedWords(const WordList& words) override {
    return moveAWordBetweenPages(state_, captions_, words);
  }
  void relayoutCaptionPagesForSpeakerRange(const QBSpeakerRangePtr&) override { moveAWordBack(state_, captions_); }
  void relayoutCaptionPagesForSpeakerRanges(const std::vector<QBSpeakerRangePtr>& ranges) override {
    for (size_t i = 0; i < ranges.size(); ++i) moveAWordBack(state_, captions_);
  }

 private:
  AppState& state_;
  CaptionEditingController& captions_;
};

// The launched application with file F1 open: its caption pages as records, in memory and as the
// database holds them.
class CaptionPagesApp : public PlaybackAppTest {
 protected:
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
    PlaybackAppTest::TearDown();
  }
  // Every page's record, as one value.
  Value records() {
    const QBCaptionPageSnapshots snapshots = app_->captionEditing()->snapshotsForAllCaptionPages();
    Value::Object object;
    for (auto it = snapshots.cbegin(); it != snapshots.cend(); ++it) object.emplace(it.key(), it.value());
    return Value(std::move(object));
  }
  // The pages node as the database holds it, once every write is acknowledged.
  Value storedPages() {
    clouddb::Database& db = *app_->database();
    EXPECT_TRUE(testsupport::waitUntil([&] { return db.pendingWriteCount() == 0; }));
    std::optional<Value> value;
    app_->state().transcriptsMetadataRef().child("F1/captions/pages").readOnce([&](const clouddb::Snapshot& s) {
      value = s.value();
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return value.has_value(); }));
    return value.value_or(Value());
  }
};

class CaptionPageHosts : public CaptionPagesApp {
 protected:
  void SetUp() override {
    CaptionPagesApp::SetUp();
    app_->database()->setPrincipal(clouddb::Principal::service());
    AppState& state = app_->state();
    openLoadedFile(state, true)->setFileMetadataRef(makeDatabaseReference(state.filesMetadataRef().child("F1")));
    const QBSpeakerPtr ada = apptest::makeSpeaker("ADA", "Ada", "blue"), bob = apptest::makeSpeaker("BOB", "Bob", "blue");
    const WordList words = apptest::setSpeakerTranscript(state, SpeakerSet{ada, bob}, {{"A", ada, 0}, {"B", bob, 4000}}, 8);
    // Three pages of two, three and three words.
    std::vector<QBCaptionPagePtr> pages;
    for (const auto& [uuid, from, to] : {std::tuple{"P0", 0, 1}, {"P1", 2, 4}, {"P2", 5, 7}}) {
      auto page = std::make_shared<QBCaptionPage>(state.captionsManager()->captionContext());
      page->setUuid(uuid);
      page->setStartFrame(words[size_t(from)]->start() / 40);
      page->setEndFrame(words[size_t(to)]->end() / 40 + 5);
      auto line = std::make_shared<QBCaptionLine>(state.captionsManager()->captionContext());
      line->setUuid(QStringLiteral("%1-L").arg(uuid));
      for (int i = from; i <= to; ++i) {
        line->words().append(words[size_t(i)]);
        words[size_t(i)]->setCaptionPage(page);
      }
      page->captionLines().append(line);
      pages.push_back(page);
    }
    state.setCaptionPages(pages);
    // The only computer with the file: it edits.
    state.setHasFullAccess(true);
    state.setCurrentMode(QBViewingModeCaptions);
    state.setIsViewingOnly(false);
    app_->speakersController()->buildSpeakersList();
    app_->captionEditing()->saveAllCaptionPages();
    undo().removeAllActions();

    AreaControllers c;
    c.wordEditing = app_->wordEditing();
    c.playback = app_->playback();
    c.captions = app_->captionEditing();
    c.speakers = app_->speakersController();
    c.captionsManager = state.captionsManager();
    c.transcript = app_->transcript();
    wordArea_ = std::make_unique<RelayingWordEditingArea>(*app_->mainWindow(), state, c);
    commit_ = std::make_unique<WordEditsController>(state, *wordArea_, undo(), WordEditsController::Hooks{});
    app_->wordEditing()->setEditHost(*wordArea_, *commit_);
    speakersArea_ = std::make_unique<RelayingSpeakersArea>(
        *app_->mainWindow(), state, c, part<QBTableViewTranscript>(*app_->mainWindow(), "tableView"));
    app_->speakersController()->setHost(speakersArea_.get());
  }
  UndoManager& undo() { return *app_->state().undoManager(); }
  QBWordPtr word(int i) const {
    for (const QBWordPtr& w : *app_->state().words())
      if (w->uuid() == QStringLiteral("W%1").arg(i)) return w;
    return nullptr;
  }
  // Undo and redo run the transcript's posted work (rows, speakers) before the next step.
  void settle() { QCoreApplication::processEvents(); }

  std::unique_ptr<RelayingWordEditingArea> wordArea_;
  std::unique_ptr<WordEditsController> commit_;
  std::unique_ptr<RelayingSpeakersArea> speakersArea_;
};

TEST_F(CaptionPageHosts, AWordDeletionWhoseRelayoutMovesAWordUndoesAndRedoesExactly) {
  const Value before(records());
  ASSERT_EQ(storedPages(), before);
  const QBWordPtr deleted = word(1);
  app_->wordEditing()->deleteWords({deleted});
  settle();
  const Value after(records());
  ASSERT_NE(after, before);
  EXPECT_EQ(after.child("P0").child("lines").child("P0-L").child("word_uuids"), Value(Value::Object{{"W0", Value(0)}, {"W2", Value(1)}}));
  EXPECT_EQ(storedPages(), after);
  EXPECT_EQ(undo().undoActionName(), "Delete Word(s)");

  undo().undo();
  settle();
  EXPECT_EQ(records(), before);
  EXPECT_EQ(word(2)->captionPage()->uuid(), "P1");
  EXPECT_EQ(storedPages(), before);

  undo().redo();
  settle();
  EXPECT_EQ(records(), after);
  EXPECT_EQ(storedPages(), after);

  undo().undo();
  settle();
  EXPECT_EQ(records(), before);
  EXPECT_EQ(storedPages(), before);
}

TEST_F(CaptionPageHosts, ASpeakerRangeDeletionWhoseRelayoutMovesAWordUndoesAndRedoesExactly) {
  const Value before(records());
  const QBSpeakerRangePtr second = app_->state().speakerRanges()->at(1);
  app_->speakersController()->deleteSpeakerRange(second);
  settle();
  const Value after(records());
  ASSERT_NE(after, before);
  // W4 to W7 left with the range and the last page with them; W2 moved up to the first page.
  EXPECT_EQ(after.child("P0").child("lines").child("P0-L").child("word_uuids"),
            Value(Value::Object{{"W0", Value(0)}, {"W1", Value(1)}, {"W2", Value(2)}}));
  EXPECT_TRUE(after.child("P2").isNull());
  EXPECT_EQ(storedPages(), after);
  EXPECT_EQ(undo().undoActionName(), "Delete Speaker Range");

  // The last page comes back under its uuid, with its words.
  undo().undo();
  settle();
  EXPECT_EQ(records(), before);
  EXPECT_EQ(storedPages(), before);
  EXPECT_EQ(app_->state().speakerRanges()->size(), 2u);
  EXPECT_EQ(word(7)->captionPage()->uuid(), "P2");

  undo().redo();
  settle();
  EXPECT_EQ(records(), after);
  EXPECT_EQ(storedPages(), after);
  EXPECT_EQ(undo().undoActionName(), "Delete Speaker Range");

  undo().undo();
  settle();
  EXPECT_EQ(records(), before);
  EXPECT_EQ(storedPages(), before);
}

// Each of the four speaker operations on the open file, in captions mode: the pages and ranges it
// leaves, stored as shown, undone and redone in one step record for record. `records` and
// `storedPages` read the pages in memory and in the database; `middleWord` is a word inside the
// second range, not its first. Each step waits until its result shows (the relayout of the pages
// may run on a later turn of the event loop).
void expectEachSpeakerOperationUndoneInOneStep(AppDelegate& app, const std::function<Value()>& records,
                                               const std::function<Value()>& storedPages, const QBWordPtr& middleWord) {
  AppState& state = app.state();
  UndoManager& undo = *state.undoManager();
  SpeakersController& speakers = *app.speakersController();
  auto rangesNow = [&] {
    QStringList found;
    for (const QBSpeakerRangePtr& r : *state.speakerRanges())
      found << QStringLiteral("%1 %2 %3").arg(r->uuid(), r->speaker()->uuid()).arg(r->start());
    return found.join(QStringLiteral(" | ")).toStdString();
  };
  auto settleOn = [&](const std::function<bool()>& done) {
    return testsupport::waitUntil([&] { return done() && app.database()->pendingWriteCount() == 0; });
  };
  auto atMiddleWord = [&] {
    const WordList& words = *state.words();
    state.setCurrentWord(middleWord);
    state.setCurrentWordIndex(std::find(words.begin(), words.end(), middleWord) - words.begin());
  };
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"Insert Speaker Range", [&] { atMiddleWord(); speakers.insertSpeakerRangesAutoSelect(true); }},
      {"Add New Speaker", [&] { speakers.addNewSpeakerForRange(state.speakerRanges()->at(1)); }},
      {"Speaker Range Start Time", [&] { atMiddleWord(); speakers.changeSpeakerRangeStartToCurrentWord(); }},
      {"Merge Speaker", [&] { speakers.mergeSpeakerIntoSpeaker(state.speakerRanges()->at(1)->speaker(),
                                                                state.speakerRanges()->at(0)->speaker()); }},
  };
  // Each case ends where it began, so the next starts from the same pages and ranges.
  for (const Case& c : cases) {
    const Value before(records());
    const std::string rangesBefore = rangesNow();
    ASSERT_EQ(storedPages(), before) << c.name;
    c.run();
    EXPECT_TRUE(settleOn([&] { return undo.undoActionName() == QLatin1String(c.name) && records() != before; }))
        << c.name << ": " << undo.undoActionName().toStdString();
    const Value after(records());
    const std::string rangesAfter = rangesNow();
    EXPECT_NE(rangesAfter, rangesBefore) << c.name;
    EXPECT_EQ(storedPages(), after) << c.name;

    undo.undo();
    settleOn([&] { return records() == before && rangesNow() == rangesBefore; });
    EXPECT_EQ(records(), before) << c.name;
    EXPECT_EQ(rangesNow(), rangesBefore) << c.name;
    EXPECT_EQ(storedPages(), before) << c.name;
    EXPECT_FALSE(undo.canUndo()) << c.name << ": one step";

    undo.redo();
    settleOn([&] { return records() == after && rangesNow() == rangesAfter; });
    EXPECT_EQ(records(), after) << c.name;
    EXPECT_EQ(rangesNow(), rangesAfter) << c.name;
    EXPECT_EQ(storedPages(), after) << c.name;

    undo.undo();
    settleOn([&] { return records() == before; });
    EXPECT_EQ(records(), before) << c.name;
    EXPECT_EQ(storedPages(), before) << c.name;
    undo.removeAllActions();
  }
}

TEST_F(CaptionPageHosts, EachSpeakerOperationIsUndoneWithItsPagesInOneStep) {
  expectEachSpeakerOperationUndoneInOneStep(*app_, [&] { return records(); }, [&] { return storedPages(); }, word(5));
}

// Host speaks twelve words, Guest six, over pages the caption engine lays out itself at 25 fps with
// the speakers' names before each turn; the launched application's own speaker host relays the
// pages of every range an operation changes.
const char* kTwoTurns = R"({
  "file": {"frame_rate": 25, "speaker_mode": "name"},
  "settings": {"max_characters_per_line": 24, "max_lines_per_page": 2, "min_gap_frames": 2,
               "shot_change_boundary_frames": 3, "min_caption_duration_seconds": 0.5,
               "max_caption_duration_seconds": 7, "max_characters_per_second": 25},
  "speakers": [{"uuid": "host", "name": "Host"}, {"uuid": "guest", "name": "Guest"}],
  "ranges": [{"speaker": "host", "start": 0}, {"speaker": "guest", "at_word": 12}],
  "words": [{"name": "Welcome", "start": 1000, "end": 1300}, "back", "to", "the", "show", "tonight.",
            "We", "have", "a", "very", "special", "guest.",
            {"name": "Thank", "pause_ms": 1500}, "you", "for", "having", "me", "here."]
})";

// A caption fixture as the open file F1 in captions mode, its pages (the fixture's own, or laid out
// by the engine) saved, with no undo step.
class EngineCaptionPagesApp : public CaptionPagesApp {
 protected:
  void openFixture(const char* json, bool layOutPages) {
    app_->database()->setPrincipal(clouddb::Principal::service());
    AppState& state = app_->state();
    QBCaptionsManager& manager = *state.captionsManager();
    QString error;
    std::optional<captionfixture::CaptionFixture> fixture = captionfixture::parseFixture(json, &error);
    ASSERT_TRUE(fixture) << error.toStdString();
    fixture->file->setUuid(QStringLiteral("F1"));
    fixture->file->setFileMetadataRef(makeDatabaseReference(state.filesMetadataRef().child("F1")));
    captionfixture::installFixture(state, *fixture, manager.captionContext());
    fixture_ = *fixture;
    manager.setFile(fixture->file);
    state.setHasFullAccess(true);
    state.setIsViewingOnly(false);
    state.setCurrentMode(QBViewingModeCaptions);
    manager.prepareCaptionSourceWordsForLayout();
    if (layOutPages) manager.createAllCaptionPages();
    manager.applySpeakerNamesToLoadedCaptionPages();
    for (const QBCaptionPagePtr& page : *state.captionPages()) page->calculateReadingSpeed();
    app_->speakersController()->buildSpeakersList();
    app_->captionEditing()->saveAllCaptionPages();
    state.undoManager()->removeAllActions();
  }

  captionfixture::CaptionFixture fixture_;
};

class SpeakerOperationsWithTheEngine : public EngineCaptionPagesApp {
 protected:
  void SetUp() override {
    EngineCaptionPagesApp::SetUp();
    openFixture(kTwoTurns, true);
  }
  QStringList firstLines() const {
    QStringList lines;
    for (const QBCaptionPagePtr& page : *app_->state().captionPages()) lines << page->assembledLines().value(0);
    return lines;
  }
};

TEST_F(SpeakerOperationsWithTheEngine, EachIsUndoneWithTheEnginesPagesInOneStep) {
  // The names the engine put before each turn are what the operations will change.
  const QStringList lines = firstLines();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Host: "))) << lines.join('|').toStdString();
  EXPECT_EQ(lines.filter(QStringLiteral("Guest: ")).size(), 1) << lines.join('|').toStdString();
  expectEachSpeakerOperationUndoneInOneStep(*app_, [&] { return records(); }, [&] { return storedPages(); },
                                            fixture_.wordNamed(QStringLiteral("for")));
}

// Host speaks six words with a pause of 1.3 s after "to", all on one page; then Host's "We have"
// and Guest's three words, a page each.
const char* kPauseInAPage = R"({
  "file": {"frame_rate": 25, "speaker_mode": "name"},
  "settings": {"max_characters_per_line": 32, "max_lines_per_page": 2, "min_gap_frames": 2,
               "shot_change_boundary_frames": 3, "min_caption_duration_seconds": 0.5,
               "max_caption_duration_seconds": 7, "max_characters_per_second": 25},
  "speakers": [{"uuid": "host", "name": "Host"}, {"uuid": "guest", "name": "Guest"}],
  "ranges": [{"speaker": "host", "start": 0}, {"speaker": "guest", "at_word": 8}],
  "words": [{"name": "Welcome", "start": 1000, "end": 1300}, "back", "to", {"name": "the", "pause_ms": 1200},
            "show", "tonight.", "We", "have", "Thank", "you", "all."],
  "pages": [{"lines": [[0, 2], [3, 5]], "start_frame": 25, "end_frame": 113, "uuid": "p0"},
            {"lines": [[6, 7]], "start_frame": 115, "end_frame": 133, "uuid": "p1"},
            {"lines": [[8, 10]], "start_frame": 135, "end_frame": 170, "uuid": "p2"}]
})";

class AddedWordsWithTheEngine : public EngineCaptionPagesApp {
 protected:
  void SetUp() override {
    EngineCaptionPagesApp::SetUp();
    openFixture(kPauseInAPage, false);
  }
  // "two words" typed over the pause after "to", for the speaker the pop-up's tag names.
  bool addInThePause(int tag, const QBSpeakerPtr& chosen) {
    AppState& state = app_->state();
    addwords::AddInputs in;
    in.text = QStringLiteral("two words");
    in.previousWord = fixture_.wordNamed(QStringLiteral("to"));
    in.nextWord = fixture_.wordNamed(QStringLiteral("the"));
    in.startMs = in.previousWord->end();
    in.endMs = in.nextWord->start();
    in.tag = tag;
    in.chosen = chosen;
    in.ranges = *state.speakerRanges();
    int next = 0;
    in.newUUID = [next]() mutable { return QStringLiteral("added%1").arg(++next); };
    in.makeNewSpeaker = [this] { return app_->speakersController()->createNewSpeaker(); };
    return app_->speakersController()->addWordsInGap(AddWordsSession::addedWordsForPlan(addwords::planAddWords(in)));
  }
  QString dump() const {
    const std::vector<QBCaptionPagePtr>& pages = *app_->state().captionPages();
    return captionfixture::dumpCaptionPages(QList<QBCaptionPagePtr>(pages.begin(), pages.end()));
  }
  // Settles until the database holds every write and `done` holds.
  bool settleOn(const std::function<bool()>& done) {
    return testsupport::waitUntil([&] { return done() && app_->database()->pendingWriteCount() == 0; });
  }
};

// The added words' pages as the engine leaves them: every word on a listed page, one speaker
// range per page, pages in order that never overlap.
void expectPagesHoldTheAddedWords(AppState& state, const WordList& added) {
  const std::vector<QBCaptionPagePtr>& pages = *state.captionPages();
  QBCaptionsManager& manager = *state.captionsManager();
  for (const QBWordPtr& word : added) {
    ASSERT_TRUE(word->captionPage()) << word->name().toStdString();
    EXPECT_NE(std::find(pages.begin(), pages.end(), word->captionPage()), pages.end()) << word->name().toStdString();
  }
  for (size_t i = 0; i < pages.size(); ++i) {
    const QList<QBWordPtr> words = pages[i]->words();
    for (const QBWordPtr& word : words)
      EXPECT_EQ(manager.speakerRangeAtTime(word->start()), manager.speakerRangeAtTime(words.first()->start()))
          << "page " << i << " holds two speaker ranges at " << word->name().toStdString();
    if (i + 1 < pages.size()) EXPECT_LT(pages[i]->endFrame(), pages[i + 1]->startFrame()) << "pages " << i << " and " << i + 1;
  }
}

// Words added in the pause inside Host's page: for another speaker (a new one, or Guest chosen)
// the page is cut at the speaker seam they make and the words get a page of their own between its
// parts; for the previous speaker they join the page. No unreachable state is logged, the store
// holds what memory holds, undo puts every page record back and redo lays the words out again the
// same way.
TEST_F(AddedWordsWithTheEngine, WordsInAPauseOfAPageGetAPageOfTheirOwnSpeakerThroughUndoAndRedo) {
  AppState& state = app_->state();
  UndoManager& undo = *state.undoManager();
  const QBSpeakerPtr guest = fixture_.speakers.at(1);
  const QBWordPtr to = fixture_.wordNamed(QStringLiteral("to"));
  const QBWordPtr the = fixture_.wordNamed(QStringLiteral("the"));
  ASSERT_EQ(to->captionPage(), the->captionPage()) << "the pause lies inside one page";
  struct Case {
    const char* name;
    int tag;
    QBSpeakerPtr chosen;
    bool joinsThePage;
  };
  const Case cases[] = {
      {"New Speaker", addwords::TagNewSpeaker, nullptr, false},
      {"Guest chosen", addwords::TagListedSpeaker, guest, false},
      {"Previous Speaker", addwords::TagPreviousSpeaker, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Value before(records());
    const QString dumpBefore = dump();
    ASSERT_EQ(storedPages(), before);
    const size_t wordCount = state.words()->size();
    testsupport::LogCapture log;

    ASSERT_TRUE(addInThePause(c.tag, c.chosen));
    ASSERT_TRUE(settleOn([&] { return state.words()->size() == wordCount + 2; }));
    WordList added;
    for (const QBWordPtr& word : *state.words())
      if (word->uuid().startsWith(QStringLiteral("added"))) added.push_back(word);
    ASSERT_EQ(added.size(), 2u);
    expectPagesHoldTheAddedWords(state, added);
    EXPECT_EQ(added.front()->captionPage(), added.back()->captionPage());
    if (c.joinsThePage) {
      EXPECT_EQ(added.front()->captionPage(), to->captionPage());
      EXPECT_EQ(added.front()->captionPage(), the->captionPage());
    } else {
      EXPECT_NE(added.front()->captionPage(), to->captionPage());
      EXPECT_NE(added.front()->captionPage(), the->captionPage());
      EXPECT_NE(to->captionPage(), the->captionPage()) << "the page is cut at the speaker seam";
      EXPECT_EQ(added.front()->captionPage()->words().size(), 2);
    }
    const Value after(records());
    const QString dumpAfter = dump();
    EXPECT_EQ(storedPages(), after);

    undo.undo();
    EXPECT_TRUE(settleOn([&] { return state.words()->size() == wordCount && records() == before; }));
    EXPECT_EQ(records(), before);
    EXPECT_EQ(storedPages(), before);
    EXPECT_EQ(dump(), dumpBefore);

    // The redo lays the words out again: the same pages, the new ones under new uuids.
    undo.redo();
    EXPECT_TRUE(settleOn([&] { return state.words()->size() == wordCount + 2 && dump() == dumpAfter; }));
    EXPECT_EQ(dump(), dumpAfter);
    expectPagesHoldTheAddedWords(state, added);
    EXPECT_EQ(storedPages(), records());

    undo.undo();
    EXPECT_TRUE(settleOn([&] { return state.words()->size() == wordCount && records() == before; }));
    EXPECT_EQ(records(), before);
    EXPECT_EQ(storedPages(), before);
    EXPECT_FALSE(log.contains(QStringLiteral("(expected unreachable)"))) << log.lines.join('\n').toStdString();
    undo.removeAllActions();
  }
}

}  // namespace
