// A paste of five words over one word in the middle of the seeded two-hour transcript, from the
// paste command to the return of the transcript node's update: the text's typography, the timing
// of the new words, the write and the undo registration. Each paste is undone between iterations.
#include "BenchEditHost.h"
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
#include "transcript/WordEditsController.h"

#include <benchmark/benchmark.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>

namespace {

// The selected word's ranges by time, and the file's duration.
class PasteHost : public BenchEditHost {
 public:
  explicit PasteHost(AppState& ad) : ad_(ad) {}
  QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr& w) const override {
    return speakerrangeedits::speakerRangeAtTime(*ad_.speakerRanges(), w->start());
  }
  qint64 currentFileDuration() const override { return ad_.words()->back()->end() + 1000; }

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
