#pragma once

#include "model/QBModelFwd.h"
#include "platform/media/AudioReaders.h"

#include <QPointer>
#include <QRunnable>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class QBWaveformManager;

// One waveform run: reads one audio track of a media file from start to end on a thread of the
// waveform pool and turns it into 50 levels a second per channel. It touches no record: what it
// needs of the media file is taken when it is made (on the main thread), and what it read goes
// back to its manager on the main thread, which fills the channel records.
class QBGenerateWaveform : public QRunnable {
 public:
  // What a run hands back.
  struct Result {
    enum class Source { Found, Missing };  // Missing: no asset, no composition or no source track
    Source source = Source::Found;
    MediaReaderStatus status = MediaReaderStatus::Unknown;
    MediaError error;
    std::vector<std::vector<float>> values;  // per format channel
    std::vector<float> maxima;
  };
  // Shared between the run, which polls it, and its manager, which may set it from the main thread.
  struct Control {
    std::atomic<bool> cancelled{false};
  };

  QBGenerateWaveform(QBMediaFilePtr mFile, qint64 trackIndex, bool isPendingFile, QBWaveformManager* manager);
  ~QBGenerateWaveform() override;

  const QBMediaFilePtr& mFile() const { return mFile_; }
  qint64 trackIndex() const { return trackIndex_; }
  bool isPendingFile() const { return isPendingFile_; }
  const std::shared_ptr<Control>& control() const { return control_; }
  void cancel() { control_->cancelled = true; }
  bool isCancelled() const { return control_->cancelled; }

  void run() override;
  // The reading itself, on the caller's thread (run() posts its result to the manager).
  Result generate();

 private:
  QBMediaFilePtr mFile_;
  qint64 trackIndex_;
  bool isPendingFile_;
  QPointer<QBWaveformManager> manager_;
  std::shared_ptr<Control> control_ = std::make_shared<Control>();
  // Taken from the records on the main thread when the run is made.
  MediaAssetPtr asset_;
  AssetTrackPtr assetTrack_;
  MediaCompositionPtr composition_;
  int32_t compositeAssetTrackID_ = 0;
  bool isMP3_ = false;
};
