#pragma once

// A playback controller over the test's own state and settings, with every neighbour a recording
// fake and an open file (the speed at its registered 100 %).

#include "RecordingNeighbours.h"

#include "app/state/AppState.h"
#include "app/state/DefaultsKeys.h"
#include "model/QBFile.h"
#include "platform/system/UserDefaults.h"
#include "playback/PlaybackController.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace playbacktest {

class PlaybackFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    defaults_.registerDefaults({{DefaultsKeys::QBPlaybackRate, qint64(100)}});
    ad_.setCurrentFile(file_);
    playback_.setNeighbours(n_.all());
  }

  QTemporaryDir dir_;
  AppState ad_;
  UserDefaults defaults_{dir_.filePath(QStringLiteral("defaults.ini"))};
  PlaybackController playback_{ad_, defaults_};
  RecordingNeighbours n_;
  QBFilePtr file_ = std::make_shared<QBFile>();
};

}  // namespace playbacktest
