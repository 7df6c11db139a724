#pragma once

// Players of the playback tests: an item that is ready to play and a seek that has landed.

#include "platform/media/MediaPlayer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace playbacktest {

inline MediaTime ms(int64_t v) { return MediaTime::make(v, 1000); }

inline MediaPlayerItemPtr readyItem(const MediaAssetPtr& asset, AudioMixPtr mix = nullptr) {
  auto item = MediaPlayerItem::playerItemWithAsset(asset);
  item->setAudioMix(std::move(mix));
  EXPECT_TRUE(testsupport::waitUntil([&] { return item->status() == MediaPlayerItem::Status::ReadyToPlay; }));
  return item;
}

inline void seekAndWait(MediaPlayer& player, MediaTime t) {
  bool done = false;
  player.seekToTime(t, MediaTime::zero(), MediaTime::zero(), [&](bool) { done = true; });
  ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
}

}  // namespace playbacktest
