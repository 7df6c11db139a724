// Speaker operations on the seeded two-hour transcript (18,000 words, 300 ranges), each with its
// undo: deleting a range, moving a range start and merging a speaker. Measured: the change set, the
// shared state, the one database update over the in-memory store and the undo registration. The
// views' reload on the next turn is left out (no host); the database delivers its writes between
// iterations, outside the timing.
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

#include <algorithm>
#include <cstdlib>

namespace {

void settle(clouddb::Database& db) {
  while (db.pendingWriteCount() > 0 || !db.isConnected()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QCoreApplication::processEvents();
}

// The open two-hour transcript with its speakers, over the in-memory store, and the controller
// without a host (no views, no caption pages).
struct OpenTranscript {
  OpenTranscript() : defaults(dir.filePath(QStringLiteral("defaults.ini"))) {
    GeneratedTranscript generated = generateTranscript(7, TranscriptShape{});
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
    wordCount = generated.words.size();
    state.setSpeakerRanges(generated.ranges);
    state.setWords(std::move(generated.words));
    db.setPrincipal(clouddb::Principal::service());
    db.rootReference();
    settle(db);
    state.setSpeakersMetadataRef(db.reference(QStringLiteral("transcripts/F/speakers")));
    state.setSpeakerRangesMetadataRef(db.reference(QStringLiteral("transcripts/F/speaker_ranges")));
    state.setWordsMetadataRef(db.reference(QStringLiteral("transcripts/F/words")));
    captions = std::make_unique<QBCaptionsManager>(state, defaults);
    controller = std::make_unique<SpeakersController>(state, undo, *captions);
  }
  const std::vector<QBSpeakerRangePtr>& ranges() const { return *state.speakerRanges(); }

  QTemporaryDir dir;
  AppState state;
  std::shared_ptr<clouddb::MemoryStore> store = std::make_shared<clouddb::MemoryStore>();
  clouddb::Database db{store, QStringLiteral("speakersbench")};
  UserDefaults defaults;
  std::unique_ptr<QBCaptionsManager> captions;
  UndoManager undo;
  std::unique_ptr<SpeakersController> controller;
  size_t wordCount = 0;
};

void BM_DeleteSpeakerRangeAndUndo(benchmark::State& s) {
  OpenTranscript open;
  const QBSpeakerRangePtr middle = open.ranges()[open.ranges().size() / 2];
  for (auto _ : s) {
    open.controller->deleteSpeakerRange(middle);
    open.undo.undo();
    s.PauseTiming();
    if (open.state.words()->size() != open.wordCount) s.SkipWithError("the undo did not bring the words back");
    settle(open.db);
    s.ResumeTiming();
  }
}

// Moving the start of a range in the middle two words later, then undoing it.
void BM_MoveRangeStartAndUndo(benchmark::State& s) {
  OpenTranscript open;
  const QBSpeakerRangePtr middle = open.ranges()[open.ranges().size() / 2];
  const qint64 start = middle->start();
  const WordList& words = *open.state.words();
  const auto first = std::find_if(words.begin(), words.end(), [&](const QBWordPtr& w) { return w->start() >= start; });
  const QBWordPtr target = *(first + 2);
  for (auto _ : s) {
    open.controller->changeSpeakerRangeStartToWord(middle, target);
    open.undo.undo();
    s.PauseTiming();
    if (middle->start() != start) s.SkipWithError("the undo did not move the start back");
    settle(open.db);
    s.ResumeTiming();
  }
}

// Merging the speaker whose range count is nearest 50 into another (neither the Lyrics speaker),
// then undoing it; the ranges merged are reported.
void BM_MergeSpeakerAndUndo(benchmark::State& s) {
  OpenTranscript open;
  std::vector<QBSpeakerPtr> speakers;
  for (const QBSpeakerPtr& speaker : *open.state.speakers())
    if (!speaker->isLyrics()) speakers.push_back(speaker);
  std::sort(speakers.begin(), speakers.end(), [](const QBSpeakerPtr& a, const QBSpeakerPtr& b) {
    return std::abs(a->rangeCount() - 50) < std::abs(b->rangeCount() - 50);
  });
  const QBSpeakerPtr merged = speakers.front();
  const QBSpeakerPtr into = speakers.back();
  const size_t rangeCount = open.ranges().size();
  s.counters["merged_ranges"] = double(merged->rangeCount());
  for (auto _ : s) {
    open.controller->mergeSpeakerIntoSpeaker(merged, into);
    open.undo.undo();
    s.PauseTiming();
    if (open.ranges().size() != rangeCount) s.SkipWithError("the undo did not bring the ranges back");
    settle(open.db);
    s.ResumeTiming();
  }
}

// The speaker-range controls' answer for the current word, as at every highlighted word: the word
// in the middle of a range in the middle of the file.
void BM_RefreshSpeakerRangeChangesAllowed(benchmark::State& s) {
  OpenTranscript open;
  const WordList& words = *open.state.words();
  const size_t middle = words.size() / 2;
  open.state.setCurrentWord(words[middle]);
  open.state.setCurrentWordIndex(qint64(middle));
  for (auto _ : s) {
    open.controller->refreshSpeakerRangeChangesAllowed();
    benchmark::DoNotOptimize(open.state.speakerRangeAddButtonState());
  }
  if (open.state.speakerRangeAddButtonState() == 0) s.SkipWithError("the add button is hidden");
}

}  // namespace

BENCHMARK(BM_RefreshSpeakerRangeChangesAllowed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeleteSpeakerRangeAndUndo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveRangeStartAndUndo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeSpeakerAndUndo)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QCoreApplication>(argc, argv); }
