#pragma once

#include "model/QBModelFwd.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/AudioProcessingTap.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Why a conversion failed, as its alert shows it.
struct ConversionError {
  QString description;
  QString recoverySuggestion;
  QString failureReason;
};

// The failure of a conversion whose file holds no sound (empty, or without a single audio packet):
// such a file is never uploaded.
ConversionError emptyConversionError();

// What a conversion reads, decided on the main thread from the pending file's audio configuration:
// the asset tracks (by track ID) of its media files' tracks that have an enabled channel and a tap
// mixer, through a mix of exactly those mixers; with none chosen, every audio track unprocessed.
struct ConversionSource {
  std::vector<int32_t> trackIDs;  // empty: every audio track
  AudioMixPtr mix;  // none: the tracks unprocessed
  // An MP3 audio file loses its last 50 ms.
  bool trimTail = false;
  QString fileName;  // for messages
};

// Gives the pending file its mix when it has none yet (every online track with a tap mixer) and
// chooses the tracks.
ConversionSource conversionSourceForPendingFile(QBFilePending& pending);

// Converts one asset's audio into a mono AAC file, away from the main thread.
class AudioConverter {
 public:
  // The converted fraction of the range (0-1), from the conversion's thread.
  using Progress = std::function<void(double fraction)>;
  // On the main thread, once per conversion: success, or failure with an error (none when cancelled).
  using Done = std::function<void(bool success, const std::optional<ConversionError>& error)>;
  virtual ~AudioConverter() = default;
  virtual void start(const MediaAssetPtr& asset, const ConversionSource& source, const QString& outputPath,
                     Progress progress, Done done) = 0;
  // Ends the conversion in progress; its Done reports failure without an error.
  virtual void cancel() = 0;
};

// The conversion on the media layer: the asset's tracks and duration are loaded on the worker, the
// chosen tracks read by an AudioMixReader at 32 kHz mono and written by an AudioFileWriter. A file
// left at the output path by an earlier run is removed first; a result without a single audio
// packet is removed at once and fails with emptyConversionError.
class MediaAudioConverter final : public QObject, public AudioConverter {
  Q_OBJECT
 public:
  explicit MediaAudioConverter(QObject* parent = nullptr);
  ~MediaAudioConverter() override;

  void start(const MediaAssetPtr& asset, const ConversionSource& source, const QString& outputPath, Progress progress,
             Done done) override;
  void cancel() override;
  // Waits at most `boundMs` for the conversion's worker; true when it is idle.
  bool waitForDone(int boundMs);

 private:
  struct Job;
  static void run(const std::shared_ptr<Job>& job);
  std::shared_ptr<Job> job_;
  QThreadPool worker_;
};
