#pragma once

#include "platform/media/FrameBufferPool.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaTypes.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

// A picture in planar Y'CbCr as the movie writers take it: 8-bit 4:2:0 (Y, U, V), or 10-bit 4:4:4
// with alpha (Y, U, V, A, each sample two bytes, little endian). Rows may be padded: use stride().
class MoviePicture {
 public:
  enum class Layout { Yuv420p8, Yuva444p10 };
  ~MoviePicture();
  MoviePicture(const MoviePicture&) = delete;
  MoviePicture& operator=(const MoviePicture&) = delete;

  // A new picture of its own; null when out of memory.
  static std::unique_ptr<MoviePicture> make(Layout layout, int width, int height);
  // A picture whose pixels are a buffer of `pool` (of at least bufferBytes()); null when the pool
  // has none free. Copies made by makeWritable() come from the same pool.
  static std::unique_ptr<MoviePicture> make(Layout layout, int width, int height,
                                            const std::shared_ptr<FrameBufferPool>& pool);
  // The buffer size a picture of this layout and size takes from a pool.
  static size_t bufferBytes(Layout layout, int width, int height);

  Layout layout() const { return layout_; }
  int width() const;
  int height() const;
  uint8_t* plane(int index);
  int stride(int index) const;
  // Makes the pixels the picture's own before they are changed: a buffer the decoder or the
  // encoder still holds is copied (into a buffer of the picture's pool when it has one), one that
  // is not is used as it is. False when no buffer is free.
  bool makeWritable();
  // Keeps only the top-left `width` × `height` pixels (no larger than the picture), without copying.
  void cropTo(int width, int height);

  MediaTime time;  // where it is shown

 private:
  friend class MovieVideoReader;
  friend class MovieWriter;
  struct Impl;
  MoviePicture(Layout layout, std::unique_ptr<Impl> impl);
  Layout layout_;
  std::unique_ptr<Impl> d_;
};
using MoviePicturePtr = std::unique_ptr<MoviePicture>;

// Decodes the pictures of a video track in presentation order, each upright: the track's turn is
// applied by one transpose or flip of the planes, so the pictures have the shown size. Pictures
// come as 8-bit 4:2:0; a decoder that gives another layout is converted, and a decoder that gives
// 4:2:0 hands its own buffer on (copied only when it is changed while the decoder holds it).
class MovieVideoReader {
 public:
  explicit MovieVideoReader(const AssetTrack& track, int threads = 0);
  ~MovieVideoReader();
  MovieVideoReader(const MovieVideoReader&) = delete;
  MovieVideoReader& operator=(const MovieVideoReader&) = delete;

  // Before the first picture: the buffers of converted or turned pictures, and of the copies made when a
  // picture the decoder still holds is made writable, come from `pool` (whose buffers must hold
  // a picture of the upright size) instead of being allocated for each picture.
  void setPicturePool(std::shared_ptr<FrameBufferPool> pool);
  // Opens the track's file; false with error() set when it cannot be opened or decoded.
  bool start();
  // The next picture; null at the end or on a failure (then error() is set).
  MoviePicturePtr next();
  MediaError error() const { return error_; }
  // The timescale of the pictures' times (the stream's own clock).
  int32_t timescale() const;
  // The size of the upright pictures.
  int width() const;
  int height() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
  MediaError error_;
};

struct MovieWriterSettings {
  enum class Format {
    H264Mp4,        // H.264 High, 8-bit 4:2:0, in MPEG-4
    ProRes4444Mov,  // ProRes 4444 with 16-bit alpha, in a QuickTime movie
  };
  Format format = Format::H264Mp4;
  int width = 0;
  int height = 0;
  int32_t timescale = 0;   // of the pictures' times
  double frameRate = 25;   // nominal, for the encoder's rate control
  int64_t bitRate = 0;     // H.264: average bits a second
  int keyFrameInterval = 0;  // H.264: the longest run of frames between key frames
};

// Writes a movie: one video track (BT.709 primaries, transfer and matrix tagged in the stream and
// the container) and, in MPEG-4, the audio of source tracks, copied when MPEG-4 takes their codec
// and otherwise converted to AAC at 256 kbit/s. Audio is interleaved with the video as pictures
// are appended.
class MovieWriter {
 public:
  enum class AudioHandling { Copied, Converted, LeftOut };

  MovieWriter();
  ~MovieWriter();
  MovieWriter(const MovieWriter&) = delete;
  MovieWriter& operator=(const MovieWriter&) = delete;

  // Before start(): takes the audio of a source track. Converted audio keeps one channel when the
  // source has one and becomes stereo otherwise, at the track's rate (48 kHz when it states
  // none). LeftOut when the track can be neither copied nor converted, or the format has no audio.
  AudioHandling addAudioTrack(const AssetTrack& track, MovieWriterSettings::Format format);
  // Creates the file and opens the encoders; false with error() set.
  bool start(const QString& path, const MovieWriterSettings& settings);
  // Encodes a picture (of the settings' layout and size) at its time, and writes the audio up to it.
  bool appendPicture(MoviePicture& picture);
  // ProRes frames stand alone: the last frame's packet again at another time, without encoding.
  // False when there is no last packet (then the caller encodes).
  bool repeatLastPicture(MediaTime time);
  // Flushes the encoders, writes the rest of the audio and closes the file. Stops early, false,
  // once `cancelled` is set.
  bool finish(const std::atomic<bool>* cancelled = nullptr);
  // Closes without finishing; the file is left for the caller to remove.
  void abandon();
  MediaError error() const { return error_; }

 private:
  struct Impl;
  struct AudioSource;
  bool fail(const QString& why, MediaError::Code code = MediaError::EncodeFailed);
  bool writeAudioUntil(double seconds, const std::atomic<bool>* cancelled);
  // The nominal duration of one frame in the video encoder's time base.
  int64_t frameTicks() const;
  std::unique_ptr<Impl> d_;
  MediaError error_;
};
