#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <cstdint>
#include <optional>

// The waveform cache file of one media file: an XML property list
//   <dict> fileModifiedDate: date, tracksData: [ [ {waveformData: data, waveformMax: real,
//          waveformSampleCount: integer}, ... per channel ], ... per track ] </dict>
// Written and read here, without a document type or entities.
struct WaveformCacheChannel {
  QByteArray waveformData;  // waveformSampleCount float values, host byte order
  float waveformMax = -50.0f;
  int64_t waveformSampleCount = 0;
};

struct WaveformCacheContents {
  QDateTime fileModifiedDate;  // invalid when the file has none
  bool hasTracksData = false;
  // Per track, per channel; a channel entry that is not a sound waveform is empty.
  QList<QList<std::optional<WaveformCacheChannel>>> tracksData;
};

namespace waveformcache {

// Larger files are refused unread: an hour of eight channels takes under 10 MB.
inline constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;

QByteArray write(const QDateTime& fileModifiedDate, const QList<QList<WaveformCacheChannel>>& tracksData);
// Nothing when the bytes are not a property list whose root is a dictionary (or hold a document
// type, an entity, or more than kMaxFileBytes). A channel is taken only when its three keys have
// their types, 0 < count and 4 x count <= the data's length; its data is cut to the count and every
// value is brought into -50 ... 0 (NaN reads -50), as is its maximum.
std::optional<WaveformCacheContents> read(const QByteArray& bytes);

}  // namespace waveformcache
