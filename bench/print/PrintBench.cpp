// The PDF export of a two-hour transcript (18,000 words), clean, at 12 points on Letter: the
// snapshot with the clean words, the page layout measured with the system font, and the whole
// document (layout, painting, Qt's PDF writer) as one export makes it.

#include "../BenchMain.h"
#include "CaptionBenchFile.h"

#include "exchange/ExportFrame.h"
#include "exchange/print/PdfWriter.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

using captionbench::OpenFile;

// The seeded transcript as the open file, and its clean snapshot at 12 points on Letter.
struct PrintBenchFile {
  GeneratedTranscript transcript = generateTranscript(20261216, TranscriptShape{});
  OpenFile open{transcript, 25};
  ExportFrame frame{ExportServices{&open.state}};
  const PdfWriter writer;

  ExportDocument cleanDocument() const {
    ExportDocument document = frame.snapshot(false);
    document.transcript = frame.transcriptSnapshot(true);
    document.transcript.textSize = 12;
    document.transcript.paper = {612, 792};
    document.transcript.lineFragmentPadding = 4;
    return document;
  }
};

void BM_PrintLayout(benchmark::State& state) {
  const PrintBenchFile file;
  int pages = 0;
  for (auto _ : state) pages = file.writer.layout(file.cleanDocument()).pageCount();
  state.counters["pages"] = pages;
}

void BM_PdfExport(benchmark::State& state) {
  const PrintBenchFile file;
  int64_t bytes = 0;
  for (auto _ : state) {
    const ExportBytes written = file.writer.write(file.cleanDocument());
    if (!written.ok()) state.SkipWithError("PDF failed");
    bytes = written.bytes.size();
  }
  state.counters["bytes"] = double(bytes);
}

}  // namespace

BENCHMARK(BM_PrintLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfExport)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QGuiApplication>(argc, argv); }
