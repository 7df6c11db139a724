#pragma once

#include "CaptionTranscriptGenerator.h"

#include "state/AppState.h"
#include "state/TextMetrics.h"
#include "model/QBFile.h"

// The seeded two-hour transcript (or its single-range shape) as the open file's, at text size 14.
inline void loadBenchTranscript(AppState& state, bool singleRange) {
  TranscriptShape shape;
  shape.singleRange = singleRange;
  GeneratedTranscript generated = generateTranscript(7, shape);
  state.setTextSizeDisplay(14);
  TextMetrics::applyDisplay(state);
  auto file = std::make_shared<QBFile>();
  file->setCaptionType(QStringLiteral("closed"));
  state.setCurrentFile(file);
  state.setSpeakerRanges(std::move(generated.ranges));
  state.setWords(std::move(generated.words));
}
