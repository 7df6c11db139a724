// Committing a word edit in the seeded two-hour transcript, its undo and its redo, each from the
// call to the return of the one database update, as the application runs them: the transcript in
// a SQLite store in a temporary folder and kept synced by the client, captions mode on (the host
// notes the relayout the commit asks for).
#include "../BenchSpin.h"
#include "BenchTranscript.h"
#include "BenchEditHost.h"

#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/SqliteStore.h"
#include "platform/system/UndoManager.h"
#include "transcript/SpeakerRangeEdits.h"
#include "transcript/WordEditsController.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

using benchsupport::spinUntil;
using clouddb::Value;

class CaptionsModeHost : public BenchEditHost {
 public:
  explicit CaptionsModeHost(AppState& state) : state_(state) {}
  QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr& w) const override {
    return speakerrangeedits::speakerRangeAtTime(*state_.speakerRanges(), w->start());
  }
  bool isModeCaptions() const override { return true; }
  bool relayoutCaptionPagesForEditedWords(const WordList&) override {
    ++relayouts;
    return true;
  }
  void locateMediaFileToMilliseconds(qint64, std::function<void()> completion) override { completion(); }
  qint64 currentFileDuration() const override { return 2 * 3600 * 1000; }

  int relayouts = 0;

 private:
  AppState& state_;
};

// The transcript's records as the store keeps them.
Value transcriptRecord(const AppState& state) {
  Value::Object words;
  for (const QBWordPtr& w : *state.words())
    words[w->uuid()] = Value(Value::Object{{"name", w->name()},
                                           {"start", w->start()},
                                           {"end", w->end()},
                                           {"status", qint64(w->status())},
                                           {"new_paragraph", w->newParagraph()}});
  Value::Object ranges;
  for (const QBSpeakerRangePtr& r : *state.speakerRanges())
    ranges[r->uuid()] = Value(Value::Object{{"start", r->start()}});
  return Value(Value::Object{{"words", Value(std::move(words))}, {"speaker_ranges", Value(std::move(ranges))}});
}

struct Fixture {
  QTemporaryDir dir;
  std::shared_ptr<clouddb::SqliteStore> store;
  std::unique_ptr<clouddb::Database> db;
  AppState state;
  UndoManager undo;
  std::unique_ptr<CaptionsModeHost> host;
  std::unique_ptr<WordEditsController> controller;

  Fixture() {
    loadBenchTranscript(state, false);
    state.currentFile()->setUuid(QStringLiteral("F"));
    store = std::make_shared<clouddb::SqliteStore>(dir.path() + "/bench.sqlite");
    db = std::make_unique<clouddb::Database>(store, QStringLiteral("bench"));
    db->setPrincipal(clouddb::Principal::service());
    const clouddb::Reference node = db->reference(QStringLiteral("transcripts/F"));
    bool written = false;
    node.setValue(transcriptRecord(state), [&](const clouddb::Error& e, const clouddb::Reference&) {
      if (e) qFatal("write failed: %s", qPrintable(e.message));
      written = true;
    });
    if (!spinUntil([&] { return written; })) qFatal("the transcript was not written");
    // Opening a file keeps its transcript synced: updates apply to the client's copy.
    node.keepSynced(true);
    bool read = false;
    node.readOnce([&](const clouddb::Snapshot&) { read = true; });
    if (!spinUntil([&] { return read; })) qFatal("the transcript was not read");
    state.setWordsMetadataRef(node.child(QStringLiteral("words")));
    state.setSpeakerRangesMetadataRef(node.child(QStringLiteral("speaker_ranges")));
    state.setWordsDeleted(WordSet{});
    state.setIsEditing(true);
    undo.setGroupsByEvent(false);
    host = std::make_unique<CaptionsModeHost>(state);
    controller = std::make_unique<WordEditsController>(state, *host, undo, WordEditsController::Hooks{});
  }

  // Lets the store take every write before the next timed step.
  void settle() {
    if (!spinUntil([&] { return db->pendingWriteCount() == 0; })) qFatal("writes did not finish");
  }
};

// One word in the middle retyped as two ("alpha beta"): the kept word changes, a new word is
// timed into its gap. Each iteration edits the next word along, then undoes and redoes it.
void BM_CommitUndoRedoInTheMiddle(benchmark::State& s) {
  Fixture f;
  size_t index = f.state.words()->size() / 2;
  double commitMs = 0, undoMs = 0, redoMs = 0;
  qint64 steps = 0;
  int serial = 0;
  for (auto _ : s) {
    const QBWordPtr word = f.state.words()->at(index);
    index += 3;
    word->setNamePending(QStringLiteral("alpha"));
    auto typed = std::make_shared<QBWord>();
    typed->setUuid(QStringLiteral("bench-new-%1").arg(++serial));
    typed->setNamePending(QStringLiteral("beta"));
    typed->setStatus(QBWordStatusCreatedByUser);
    f.state.setIsEditing(true);

    QElapsedTimer timer;
    timer.start();
    f.controller->editWords(WordList{word}, WordList{word, typed}, false, nullptr);
    const qint64 commit = timer.nsecsElapsed();
    f.settle();
    timer.restart();
    f.undo.undo();
    const qint64 undone = timer.nsecsElapsed();
    f.settle();
    timer.restart();
    f.undo.redo();
    const qint64 redone = timer.nsecsElapsed();
    f.settle();

    s.SetIterationTime(double(commit + undone + redone) / 1e9);
    commitMs += double(commit) / 1e6;
    undoMs += double(undone) / 1e6;
    redoMs += double(redone) / 1e6;
    ++steps;
  }
  s.counters["commit_ms"] = commitMs / double(steps);
  s.counters["undo_ms"] = undoMs / double(steps);
  s.counters["redo_ms"] = redoMs / double(steps);
  s.counters["relayouts"] = f.host->relayouts;
  s.counters["words"] = double(f.state.words()->size());
}
BENCHMARK(BM_CommitUndoRedoInTheMiddle)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace
