#pragma once

#include "model/QBModelFwd.h"
#include "model/QBProperty.h"

#include <QList>

#include <cstdint>

// One audio track of a media file.
class QBAudioTrack {
 public:
  QBAudioTrack() = default;
  QBAudioTrack(const QBAudioTrack&) = delete;
  QBAudioTrack& operator=(const QBAudioTrack&) = delete;

  QB_PROPERTY(AssetTrackPtr, assetTrack, setAssetTrack)
  // The channels in channel order; each refers back to this track weakly.
  QB_MUTABLE_PROPERTY(QList<QBAudioChannelPtr>, audioChannels, setAudioChannels)
  // Channels per layout group: 1 by default, 2 for stereo, 6 for the 5.1 layouts.
  QB_PROPERTY(int64_t, audioLayout, setAudioLayout, 1)
  QB_PROPERTY(QBAudioTapMixerPtr, audioTapMixer, setAudioTapMixer)
  QB_PROPERTY(MediaCompositionPtr, composition, setComposition)  // one-track composition
  QB_PROPERTY(int32_t, compositeAssetTrackID, setCompositeAssetTrackID, 0)
  QB_PROPERTY(bool, isGeneratingWaveform, setIsGeneratingWaveform)
};
