#pragma once

#include <QImage>
#include <QObject>
#include <QSize>

#include "platform/media/MediaAsset.h"

#include <cstdint>
#include <memory>
#include <vector>

// Pictures of exact video frames, made in the background for the timeline's thumbnails and seam
// previews. One worker per generator keeps the file open; each request list is sorted and read
// forward from the key frame before its earliest frame (a run is broken where two frames lie more
// than a few seconds apart, where a seek costs less than decoding the gap), never one seek per
// frame. The pictures are area-averaged down to fit the maximum size and turned upright as the
// track's rotation says.
//
// Each request carries its frame number, converted to a time on the main thread, so the worker
// never touches the open file's state. Results arrive on the generator's thread (the main thread)
// through `frameGenerated`; `cancelAll` completes everything outstanding as cancelled there and
// then, and what the worker was busy with is dropped when it arrives.
class FrameImageGenerator : public QObject {
  Q_OBJECT

 public:
  enum class Status { Succeeded, Failed, Cancelled };
  struct Request {
    int64_t frame = 0;
    MediaTime time;  // the frame's start on the track's timeline
  };

  // `maximumSize` bounds the upright picture, keeping the aspect; empty keeps the video's size.
  FrameImageGenerator(MediaAssetPtr asset, QSize maximumSize, QObject* parent = nullptr);
  ~FrameImageGenerator() override;

  const MediaAssetPtr& asset() const { return asset_; }
  QSize maximumSize() const { return maximumSize_; }
  // The size of the pictures made: the upright video fitted into the maximum size.
  QSize outputSize() const { return uprightSize_; }

  // Queues the requests (main thread). Each one ends with exactly one `frameGenerated`.
  void generate(std::vector<Request> requests);
  // Completes every outstanding request as cancelled, now, and stops the current read.
  void cancelAll();
  size_t outstandingCount() const { return outstanding_.size(); }

  // A run is broken where two requested frames lie further apart than this.
  static constexpr double maxForwardGapSeconds = 4;

 signals:
  void frameGenerated(qint64 frame, const QImage& image, FrameImageGenerator::Status status);

 private:
  struct Worker;  // the thread, its queue and its reader
  struct Batch;
  void deliver(uint64_t epoch, int64_t frame, QImage image, Status status);

  MediaAssetPtr asset_;
  QSize maximumSize_;
  QSize uprightSize_;
  // Main thread: what has been asked and not yet answered, by frame (a frame may be asked twice).
  std::vector<int64_t> outstanding_;
  std::unique_ptr<Worker> worker_;
};
