#pragma once

#include "platform/media/MediaTypes.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

// The samples of one track of a media file as they are stored, undecoded, in file order: what a
// timecode track holds (one frame number a sample) is read this way. Other tracks are not read.
class StoredSampleReader {
 public:
  // `trackID` as MediaAsset numbers its tracks (stream index + 1).
  StoredSampleReader(const QString& path, int32_t trackID);
  ~StoredSampleReader();
  StoredSampleReader(const StoredSampleReader&) = delete;
  StoredSampleReader& operator=(const StoredSampleReader&) = delete;

  // False when the file or the track could not be opened; error() says why.
  bool isOpen() const;
  MediaError error() const { return error_; }
  // The next stored sample of the track; none at the end or on a read error.
  std::optional<QByteArray> nextSample();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  MediaError error_;
};
