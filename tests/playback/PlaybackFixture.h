#pragma once

// A playback controller over the test's own state and settings, with every neighbour a recording
// fake and an open file (the speed at its registered 100 %).

#include "PlayerTestSupport.h"
#include "RecordingNeighbours.h"

#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "model/QBFile.h"
#include "model/QBWord.h"
#include "platform/media/MediaFixtures.h"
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

inline QBWordPtr word(const QString& name, int64_t start, int64_t end) {
  auto w = std::make_shared<QBWord>();
  w->setName(name);
  w->setStart(start);
  w->setEnd(end);
  return w;
}

// The fixture with a transcript of four words over a 3 s sine on a 1/25 s frame grid, ready to play.
class SineFixture : public PlaybackFixture {
 protected:
  void SetUp() override {
    PlaybackFixture::SetUp();
    file_->setHasTranscript(true);
    file_->setVideoFrameDuration(MediaTime::make(1, 25));
    ad_.setWords(words_);
    playback_.player()->replaceCurrentItemWithPlayerItem(readyItem(MediaAsset::assetWithPath(mediafixtures::sineWav())));
  }

  WordList words_{word("Hello.", 0, 400), word("this", 1000, 1300), word("is", 1400, 1600),
                  word("fine", 2000, 2400)};
};

}  // namespace playbacktest
