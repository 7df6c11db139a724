#pragma once

#include "state/AppState.h"
#include "state/LaunchTables.h"
#include "state/TextMetrics.h"
#include "model/QBFile.h"
#include "transcript/QBTableViewTranscript.h"
#include "transcript/TranscriptController.h"

#include <gtest/gtest.h>

// The shared state with a file of closed captions open, the transcript controller and its table.
class TranscriptWidgetFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    LaunchTables::applyTextColors(state);
    setTextSize(14);
    auto file = std::make_shared<QBFile>();
    file->setCaptionType(QStringLiteral("closed"));
    state.setCurrentFile(file);
  }
  void setTextSize(double size) {
    state.setTextSizeDisplay(size);
    TextMetrics::applyDisplay(state);
    grid = state.lineHeightDisplay();
  }

  AppState state;
  TranscriptController transcript{state};
  QBTableViewTranscript table;
  double grid = 0;
};
