// A paste of five words over one word in the middle of the seeded two-hour transcript, from the
// paste command to the return of the transcript node's update: the text's typography, the timing
// of the new words, the write and the undo registration. Each paste is undone between iterations.
#include "BenchTranscript.h"

#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "playback/PlaybackController.h"
#include "transcript/SpeakerRangeEdits.h"
#include "transcript/WordEditingController.h"
#include "transcript/WordEditingHost.h"
#include "transcript/WordEditsController.h"

#include <benchmark/benchmark.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>

namespace {

// One selected word; ranges by time; the panels and the player do nothing.
class PasteHost : public WordEditingHost {
 public:
  explicit PasteHost(AppState& ad) : ad_(ad) {}
  EditableTextView* currentTextView() const override { return nullptr; }
  WordList selectedWords() const override { return {word}; }
  bool hasMultipleWordsSelected() const override { return false; }
  void clearSelection() override {}
  QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr& w) const override {
    return speakerrangeedits::speakerRangeAtTime(*ad_.speakerRanges(), w->start());
  }
  void reloadWordsRow(qint64) override {}
  double playerRate() const override { return 0; }
  void stopPlayback() override {}
  void resumePlayback() override {}
  void seekToMilliseconds(qint64, std::function<void()>) override {}
  void setSpeakersPanelEditable(bool) override {}
  void refreshSpeakerRangeChangesAllowed() override {}
  void refreshOverrideControls() override {}
  void reopenWordsOverrideForWord(const QBWordPtr&) override {}
  void setEditButtonOn(bool) override {}
  void refreshEditingOptions() override {}
  void setSearchFieldEnabled(bool) override {}
  void resetFocus() override {}
  void setArrowCursor() override {}
  void askToRetryOfflineCommit(std::function<void(bool)>) override {}
  void showWordEditingError(const QString&) override { ++errors; }
  QString signedInUid() const override { return {}; }
  qint64 currentFileDuration() const override { return ad_.words()->back()->end() + 1000; }

  QBWordPtr word;
  int errors = 0;

 private:
  AppState& ad_;
};

void BM_PasteFiveWordsOverOne(benchmark::State& s) {
  AppState state;
  loadBenchTranscript(state, false);
  state.currentFile()->setUuid(QStringLiteral("bench"));
  state.setCurrentSpeakerRangeIndex(0);
  state.setWordsDeleted(WordSet{});
  auto store = std::make_shared<clouddb::MemoryStore>();
  clouddb::Database db(store, QStringLiteral("bench"));
  db.setPrincipal(clouddb::Principal::service());
  state.setWordsMetadataRef(db.reference(QStringLiteral("transcripts/bench/words")));
  state.setSpeakerRangesMetadataRef(db.reference(QStringLiteral("transcripts/bench/speaker_ranges")));

  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
  PlaybackController playback(state, defaults);
  UndoManager undo;
  undo.setGroupsByEvent(false);
  undo.setLevelsOfUndo(20);
  PasteHost host(state);
  WordEditsController apply(state, host, undo, WordEditsController::Hooks{});
  WordEditingController controller(state, undo, playback);
  controller.setEditHost(host, apply);
  host.word = state.words()->at(state.words()->size() / 2);
  QGuiApplication::clipboard()->setText(QStringLiteral("one two three four five"));
  const size_t words = state.words()->size();

  for (auto _ : s) {
    controller.paste();
    s.PauseTiming();
    if (state.words()->size() != words + 4) s.SkipWithError("the paste did not make five words");
    undo.undo();
    QCoreApplication::processEvents();  // the store's acknowledgements
    s.ResumeTiming();
  }
  s.counters["words"] = static_cast<double>(words);
  s.counters["errors"] = host.errors;
}

}  // namespace

BENCHMARK(BM_PasteFiveWordsOverOne)->Unit(benchmark::kMillisecond);
