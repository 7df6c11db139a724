#pragma once

#include "model/QBModelFwd.h"

#include <QString>
#include <functional>
#include <optional>

class AppState;

// The channel waveforms an audio configuration panel shows: restored from the waveform cache when
// it still matches the media file, else settled without one, else generated. One instance serves
// the pending files' panel and one the open file's; they differ only in how a finished run shows
// its views. Main thread only.
class AudioPanelWaveforms {
 public:
  AudioPanelWaveforms(AppState& ad, bool isForPendingFiles) : ad_(ad), isForPendingFiles_(isForPendingFiles) {}

  // Whether the volume holding `path` is local; none when that cannot be told.
  using VolumeIsLocal = std::function<std::optional<bool>(const QString& path)>;
  static std::optional<bool> volumeIsLocal(const QString& path);
  void setVolumeIsLocal(VolumeIsLocal test) { volumeIsLocal_ = std::move(test); }

  // YES when every channel of the media file is settled (from the cache, or without a waveform);
  // NO when generation was queued for its tracks that were not generating already.
  bool restoreWaveformsForMediaFile(const QBMediaFilePtr& mediaFile, qint64 parentFileType);

 private:
  void channelSettled(const QBAudioChannelPtr& channel);

  AppState& ad_;
  bool isForPendingFiles_;
  VolumeIsLocal volumeIsLocal_ = &AudioPanelWaveforms::volumeIsLocal;
};
