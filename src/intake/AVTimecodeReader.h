#pragma once

#include "state/StateTypes.h"
#include "model/MediaTime.h"
#include "model/QBSMPTETime.h"
#include "platform/media/MediaTypes.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

class AppState;

namespace timecodetrack {

// How a timecode track counts, from the description stored with it.
struct Description {
  QString mediaSubtype;  // "tmcd" or "tc64"; anything else is not decoded
  uint32_t flags = 0;    // bit 0: drop frame
  MediaTime frameDuration;
  uint32_t frameQuanta = 0;
  QString sourceName;
};

struct Sample {
  std::optional<QBSMPTETime> smpte;  // none for a subtype that is not decoded
  int64_t frameCount = 0;
};

// The first sample of a track: 'tc64' holds a big-endian 64-bit frame number, 'tmcd' a big-endian
// 32-bit one, sign-extended; another subtype counts as frame 0. None when the data is too short.
std::optional<Sample> decodeSample(const Description& description, const QByteArray& data);

// The start: frame count x the frame duration. Invalid when the frame duration is, or when the
// product does not fit.
MediaTime startForFrameCount(int64_t frameCount, const MediaTime& frameDuration);

}  // namespace timecodetrack

// Reads the first sample of a media file's timecode track and stores the start it gives on the
// opened file (and its record, one write a member) or on the pending file. The caller adds the
// reader to AppState::timecodeReaders before readTimecodeSamples; the reader takes itself out of
// the set however reading ends. Loading and reading happen on a worker; the records and the
// database are written on the main thread only.
class AVTimecodeReader : public std::enable_shared_from_this<AVTimecodeReader> {
 public:
  AVTimecodeReader(AppState& ad, QBFilePtr file);            // for an opened file
  AVTimecodeReader(AppState& ad, QBFilePendingPtr pending);  // for a pending file
  AVTimecodeReader(const AVTimecodeReader&) = delete;
  AVTimecodeReader& operator=(const AVTimecodeReader&) = delete;

  void readTimecodeSamples();

  const QBFilePtr& file() const { return file_; }
  const QBFilePendingPtr& filePending() const { return filePending_; }
  const MediaAssetPtr& sourceAsset() const { return sourceAsset_; }
  // What reading found; read them once the reader has left the set.
  bool isDropFrame() const { return isDropFrame_; }
  uint32_t frameQuanta() const { return frameQuanta_; }
  const std::optional<QBSMPTETime>& firstTimecodeSample() const { return firstTimecodeSample_; }
  const QString& sourceName() const { return sourceName_; }
  const MediaTime& frameDuration() const { return frameDuration_; }
  const MediaTime& startTimecode() const { return startTimecode_; }

 private:
  // Worker: the steps of one read. A false result ends reading with nothing stored.
  bool setUpReaderReturningError(MediaError* error);
  bool startReadingAndOutputReturningError(MediaError* error);
  bool outputTimecodeDescriptionForSample(const QByteArray& sample);
  void readingDidFinishSuccessfully(bool success, const MediaError& error);
  // Main thread.
  void storeForFile();
  void storeForFilePending();
  void removeFromReaders();

  AppState& ad_;
  QBFilePtr file_;
  QBFilePendingPtr filePending_;
  MediaAssetPtr sourceAsset_;
  std::optional<timecodetrack::Description> description_;
  int32_t timecodeTrackID_ = 0;
  bool isDropFrame_ = false;
  uint32_t frameQuanta_ = 0;
  std::optional<QBSMPTETime> firstTimecodeSample_;
  QString sourceName_;
  MediaTime frameDuration_;
  MediaTime startTimecode_;
};
