// Deleting a speaker range in the middle of the seeded two-hour transcript (18,000 words, 300
// ranges) and undoing it: the change set, the shared state, the one database update over the
// in-memory store and the undo registration. The views' reload on the next turn is left out (no
// host); the database delivers its writes between iterations, outside the timing.
#include "../BenchMain.h"
#include "CaptionTranscriptGenerator.h"

#include "state/AppState.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "transcript/SpeakersController.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

void settle(clouddb::Database& db) {
  while (db.pendingWriteCount() > 0 || !db.isConnected()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QCoreApplication::processEvents();
}

void BM_DeleteSpeakerRangeAndUndo(benchmark::State& s) {
  GeneratedTranscript generated = generateTranscript(7, TranscriptShape{});
  AppState state;
  auto file = std::make_shared<QBFile>();
  file->setUuid(QStringLiteral("F"));
  state.setCurrentFile(file);
  state.setCurrentMode(QBViewingModeTranscript);
  SpeakerSet speakers;
  for (const QBSpeakerRangePtr& range : generated.ranges) {
    range->speaker()->setRangeCount(range->speaker()->rangeCount() + 1);
    speakers.insert(range->speaker());
  }
  state.setSpeakers(speakers);
  state.setSpeakersDeleted(SpeakerSet{});
  state.setSpeakerRangesDeleted(SpeakerRangeSet{});
  state.setWordsDeleted(WordSet{});
  const size_t wordCount = generated.words.size();
  state.setSpeakerRanges(generated.ranges);
  state.setWords(std::move(generated.words));

  auto store = std::make_shared<clouddb::MemoryStore>();
  clouddb::Database db(store, QStringLiteral("speakersbench"));
  db.setPrincipal(clouddb::Principal::service());
  db.rootReference();
  settle(db);
  state.setSpeakersMetadataRef(db.reference(QStringLiteral("transcripts/F/speakers")));
  state.setSpeakerRangesMetadataRef(db.reference(QStringLiteral("transcripts/F/speaker_ranges")));
  state.setWordsMetadataRef(db.reference(QStringLiteral("transcripts/F/words")));

  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
  QBCaptionsManager captions(state, defaults);
  UndoManager undo;
  SpeakersController controller(state, undo, captions);
  const QBSpeakerRangePtr middle = generated.ranges[generated.ranges.size() / 2];

  for (auto _ : s) {
    controller.deleteSpeakerRange(middle);
    undo.undo();
    s.PauseTiming();
    if (state.words()->size() != wordCount) s.SkipWithError("the undo did not bring the words back");
    settle(db);
    s.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_DeleteSpeakerRangeAndUndo)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QCoreApplication>(argc, argv); }
