#pragma once

#include "model/MediaTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// Start timecodes and track names that media files carry in their metadata rather than in a
// timecode track: the bext and iXML chunks of a WAV file, two text tags of an MP3 file and three
// user-data items of an MPEG-4 file. Every read is bounds-checked with 64-bit offsets; files are
// mapped read-only, never copied, and only regular files are opened (a FIFO would block).
namespace metadatatimecode {

struct TimecodeFields {
  MediaTime start;
  MediaTime frameDuration;
  uint32_t frameQuanta = 0;
  bool dropFrame = false;
};

// iXML chunks larger than this are not parsed.
inline constexpr qint64 kMaxIXMLBytes = 16 * 1024 * 1024;

// WAV: the iXML start with its rate when both are there, else the bext start counted in
// thousandths of a second; nothing when neither. `sampleRate` is the audio's whole samples a second.
std::optional<TimecodeFields> readWavTimecode(const QString& path, int32_t sampleRate);

// The names of the first iXML chunk's tracks in interleave order ("" for a track without a name),
// or nothing when the file has no iXML chunk with tracks.
std::optional<QStringList> readIXMLTrackNames(const QString& path);

// MP3: the answer is YES whenever both texts exist; a timecode is written only when they hold one.
struct Mp3Answer {
  bool answer = false;
  std::optional<TimecodeFields> fields;
};
Mp3Answer mp3TimecodeFromTags(const std::optional<QString>& album, const std::optional<QString>& artist);

// The album and artist of an ID3 version 1 tag at the end of the file, when there is one.
struct Id3v1Texts {
  QString album;
  QString artist;
};
std::optional<Id3v1Texts> readID3v1(const QString& path);
// Whether the file begins with an ID3 version 2 tag.
bool hasID3v2Tag(const QString& path);

// MPEG-4: the data of the first "moov/udta" item of each four-character code (©TIM, ©TSC, ©TSZ).
struct Mp4UserData {
  std::optional<QByteArray> tim;
  std::optional<QByteArray> tsc;
  std::optional<QByteArray> tsz;
};
Mp4UserData readMp4UserData(const QString& path);
std::optional<TimecodeFields> mp4TimecodeFromUserData(const Mp4UserData& data);

// The rate texts of the MP3 album tag and the frame duration each gives.
std::optional<MediaTime> frameDurationFromRateText(const QString& rateText);

}  // namespace metadatatimecode
