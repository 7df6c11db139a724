#pragma once

#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBMediaFile.h"
#include "platform/media/MediaAsset.h"
#include "playback/WaveformLevels.h"

#include <QFileInfo>
#include <QUrl>

#include <vector>

namespace wavetest {

// A media file record over `path` as the panel makes it: one track record per audio track of the
// asset, one channel record per channel, online, with the file's date.
inline QBMediaFilePtr mediaFileFor(const QString& path) {
  auto m = std::make_shared<QBMediaFile>();
  m->setFilePath(path);
  m->setUrl(QUrl::fromLocalFile(path));
  m->setMediaOnline(true);
  m->setModificationDate(QFileInfo(path).lastModified());
  auto asset = MediaAsset::assetWithPath(path);
  m->setAsset(asset);
  for (const auto& at : asset->tracksWithMediaType(MediaType::Audio)) {
    auto t = std::make_shared<QBAudioTrack>();
    t->setAssetTrack(at);
    for (uint32_t c = 0; c < at->channelCount; ++c) {
      auto ch = std::make_shared<QBAudioChannel>();
      ch->setParentAudioTrack(t);
      t->audioChannels().append(ch);
    }
    m->audioTracks().append(t);
  }
  return m;
}

inline std::vector<float> valuesOf(const QBAudioChannel& ch) {
  auto span = waveform::valuesOf(ch.waveformData(), ch.waveformData().size() / 4);
  return {span.begin(), span.end()};
}

inline QBAudioChannelPtr channelWith(const std::vector<float>& values, bool enabled = true) {
  auto ch = std::make_shared<QBAudioChannel>();
  ch->setWaveformData(waveform::toBytes(values));
  ch->setWaveformSampleCount(static_cast<int64_t>(values.size()));
  ch->setWaveformMax(values.empty() ? -50.0f : *std::max_element(values.begin(), values.end()));
  ch->setEnabled(enabled);
  return ch;
}

}  // namespace wavetest
