#pragma once

// The caption benchmarks' generated transcript as an open-caption file in a built-in style, and
// its speaker batches laid out as the full build hands them over.

#include "CaptionBenchFile.h"
#include "CaptionTranscriptGenerator.h"
#include "model/QBCaptionPage.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "opencaptions/OpenCaptionSide.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <vector>

namespace openbench {

struct OpenCaptionFile {
  OpenCaptionFile(const GeneratedTranscript& t, const char* style) : transcript(t), open(t, 25) {
    open.state.currentFile()->setCaptionType(QStringLiteral("open"));
    open.state.currentFile()->setOpenCaptionSettings(QBOpenCaptionTemplate::builtInTemplateWithUUID(style));
  }
  // The speaker batches of the full build, each with its prefix, to the open layout.
  int64_t layOut(OpenCaptionSide& side) { return int64_t(pagesLaidOut(side).size()); }
  std::vector<QBCaptionPagePtr> pagesLaidOut(OpenCaptionSide& side) {
    std::vector<QBCaptionPagePtr> pages;
    std::vector<QBWordPtr> batch;
    QString prefix;
    QBSpeakerRangePtr previous;
    int64_t rangeIndex = -1;
    auto handOn = [&] {
      if (!batch.empty()) side.appendCaptionPagesForWords(batch, prefix, pages);
      batch.clear();
    };
    for (const auto& word : transcript.words) {
      while (rangeIndex + 1 < int64_t(transcript.ranges.size()) &&
             transcript.ranges[size_t(rangeIndex + 1)]->start() <= word->start())
        ++rangeIndex;
      const QBSpeakerRangePtr range = rangeIndex >= 0 ? transcript.ranges[size_t(rangeIndex)] : nullptr;
      if (range != previous && previous) handOn();
      if (range != previous || !previous) prefix = open.manager.formattedSpeakerPrefixForRange(range, QStringLiteral("name"));
      batch.push_back(word);
      previous = range;
    }
    handOn();
    return pages;
  }
  const GeneratedTranscript& transcript;
  captionbench::OpenFile open;
};

// A two-line page from the middle of the file, or none.
inline QBCaptionPagePtr twoLinePageFromMiddle(const std::vector<QBCaptionPagePtr>& pages) {
  for (size_t i = pages.size() / 2; i < pages.size(); ++i)
    if (pages[i]->captionLines().size() == 2) return pages[i];
  return nullptr;
}

// Runs the benchmarks in a GUI application, which fonts need; no display is needed.
inline int runWithFonts(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace openbench
