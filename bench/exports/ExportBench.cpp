// The caption exports of a two-hour transcript (18,000 words, pages from the layout): the
// snapshot of the pages, the writer, and the atomic write to disk, as one export does them.

#include "CaptionBenchFile.h"

#include "exchange/ExportFrame.h"
#include "exchange/formats/FormatWriter.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using captionbench::OpenFile;

template <typename Writer>
void runExport(benchmark::State& state) {
  const GeneratedTranscript t = generateTranscript(20261216, TranscriptShape{});
  OpenFile open(t, 25);
  open.manager.createAllCaptionPages();
  ExportServices services;
  services.state = &open.state;
  ExportFrame frame(services);
  QTemporaryDir out;
  const Writer writer;
  const QString path = out.filePath(QStringLiteral("export.") + writer.extension());
  int64_t bytes = 0;
  for (auto _ : state) {
    ExportDocument document = frame.snapshot();
    document.timing = {MediaTime::make(1, 25), false};
    const ExportBytes written = writer.write(document);
    if (!written.ok() || !ExportFrame::writeExportFile(path, written.bytes).isEmpty()) state.SkipWithError("export failed");
    bytes = written.bytes.size();
  }
  state.counters["pages"] = double(open.state.captionPages()->size());
  state.counters["bytes"] = double(bytes);
}

void BM_SubRip(benchmark::State& state) { runExport<SubRipWriter>(state); }
void BM_WebVTT(benchmark::State& state) { runExport<WebVTTWriter>(state); }
void BM_TimedText(benchmark::State& state) { runExport<TimedTextWriter>(state); }

}  // namespace

BENCHMARK(BM_SubRip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebVTT)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimedText)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
