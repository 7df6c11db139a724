#pragma once

#include <QString>
#include <memory>
#include <vector>

// An uploaded audio object read as 16 kHz mono float samples (channels averaged), the form speech
// recognisers take, one block at a time so that memory does not grow with the length of the audio.
//
// An upload comes from outside: it is opened only when it is a regular file (a FIFO or a device
// would block or never end), only by the MPEG-4 demuxer (the form the application uploads; no
// playlist or concatenation list can make it read another file) and through the file protocol
// only. Safe on any thread; one reader is used by one thread at a time.
class SpeechAudioReader {
 public:
  // Samples a block holds at most (one second).
  static constexpr int kBlockSamples = 16000;
  static constexpr int kSampleRate = 16000;

  // The reader of the first audio stream of the object at `path`, or null with `*error` set to a
  // message for the user when it cannot be opened.
  static std::unique_ptr<SpeechAudioReader> openUpload(const QString& path, QString* error);
  ~SpeechAudioReader();
  SpeechAudioReader(const SpeechAudioReader&) = delete;
  SpeechAudioReader& operator=(const SpeechAudioReader&) = delete;

  // The duration the container states, in milliseconds; -1 when it states none. A header can lie:
  // the samples read are the measure of what the audio really holds.
  qint64 statedDurationMs() const;

  // Replaces `block` with the next samples (1 to kBlockSamples of them). False at the end, and on a
  // failure, which error() then names.
  bool read(std::vector<float>& block);
  // Empty unless reading failed.
  QString error() const;

 private:
  struct Impl;
  explicit SpeechAudioReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> d_;
};
