// The exports of a two-hour transcript (18,000 words): for the caption formats the snapshot of the
// pages from the layout, for the transcript formats the snapshot of ranges and words (the clean
// words rebuilt each time), then the writer and the atomic write to disk, as one export does them.

#include "CaptionBenchFile.h"

#include "exchange/ExportFrame.h"
#include "exchange/formats/FormatWriter.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using captionbench::OpenFile;

// One export as a command does it: the snapshot (`pages` for the caption formats; `fill` adds
// the transcript side), the writer, the atomic write.
template <typename Writer>
void runExport(benchmark::State& state, bool pages, void (*fill)(const ExportFrame&, ExportDocument&)) {
  const GeneratedTranscript t = generateTranscript(20261216, TranscriptShape{});
  OpenFile open(t, 25);
  if (pages) open.manager.createAllCaptionPages();
  ExportServices services;
  services.state = &open.state;
  ExportFrame frame(services);
  QTemporaryDir out;
  const Writer writer;
  const QString path = out.filePath(QStringLiteral("export.") + writer.extension());
  int64_t bytes = 0;
  for (auto _ : state) {
    ExportDocument document = frame.snapshot(pages);
    document.timing = {MediaTime::make(1, 25), false};
    fill(frame, document);
    const ExportBytes written = writer.write(document);
    if (!written.ok() || !ExportFrame::writeExportFile(path, written.bytes).isEmpty()) state.SkipWithError("export failed");
    bytes = written.bytes.size();
  }
  if (pages) state.counters["pages"] = double(open.state.captionPages()->size());
  state.counters["bytes"] = double(bytes);
}

void captionsOnly(const ExportFrame&, ExportDocument&) {}
// The clean words rebuilt each time, a stamp before every sentence.
void cleanWithSentenceStamps(const ExportFrame& frame, ExportDocument& document) {
  document.transcript = frame.transcriptSnapshot(true);
  document.transcript.timestamps = ExportTimestamps::StartOfSentence;
}
void verbatimForTheEditor(const ExportFrame& frame, ExportDocument& document) {
  document.transcript = frame.transcriptSnapshot(false);
  document.transcript.media =
      ExportFrame::mediaOf(QUrl::fromLocalFile(QStringLiteral("/media/Interview.mov")), nullptr, false);
}

void BM_SubRip(benchmark::State& state) { runExport<SubRipWriter>(state, true, captionsOnly); }
void BM_WebVTT(benchmark::State& state) { runExport<WebVTTWriter>(state, true, captionsOnly); }
void BM_TimedText(benchmark::State& state) { runExport<TimedTextWriter>(state, true, captionsOnly); }
void BM_WordClean(benchmark::State& state) { runExport<DocxWriter>(state, false, cleanWithSentenceStamps); }
void BM_Fcpxml(benchmark::State& state) { runExport<FcpxmlWriter>(state, false, verbatimForTheEditor); }
void BM_PlainText(benchmark::State& state) { runExport<PlainTextWriter>(state, false, cleanWithSentenceStamps); }

}  // namespace

BENCHMARK(BM_SubRip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebVTT)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimedText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordClean)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fcpxml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainText)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
