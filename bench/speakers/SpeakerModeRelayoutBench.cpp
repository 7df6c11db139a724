// The caption speaker mode changed on the two-hour file of the caption benchmarks (18,000 words,
// about 300 speaker ranges, 25 fps) in captions mode, its pages on a fresh SQLite store: every
// range's prefix changes length between "name" and "hyphen", so every range's first page is laid
// out again (with the overflow absorption where the longer prefix needs it). Timed from the call
// to its return (the store's writes sent); the store's acknowledgements are waited for outside
// the timing.

#include "../BenchMain.h"
#include "CaptionBenchFile.h"
#include "CaptionBenchStore.h"
#include "CaptionTranscriptGenerator.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionEditingHost.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

using captionbench::OpenFile;
using captionbench::StoredFile;

namespace {

void BM_SpeakerModeRelayout(benchmark::State& state) {
  GeneratedTranscript transcript = generateTranscript(20261216, TranscriptShape{});
  OpenFile open(transcript, 25);
  StoredFile stored(open, QStringLiteral("speaker_mode"));
  NoCaptionEditingWindow window;
  CaptionEditingController editing(open.state, open.manager);
  editing.setHost(&window);
  open.manager.setCaptionEditing(&editing);
  open.state.setCurrentMode(QBViewingModeCaptions);
  open.manager.createAllCaptionPages();
  editing.saveAllCaptionPages();
  stored.settle();

  const QBFilePtr file = open.state.currentFile();
  double totalNs = 0;
  int64_t relayouts = 0;
  for (auto _ : state) {
    for (const char* to : {"hyphen", "name"}) {
      const QString from = file->captionsSpeakerMode();
      file->setCaptionsSpeakerMode(QString::fromLatin1(to));
      QElapsedTimer timer;
      timer.start();
      if (!open.manager.relayoutCaptionPagesForSpeakerModeChangeFromMode(from, QString::fromLatin1(to)))
        state.SkipWithError("the mode change laid nothing out");
      totalNs += double(timer.nsecsElapsed());
      ++relayouts;
      stored.settle();
    }
    state.SetIterationTime(totalNs / double(relayouts) / 1e9);
  }
  state.counters["relayout_ms"] = totalNs / double(relayouts) / 1e6;
  state.counters["ranges"] = double(open.state.speakerRanges()->size());
  state.counters["pages"] = double(open.state.captionPages()->size());
  open.manager.setCaptionEditing(nullptr);
}

}  // namespace

BENCHMARK(BM_SpeakerModeRelayout)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QGuiApplication>(argc, argv); }
