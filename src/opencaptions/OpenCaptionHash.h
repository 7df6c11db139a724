#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace openCaptionHash {

inline constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;

// 64-bit FNV-1a of the bytes, continuing from `h`: the same on every computer, which is what
// makes size variation and random placement repeat exactly.
inline uint64_t fnv1aOfBytes(QByteArrayView bytes, uint64_t h = kFnvOffsetBasis) {
  for (const char byte : bytes) {
    h ^= static_cast<uint8_t>(byte);
    h *= 0x100000001b3ULL;
  }
  return h;
}

inline uint64_t fnv1a(const QString& text) { return fnv1aOfBytes(text.toUtf8()); }

}  // namespace openCaptionHash
